#include "cli/workerCommand.h"

#include "cli/commandArgs.h"
#include "cli/jobWorker.h"

namespace velmora {

namespace {

constexpr std::string_view kWorkerUsage =
    "usage: velmora-cli worker --db PATH|postgresql://… [--cookies FILE] [--delay …] [--market-domain D]\n"
    "                          [--until-empty] [--lease SECONDS]\n"
    "Claims the queued jobs one at a time, runs each as velmora-cli would with the worker's --cookies,\n"
    "--delay and --market-domain, records the run and its rows into the same store and marks the job\n"
    "done. It checks its cookies file and its store first (status 2 when either is wrong); a job that\n"
    "fails through them goes back to the queue and the worker ends (status 1). A job held up by the\n"
    "marketplace (exit status 3) waits 15 minutes, doubling each time, and fails on the fifth hold.\n"
    "A heartbeat renews the claim on the database's clock, and stops the job when it cannot; a job\n"
    "whose worker died is taken again once its lease (default 600 seconds) lapses. --until-empty ends\n"
    "with status 0 once no job can be claimed.\n";

int invalid(const CliEnvironment& env, const std::string& problem) {
    env.err << "velmora-cli worker: " << problem << '\n'
            << "Try 'velmora-cli worker --help'.\n"
            << std::flush;
    return kExitInvalidInput;
}

} // namespace

int runWorkerCommand(const std::vector<std::string>& args, const CliEnvironment& env) {
    WorkerSettings settings;
    bool help = false;
    const auto forward = [&settings](std::string name) {
        return [&settings, name](const std::string& value) -> std::optional<std::string> {
            settings.runOptions.insert(settings.runOptions.end(), {name, value});
            return std::nullopt;
        };
    };
    std::vector<std::string> positional;
    auto problem = parseCommandArgs(args,
                                    {{"--until-empty", [&] { settings.untilEmpty = true; }},
                                     {"--help", [&] { help = true; }},
                                     {"-h", [&] { help = true; }}},
                                    {{"--db",
                                      [&](const std::string& value) -> std::optional<std::string> {
                                          settings.db = value;
                                          return std::nullopt;
                                      }},
                                     {"--cookies", forward("--cookies")},
                                     {"--delay", forward("--delay")},
                                     {"--market-domain", forward("--market-domain")},
                                     {"--lease",
                                      [&](const std::string& value) -> std::optional<std::string> {
                                          if (value.empty() || value.size() > 6 ||
                                              value.find_first_not_of("0123456789") != std::string::npos ||
                                              std::stoi(value) < 3) {
                                              return "--lease takes a number of seconds, 3 or more: " + value;
                                          }
                                          settings.lease = std::chrono::seconds(std::stoi(value));
                                          return std::nullopt;
                                      }}},
                                    positional);
    if (problem) {
        return invalid(env, *problem);
    }
    if (help) {
        env.out << kWorkerUsage << std::flush;
        return kExitFinished;
    }
    if (!positional.empty()) {
        return invalid(env, "unexpected argument " + positional.front());
    }
    if (settings.db.empty()) {
        return invalid(env, "worker needs --db");
    }
    return runWorker(settings, runCli, env);
}

} // namespace velmora
