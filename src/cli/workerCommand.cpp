/*
 * Reads the worker's own options into WorkerSettings and hands them to runWorker, with runCli as
 * the way each job is run. --cookies, --delay and --market-domain are not checked here but kept as
 * name and value pairs for the jobs' command lines. --db and --record settle the store, and only
 * --lease is judged on the spot. Checks run in a fixed order: parse faults, then help, then stray
 * arguments, then the store options.
 */
#include "cli/workerCommand.h"
#include "cli/invalidInput.h"

#include "cli/commandArgs.h"
#include "cli/jobWorker.h"
#include "history/recordRun.h"

namespace velmora {

namespace {

constexpr std::string_view kWorkerUsage =
    "usage: velmora-cli worker [--db PATH|postgresql://…] [--record] [--cookies FILE] [--delay …]\n"
    "                          [--market-domain D] [--until-empty] [--lease SECONDS]\n"
    "Claims the queued jobs of --db, or with --record of the default store\n"
    "($XDG_DATA_HOME/velmora/velmora.sqlite), one at a time, runs each as velmora-cli would with the\n"
    "worker's --cookies, --delay and --market-domain, records the run and its rows into the same store\n"
    "and marks the job done; a repeating job comes back into the queue at its interval. It checks its\n"
    "cookies file and its store first (status 2 when either is wrong); a job that fails through them\n"
    "goes back to the queue and the worker ends (status 1). A job held up by the marketplace (exit\n"
    "status 3) waits 15 minutes, doubling each time, and fails on the fifth hold.\n"
    "A heartbeat renews the claim on the database's clock, and stops the job when it cannot; a job\n"
    "whose worker died is taken again once its lease (default 600 seconds) lapses. --until-empty ends\n"
    "with status 0 once no job can be claimed.\n";

} // namespace

int runWorkerCommand(const std::vector<std::string>& args, const CliEnvironment& env) {
    WorkerSettings settings;
    bool help = false;
    bool record = false;
    // Builds a handler that appends the option's name and value to runOptions; given twice, an
    // option is appended twice, in order.
    const auto forward = [&settings](std::string name) {
        return [&settings, name](const std::string& value) -> Expected<void> {
            settings.runOptions.insert(settings.runOptions.end(), {name, value});
            return {};
        };
    };
    std::vector<std::string> positional;
    auto parsed = parseCommandArgs(
        args,
        {{"--until-empty", [&] { settings.untilEmpty = true; }},
         {"--record", [&] { record = true; }},
         {"--help", [&] { help = true; }},
         {"-h", [&] { help = true; }}},
        {{"--db",
          [&](const std::string& value) -> Expected<void> {
              settings.db = value;
              return {};
          }},
         {"--cookies", forward("--cookies")},
         {"--delay", forward("--delay")},
         {"--market-domain", forward("--market-domain")},
         {"--lease",
          [&](const std::string& value) -> Expected<void> {
              // At most six digits keep std::stoi in range, and the digit check runs before it so
              // a non-number never reaches it; "2" and "" fail, while "600" gives a 600-second
              // lease.
              if (value.empty() || value.size() > 6 ||
                  value.find_first_not_of("0123456789") != std::string::npos || std::stoi(value) < 3) {
                  return Failure("--lease takes a number of seconds, 3 or more: " + value);
              }
              settings.lease = std::chrono::seconds(std::stoi(value));
              return {};
          }}},
        positional);
    if (!parsed) {
        return invalidInput(env.err, "worker", parsed.error());
    }
    // --help wins over stray arguments and a missing store, but not over a malformed option.
    if (help) {
        env.out << kWorkerUsage << std::flush;
        return kExitFinished;
    }
    if (!positional.empty()) {
        return invalidInput(env.err, "worker", "unexpected argument " + positional.front());
    }
    // --record must be given alone: it names the default store, made ready by
    // preparedDefaultStore, whose path then goes into settings.db just as --db's would.
    if (record && !settings.db.empty()) {
        return invalidInput(env.err, "worker", "--db and --record exclude each other");
    }
    if (record) {
        auto store = preparedDefaultStore();
        if (!store) {
            return invalidInput(env.err, "worker", "--record: " + store.error());
        }
        settings.db = store->string();
    }
    if (settings.db.empty()) {
        return invalidInput(env.err, "worker", "worker needs --db or --record");
    }
    return runWorker(settings, runCli, env);
}

} // namespace velmora
