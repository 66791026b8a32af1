/*
 * Handles the queue subcommand. After the action word, takeDb pulls --db out of the remaining
 * arguments, the store is opened, and add, list or remove runs against it. add also pulls out
 * --every, splits the rest into run options and targets, and checks each target's job as the
 * worker would parse it before queuing any of them. list prints all jobs as a space-padded table,
 * and remove checks every ID's form before removing any. Each path returns an exit status and
 * writes its messages to the environment's out and err streams.
 */
#include "cli/queueCommand.h"
#include "cli/invalidInput.h"

#include "cli/cliOptions.h"
#include "cli/jobArgs.h"
#include "cli/jobInterval.h"
#include "history/historyLines.h"
#include "store/Store.h"

#include <array>
#include <chrono>

namespace velmora {

namespace {

// Printed to out for --help or -h, and to err when queue is given no arguments.
constexpr std::string_view kQueueUsage =
    "usage: velmora-cli queue add --db PATH|postgresql://… [--every DURATION] [run options] TARGET…\n"
    "       velmora-cli queue list --db PATH|postgresql://…\n"
    "       velmora-cli queue remove --db PATH|postgresql://… ID…\n"
    "add queues one job per target (a keyword or a shop address) with the run options of velmora-cli;\n"
    "workers (velmora-cli worker) run them with their own --db, --cookies and --market-domain (and\n"
    "--delay, when a worker gives one), so a job carries none of --db, --record, --output, --resume,\n"
    "--cookies, --market-domain or --help.\n"
    "  --every DURATION   repeat: the job comes back into the queue that long after each run ends,\n"
    "                     whatever its outcome (a held job keeps its back-off); 30m, 6h, 1d, at least 1m\n"
    "list shows every job, its status and when it is due next; remove takes jobs out of the queue,\n"
    "which ends a repeating job: a running one only once its lease has lapsed (its worker died).\n";

/// Takes --db and its value out of the arguments; the value, std::nullopt when there is none.
std::optional<std::string> takeDb(std::vector<std::string>& args) {
    // Only the first --db before any "--" is taken; a later one stays in args for the caller to
    // meet.
    for (std::size_t at = 0; at < args.size(); ++at) {
        if (args[at] == "--") {
            break;
        }
        if (args[at].starts_with("--db=")) {
            // 5 is the length of "--db=", so "--db=a.sqlite" gives "a.sqlite", and "--db=" gives
            // an empty value, which runQueueCommand refuses.
            std::string value = args[at].substr(5);
            args.erase(args.begin() + long(at));
            return value;
        }
        if (args[at] == "--db") {
            // A --db with nothing after it counts as no --db and stays in args.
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

/// Takes --every and its value out of the arguments, as takeDb does --db; the interval, std::nullopt
/// when there is none.
Expected<std::optional<std::chrono::seconds>> takeEvery(std::vector<std::string>& args) {
    std::optional<std::chrono::seconds> every;
    // The index moves only past arguments that are kept; erasing an option leaves the next
    // argument at the same index.
    for (std::size_t at = 0; at < args.size() && args[at] != "--";) {
        std::optional<std::string> value;
        if (args[at].starts_with("--every=")) {
            value = args[at].substr(8);
            args.erase(args.begin() + long(at));
        } else if (args[at] == "--every" && at + 1 < args.size()) {
            value = args[at + 1];
            args.erase(args.begin() + long(at), args.begin() + long(at) + 2);
        } else if (args[at] == "--every") {
            return Failure("--every needs a value");
        } else {
            ++at;
            continue;
        }
        // This is checked after the erase, so "--every 6h --every 1d" is refused at the second
        // one.
        if (every) {
            return Failure("--every is given twice");
        }
        every = parseJobInterval(*value);
        if (!every) {
            return Failure("--every takes a whole number and s, m, h or d, at least 1m (such as 6h or 1d): " +
                           *value);
        }
    }
    return every;
}

int addJobs(Store& store, std::vector<std::string> args, const CliEnvironment& env) {
    auto taken = takeEvery(args);
    if (!taken) {
        return invalidInput(env.err, "queue", taken.error());
    }
    const std::optional<std::chrono::seconds> every = *taken;
    if (const auto owned = workerOwnedOption(args)) {
        return invalidInput(
            env.err, "queue",
            "a job cannot carry " + *owned +
                ": the worker runs every job whole, with its own --db, --cookies and --market-domain");
    }
    std::vector<std::string> runOptions;
    std::vector<std::string> targets;
    bool optionsEnded = false;
    for (std::size_t at = 0; at < args.size(); ++at) {
        const std::string& arg = args[at];
        // A lone "-", any word not starting with '-', and everything after "--" are targets.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            targets.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else {
            runOptions.push_back(arg);
            // An option that takes a value keeps the next argument as its value, so that value is
            // not mistaken for a target; with '=' the value is already inside the argument.
            if (arg.find('=') == std::string::npos && cliOptionTakesValue(arg) && at + 1 < args.size()) {
                runOptions.push_back(args[++at]);
            }
        }
    }
    if (targets.empty()) {
        return invalidInput(env.err, "queue", "no TARGET given");
    }
    // Every job is checked as the worker will run it before any is queued.
    std::vector<std::vector<std::string>> jobs;
    for (const std::string& target : targets) {
        std::vector<std::string> jobArgs = runOptions;
        // The target goes after "--", so a target starting with '-' is not read as an option when
        // the job is parsed, here or when it is run.
        jobArgs.push_back("--");
        jobArgs.push_back(target);
        auto parsed = parseCliOptions(jobArgs);
        if (!parsed) {
            return invalidInput(env.err, "queue", parsed.error());
        }
        const auto checked = checkRunOptions(*parsed);
        if (!checked) {
            return invalidInput(env.err, "queue", checked.error().message);
        }
        jobs.push_back(std::move(jobArgs));
    }
    // Jobs are added one at a time: a store failure stops at that job, and the jobs queued before
    // it stay queued.
    for (std::size_t at = 0; at < jobs.size(); ++at) {
        // targets[at] and jobs[at] line up, since jobs was filled in target order with one entry
        // per target.
        auto added = store.addJob(targets[at], jobs[at], every);
        if (!added) {
            env.err << "velmora-cli queue: " << added.error() << '\n' << std::flush;
            return kExitEndedEarly;
        }
        env.out << "job " << *added << " queued: " << targets[at] << '\n';
    }
    env.out << std::flush;
    return kExitFinished;
}

int listJobs(Store& store, const CliEnvironment& env) {
    auto jobs = store.jobs();
    if (!jobs) {
        env.err << "velmora-cli queue: " << jobs.error() << '\n' << std::flush;
        return kExitEndedEarly;
    }
    using Line = std::array<std::string, 8>;
    // The first line is the header; every line has the same eight columns in this order.
    std::vector<Line> lines{{"id", "status", "tries", "runs", "exit", "every", "due", "target"}};
    for (const Job& job : *jobs) {
        // A job that waits in the queue is due at its time; a running or ended one is due at no time.
        const bool waits = job.status == kJobQueued || job.status == kJobHeld;
        lines.push_back({std::to_string(job.id), job.status, std::to_string(job.tries),
                         std::to_string(job.runs), job.exitStatus ? std::to_string(*job.exitStatus) : "",
                         job.every ? jobIntervalText(*job.every) : "", waits ? job.notBefore : "",
                         job.target});
    }
    // Each column's width is its widest cell, header included, measured in display columns rather
    // than bytes.
    std::array<int, 8> widths{};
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
                // The padding reaches two spaces beyond the widest cell: a cell of width 3 in a
                // column of width 6 gets 5 spaces. The last column gets no padding.
                text += std::string(std::size_t(widths[column] - displayWidth(line[column]) + 2), ' ');
            }
        }
        env.out << text << '\n';
    }
    env.out << std::flush;
    return kExitFinished;
}

int removeJobs(Store& store, const std::vector<std::string>& ids, const CliEnvironment& env) {
    if (ids.empty()) {
        return invalidInput(env.err, "queue", "no job ID given");
    }
    for (const std::string& id : ids) {
        // At most 18 digits keeps std::stoll within long long, whose largest value has 19 digits;
        // every ID is checked before any job is removed.
        if (id.empty() || id.size() > 18 || id.find_first_not_of("0123456789") != std::string::npos) {
            return invalidInput(env.err, "queue", "a job ID is a number, as queue list shows it: " + id);
        }
    }
    // A running or missing job sets the failure status, but the remaining IDs are still tried;
    // only a store error stops at once.
    int status = kExitFinished;
    for (const std::string& id : ids) {
        auto removed = store.removeJob(std::stoll(id));
        if (!removed) {
            env.err << "velmora-cli queue: " << removed.error() << '\n' << std::flush;
            return kExitEndedEarly;
        }
        switch (*removed) {
        case JobRemoval::Removed:
            env.out << "job " << id << " removed\n";
            break;
        case JobRemoval::Running:
            env.err << "velmora-cli queue: job " << id
                    << " is running; remove it once its run has ended or its lease has lapsed\n";
            status = kExitEndedEarly;
            break;
        case JobRemoval::Missing:
            env.err << "velmora-cli queue: there is no job " << id << '\n';
            status = kExitEndedEarly;
            break;
        }
    }
    env.out << std::flush;
    env.err << std::flush;
    return status;
}

} // namespace

int runQueueCommand(const std::vector<std::string>& args, const CliEnvironment& env) {
    // No arguments is a usage error, so the usage goes to err with kExitInvalidInput; asking for
    // help prints it to out and finishes.
    if (args.empty() || args.front() == "--help" || args.front() == "-h") {
        (args.empty() ? env.err : env.out) << kQueueUsage << std::flush;
        return args.empty() ? kExitInvalidInput : kExitFinished;
    }
    const std::string& action = args.front();
    if (action != "add" && action != "list" && action != "remove") {
        return invalidInput(env.err, "queue", "queue takes add, list or remove, not " + action);
    }
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // --db is taken out before list's leftover arguments are checked, so "list --db PATH" leaves
    // rest empty.
    const std::optional<std::string> location = takeDb(rest);
    if (!location || location->empty()) {
        return invalidInput(env.err, "queue", "queue " + action + " needs --db");
    }
    if (action == "list" && !rest.empty()) {
        return invalidInput(env.err, "queue", "unexpected argument " + rest.front());
    }
    auto opened = Store::open(*location);
    if (!opened) {
        // A store that cannot be opened is reported as invalid input, not as a run that ended
        // early.
        return invalidInput(env.err, "queue", opened.error());
    }
    Store& store = **opened;
    if (action == "add") {
        return addJobs(store, std::move(rest), env);
    }
    // For remove, whatever is left after --db are the IDs; a "--" left among them fails the ID
    // check.
    return action == "list" ? listJobs(store, env) : removeJobs(store, rest, env);
}

} // namespace velmora
