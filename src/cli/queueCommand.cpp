#include "cli/queueCommand.h"

#include "cli/cliOptions.h"
#include "cli/historyLines.h"
#include "cli/jobArgs.h"
#include "store/Store.h"

#include <array>

namespace velmora {

namespace {

constexpr std::string_view kQueueUsage =
    "usage: velmora-cli queue add --db PATH|postgresql://… [run options] TARGET…\n"
    "       velmora-cli queue list --db PATH|postgresql://…\n"
    "add queues one job per target (a keyword or a shop address) with the run options of velmora-cli;\n"
    "workers (velmora-cli worker) run them with their own --db, --cookies and --market-domain (and\n"
    "--delay, when a worker gives one), so a job carries none of --db, --record, --output, --resume,\n"
    "--cookies, --market-domain or --help. list shows every job and its status.\n";

int invalid(const CliEnvironment& env, const std::string& problem) {
    env.err << "velmora-cli queue: " << problem << '\n' << "Try 'velmora-cli queue --help'.\n" << std::flush;
    return kExitInvalidInput;
}

/// Takes --db and its value out of the arguments; the value, std::nullopt when there is none.
std::optional<std::string> takeDb(std::vector<std::string>& args) {
    for (std::size_t at = 0; at < args.size(); ++at) {
        if (args[at] == "--") {
            break;
        }
        if (args[at].starts_with("--db=")) {
            std::string value = args[at].substr(5);
            args.erase(args.begin() + long(at));
            return value;
        }
        if (args[at] == "--db") {
            if (at + 1 == args.size()) {
                return std::nullopt;
            }
            std::string value = args[at + 1];
            args.erase(args.begin() + long(at), args.begin() + long(at) + 2);
            return value;
        }
    }
    return std::nullopt;
}

int addJobs(Store& store, const std::vector<std::string>& args, const CliEnvironment& env) {
    if (const auto owned = workerOwnedOption(args)) {
        return invalid(
            env, "a job cannot carry " + *owned +
                     ": the worker runs every job whole, with its own --db, --cookies and --market-domain");
    }
    std::vector<std::string> runOptions;
    std::vector<std::string> targets;
    bool optionsEnded = false;
    for (std::size_t at = 0; at < args.size(); ++at) {
        const std::string& arg = args[at];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            targets.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else {
            runOptions.push_back(arg);
            if (arg.find('=') == std::string::npos && cliOptionTakesValue(arg) && at + 1 < args.size()) {
                runOptions.push_back(args[++at]);
            }
        }
    }
    if (targets.empty()) {
        return invalid(env, "no TARGET given");
    }
    // Every job is checked as the worker will run it before any is queued.
    std::vector<std::vector<std::string>> jobs;
    for (const std::string& target : targets) {
        std::vector<std::string> jobArgs = runOptions;
        jobArgs.push_back("--");
        jobArgs.push_back(target);
        auto parsed = parseCliOptions(jobArgs);
        if (const auto* problem = std::get_if<std::string>(&parsed)) {
            return invalid(env, *problem);
        }
        jobs.push_back(std::move(jobArgs));
    }
    for (std::size_t at = 0; at < jobs.size(); ++at) {
        auto added = store.addJob(targets[at], jobs[at]);
        if (const auto* error = std::get_if<std::string>(&added)) {
            env.err << "velmora-cli queue: " << *error << '\n' << std::flush;
            return kExitEndedEarly;
        }
        env.out << "job " << std::get<std::int64_t>(added) << " queued: " << targets[at] << '\n';
    }
    env.out << std::flush;
    return kExitFinished;
}

int listJobs(Store& store, const CliEnvironment& env) {
    auto jobs = store.jobs();
    if (const auto* error = std::get_if<std::string>(&jobs)) {
        env.err << "velmora-cli queue: " << *error << '\n' << std::flush;
        return kExitEndedEarly;
    }
    using Line = std::array<std::string, 7>;
    std::vector<Line> lines{{"id", "status", "tries", "runs", "exit", "notBefore", "target"}};
    for (const Job& job : std::get<std::vector<Job>>(jobs)) {
        lines.push_back({std::to_string(job.id), job.status, std::to_string(job.tries),
                         std::to_string(job.runs), job.exitStatus ? std::to_string(*job.exitStatus) : "",
                         job.notBefore, job.target});
    }
    std::array<int, 7> widths{};
    for (const Line& line : lines) {
        for (std::size_t column = 0; column < line.size(); ++column) {
            widths[column] = std::max(widths[column], displayWidth(line[column]));
        }
    }
    for (const Line& line : lines) {
        std::string text;
        for (std::size_t column = 0; column < line.size(); ++column) {
            text += line[column];
            if (column + 1 < line.size()) {
                text += std::string(std::size_t(widths[column] - displayWidth(line[column]) + 2), ' ');
            }
        }
        env.out << text << '\n';
    }
    env.out << std::flush;
    return kExitFinished;
}

} // namespace

int runQueueCommand(const std::vector<std::string>& args, const CliEnvironment& env) {
    if (args.empty() || args.front() == "--help" || args.front() == "-h") {
        (args.empty() ? env.err : env.out) << kQueueUsage << std::flush;
        return args.empty() ? kExitInvalidInput : kExitFinished;
    }
    const std::string& action = args.front();
    if (action != "add" && action != "list") {
        return invalid(env, "queue takes add or list, not " + action);
    }
    std::vector<std::string> rest(args.begin() + 1, args.end());
    const std::optional<std::string> location = takeDb(rest);
    if (!location || location->empty()) {
        return invalid(env, "queue " + action + " needs --db");
    }
    if (action == "list" && !rest.empty()) {
        return invalid(env, "unexpected argument " + rest.front());
    }
    auto opened = Store::open(*location);
    if (const auto* error = std::get_if<std::string>(&opened)) {
        return invalid(env, *error);
    }
    Store& store = *std::get<std::unique_ptr<Store>>(opened);
    return action == "add" ? addJobs(store, rest, env) : listJobs(store, env);
}

} // namespace velmora
