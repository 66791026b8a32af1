#include "cli/runCli.h"
#include "cli/invalidInput.h"

#include "cli/BrowserHelper.h"
#include "cli/CliSink.h"
#include "cli/CookiesFileHandOff.h"
#include "cli/PartFile.h"
#include "cli/cliOptions.h"
#include "cli/cookiesFile.h"
#include "cli/historyCommand.h"
#include "cli/learnedPaceFile.h"
#include "cli/queueCommand.h"
#include "cli/runRecording.h"
#include "cli/runState.h"
#include "cli/workerCommand.h"
#include "collectors/Endpoints.h"
#include "collectors/Pacing.h"
#include "collectors/PageMap.h"
#include "collectors/RunContext.h"
#include "collectors/collectBrowser.h"
#include "collectors/startRun.h"
#include "history/StoringSink.h"
#include "output/replaceFile.h"
#include "output/utf8Text.h"
#include "text/codePages.h"
#include "text/numbers.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace velmora {

namespace {

/// Notes a failure of what the run was given to work with, for a worker to tell from the job's own.
void noteEnvironmentFailure(const CliEnvironment& env, const std::string& problem) {
    if (env.environmentFailure != nullptr && !*env.environmentFailure) {
        *env.environmentFailure = problem;
    }
}

/// What a person must do to let the next run through.
std::string holdUpNotice(const RunEnd& end) {
    const std::string address = utf8FromText(end.clearAddress);
    switch (end.holdUp) {
    case AnswerKind::SignInWall:
        return "held up by a sign-in wall: sign in at " + address +
               " in a browser, then export its cookies for --cookies";
    case AnswerKind::SliderCheck:
        return "held up by a slider check: open " + address +
               " in a browser and drag the slider, then export its cookies for --cookies";
    case AnswerKind::Refusal:
        return "refused by the marketplace (" + address + "): wait about ten minutes before trying again";
    case AnswerKind::Complete:
    case AnswerKind::PassingFailure:
        break;
    }
    return "held up: " + address;
}

namespace fs = std::filesystem;

/// The paths of an output file: the rows go to FILE.part while the run lasts, its checkpoint to
/// FILE.state; FILE itself is replaced only by a run that finished.
struct OutputPaths {
    std::filesystem::path file;
    std::filesystem::path part;
    std::filesystem::path state;

    explicit OutputPaths(const std::string& name)
        : file(name), part(name + ".part"), state(name + ".state") {}
};

/// True for a device, a pipe or a socket: rows go to it as they come, with nothing beside it.
bool isSpecialFile(const std::string& name) {
    std::error_code error;
    const fs::file_status status = fs::status(name, error);
    return !error && fs::exists(status) && !fs::is_regular_file(status);
}

/// Keeps each checkpoint in FILE.state, whole or not at all, after the rows it counts, with the
/// length of FILE.part that holds them.
class StateFile : public CheckpointSink {
public:
    StateFile(RunState state, std::filesystem::path path, PartFile& part, CliSink& view)
        : state_(std::move(state)), path_(std::move(path)), part_(part), view_(view) {}

    void save(const Checkpoint& checkpoint) override {
        // A stop can fall between a row's last cell and the run counting it: the view dropped the row
        // the checkpoint counts, and a resume would skip it. The checkpoint before it stands then.
        if (checkpoint.rowsWritten != view_.rowsWritten()) {
            return;
        }
        const std::optional<std::uintmax_t> length = part_.flushedLength();
        if (!length) {
            warnOnce("cannot write the rows to " + part_.path().string());
            return;
        }
        state_.checkpoint = checkpoint;
        state_.partBytes = *length;
        if (const auto written = replaceFileContent(path_, runStateJson(state_)); !written) {
            warnOnce(written.error());
        }
    }

private:
    void warnOnce(const std::string& problem) {
        if (!failed_) {
            failed_ = true;
            view_.notice(problem);
        }
    }

    RunState state_;
    std::filesystem::path path_;
    PartFile& part_;
    CliSink& view_;
    bool failed_ = false;
};

/// The run's inputs as the state file keeps them.
RunState stateOf(const CliOptions& options, RunMode mode) {
    RunState state;
    state.mode = mode;
    state.target = utf8FromText(options.inputs.keyword);
    state.bySales = options.bySales;
    state.priceLow = utf8FromText(options.inputs.priceLow);
    state.priceHigh = utf8FromText(options.inputs.priceHigh);
    state.tmallOnly = options.inputs.tmallOnly;
    state.splitPrices = options.splitPrices;
    state.browser = options.browser;
    state.pages = utf8FromText(options.inputs.pages);
    if (options.inputs.filterTicked) {
        state.filterWord = utf8FromText(options.inputs.filterWord);
    }
    state.marketDomain = options.marketDomain;
    state.format = options.format;
    state.fields = options.fields;
    return state;
}

/// The options of a resumed run: those of its state file, with the ones the command line may add.
CliOptions optionsOf(const RunState& state, const CliOptions& given) {
    CliOptions options = given;
    options.inputs.keyword = utf8ToAnsi(state.target);
    options.bySales = state.bySales;
    options.inputs.priceLow = utf8ToAnsi(state.priceLow);
    options.inputs.priceHigh = utf8ToAnsi(state.priceHigh);
    options.inputs.tmallOnly = state.tmallOnly;
    options.splitPrices = state.splitPrices;
    options.browser = state.browser;
    options.inputs.pages = utf8ToAnsi(state.pages);
    options.inputs.filterTicked = state.filterWord.has_value();
    options.inputs.filterWord = utf8ToAnsi(state.filterWord.value_or(""));
    options.marketDomain = state.marketDomain;
    options.format = state.format;
    options.fields = state.fields;
    options.outputFile = given.resumeFile;
    return options;
}

Expected<RunState> readState(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return Failure("cannot read " + path.string() + ": " + std::strerror(errno));
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto state = runStateFromJson(text.str());
    if (!state) {
        return Failure("state file " + path.string() + " is damaged: " + state.error());
    }
    return state;
}

/// A finished run's rows take FILE's place and its checkpoint goes; any other run leaves FILE as
/// it was, and FILE.part with FILE.state for --resume.
int settleOutput(const OutputPaths& paths, PartFile& part, int status, CliSink& view) {
    if (status != kExitFinished && status != kExitWithGaps) {
        return status;
    }
    if (auto replaced = part.replaceTarget(); !replaced) {
        view.notice(replaced.error());
        return kExitEndedEarly;
    }
    std::error_code ignored;
    std::filesystem::remove(paths.state, ignored);
    return status;
}

/// A file name as a shell takes it back.
std::string shellWord(const std::string& text) {
    if (!text.empty() &&
        text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._/+-") ==
            std::string::npos) {
        return text;
    }
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

} // namespace

int runCli(const std::vector<std::string>& args, const CliEnvironment& env) {
    if (!args.empty()) {
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        if (args.front() == "history") {
            return runHistoryCommand(rest, env);
        }
        if (args.front() == "queue") {
            return runQueueCommand(rest, env);
        }
        if (args.front() == "worker") {
            return runWorkerCommand(rest, env);
        }
    }
    auto parsed = parseCliOptions(args);
    if (const std::string* problem = parsed ? nullptr : &parsed.error()) {
        return invalidInput(env.err, "", *problem);
    }
    CliOptions options = *parsed;
    if (options.help) {
        env.out << kCliUsage << std::flush;
        return kExitFinished;
    }
    std::optional<RunState> resumed;
    if (options.resumeFile) {
        auto state = readState(OutputPaths(*options.resumeFile).state);
        if (!state) {
            return invalidInput(env.err, "", state.error());
        }
        resumed = *std::move(state);
        options = optionsOf(*resumed, options);
    }

    RunSettings settings;
    applyFilterInputs(options.inputs, settings);
    const auto checked = checkRunOptions(options);
    if (const OptionsRefusal* refusal = checked ? nullptr : &checked.error()) {
        if (refusal->inputsMessage) {
            // The window's own message, as its message box shows it.
            env.err << refusal->message << '\n' << std::flush;
            return kExitInvalidInput;
        }
        return invalidInput(env.err, "", refusal->message);
    }
    const RunPlan& plan = *checked;
    applyRunPlan(plan, settings);
    settings.setBySales(options.bySales);
    settings.setFields(options.fields);

    if (options.cookiesFile) {
        if (auto loaded = loadCookiesFile(*options.cookiesFile); !loaded) {
            noteEnvironmentFailure(env, loaded.error());
            return invalidInput(env.err, "", loaded.error());
        }
    }

    // Browser mode reads a keyword search as the page map says, in the window's program run headless.
    std::optional<LoadedPageMap> pageMap;
    std::unique_ptr<BrowserHelper> browser;
    if (options.browser) {
        auto loaded = loadPageMap(userPageMapPath());
        if (const std::string* problem = loaded ? nullptr : &loaded.error()) {
            return invalidInput(env.err, "", "page map " + *problem);
        }
        pageMap = *std::move(loaded);
        auto started = BrowserHelper::start(env.browserHelper.value_or(browserHelperProgram()));
        if (!started) {
            noteEnvironmentFailure(env, started.error());
            env.err << "velmora-cli: " << started.error() << '\n' << std::flush;
            return kExitEndedEarly;
        }
        browser = *std::move(started);
    }

    // The output is taken before anything is recorded or written: a second run on the same FILE is
    // refused and leaves the first one's files alone. The rows go to FILE.part: FILE keeps what it
    // held until the run has finished.
    std::optional<OutputPaths> paths;
    std::unique_ptr<PartFile> part;
    std::ofstream device;
    if (options.outputFile && !isSpecialFile(*options.outputFile)) {
        paths.emplace(*options.outputFile);
        if (resumed && !std::filesystem::exists(paths->part)) {
            return invalidInput(env.err, "", "cannot carry on: " + paths->part.string() + " is gone");
        }
        auto locked = PartFile::lock(paths->file);
        if (const std::string* problem = locked ? nullptr : &locked.error()) {
            return invalidInput(env.err, "", *problem);
        }
        part = std::move(*locked);
    } else if (options.outputFile) {
        device.open(*options.outputFile, std::ios::binary);
        if (!device) {
            return invalidInput(env.err, "",
                                "cannot write " + *options.outputFile + ": " + std::strerror(errno));
        }
    }

    auto recordingStarted = startRecording(options, plan.mode);
    if (const std::string* problem = recordingStarted ? nullptr : &recordingStarted.error()) {
        noteEnvironmentFailure(env, *problem);
        return invalidInput(env.err, "", *problem);
    }
    std::optional<RunRecording>& recording = *recordingStarted;

    if (part) {
        // A resumed run drops what was written after its checkpoint: those rows come again. A fresh
        // run starts over, and an earlier run's checkpoint no longer counts its part.
        if (!resumed) {
            std::error_code ignored;
            std::filesystem::remove(paths->state, ignored);
        }
        if (auto started = part->start(resumed ? resumed->partBytes : std::optional<std::uintmax_t>(0));
            !started) {
            return invalidInput(env.err, "", started.error());
        }
        if (!resumed) {
            // A file starts with what its format wants at the start of a file (the byte-order mark of CSV).
            part->rows() << fileStart(options.format);
        }
    }
    const std::string outputName = options.outputFile ? *options.outputFile : "standard output";
    std::ostream& rows = part ? part->rows() : options.outputFile ? device : env.out;
    CliSink view(rows, options.format, env.err, env.errIsTerminal, options.fields);
    if (!resumed && !(rows << headerLine(options.format, options.fields) << std::flush)) {
        view.notice("cannot write the rows to " + outputName);
        return kExitEndedEarly;
    }
    std::optional<StateFile> stateFile;
    if (part) {
        stateFile.emplace(resumed ? *resumed : stateOf(options, plan.mode), paths->state, *part, view);
    }
    if (resumed) {
        view.continueAfter(resumed->checkpoint.rowsWritten);
    }

    std::optional<StoringSink> recorder;
    if (recording) {
        // A run that cannot be kept would only spend requests.
        recorder.emplace(view, *recording->store, recording->runId, [](const std::string&) {
            if (const auto& token = currentCancelToken()) {
                token->cancel();
            }
        });
    }
    RunSink& runView = recorder ? static_cast<RunSink&>(*recorder) : view;

    const std::shared_ptr<CancelToken> token = env.stop ? env.stop : std::make_shared<CancelToken>();
    const CancelScope scope(token);
    const Endpoints endpoints = options.marketDomain ? Endpoints::simulator(utf8ToAnsi(*options.marketDomain))
                                                     : Endpoints::marketplace();
    RunEnd end;
    RunContext run{runView, settings, endpoints, env.attemptPause, env.retryPause, &end};
    run.resumeFrom = resumed ? &resumed->checkpoint : nullptr;
    run.checkpoints = stateFile ? &*stateFile : nullptr;
    if (options.splitPrices) {
        run.priceBands = PriceRange{textToInt(options.inputs.priceLow), textToInt(options.inputs.priceHigh)};
    }
    RunServices services;
    std::optional<CookiesFileHandOff> handOff;
    if (options.waitForCookies) {
        run.handOff = &handOff.emplace(view, *options.cookiesFile);
    }
    if (browser) {
        services.pane = browser.get();
        services.pageMap = [&pageMap] { return Expected<LoadedPageMap>(*pageMap); };
        services.keptPages = defaultKeptPagesDirectory().value_or("");
    }
    runView.logLine(runStartMessage(plan.mode));
    const std::string market = utf8FromText(endpoints.mainDomain);
    const auto now = std::chrono::system_clock::now;
    services.pace = env.learnedPaceFile ? recallPace(*env.learnedPaceFile, market, now()) : LearnedPace();
    const auto delay = options.delay.value_or(std::pair(0.0, 0.0));
    services.pauseLow = Pacing::Seconds(delay.first);
    services.pauseHigh = Pacing::Seconds(delay.second);

    const RunResult result = startRun(run, plan.mode, services);
    const RunOutcome outcome = result.outcome;
    view.finish();
    if (env.learnedPaceFile && !(services.pace.empty() && result.learned.empty())) {
        if (auto kept = keepPace(*env.learnedPaceFile, market, result.learned, now()); !kept) {
            view.notice(kept.error());
        }
    }

    int status = exitStatusOf(outcome);
    if (view.outputFailed()) {
        view.notice("cannot write the rows to " + outputName);
        status = kExitEndedEarly;
    } else if (recorder && recorder->failure()) {
        view.notice("cannot record the rows: " + *recorder->failure());
        noteEnvironmentFailure(env, *recorder->failure());
        status = kExitEndedEarly;
    } else if (token->isCancelled()) {
        status = kExitInterrupted;
    } else if (outcome == RunOutcome::HeldUp) {
        view.notice(holdUpNotice(end));
    }
    // The outcome is recorded once the output is in place, or has failed.
    if (part) {
        status = settleOutput(*paths, *part, status, view);
    }
    if (recording) {
        if (auto ended = endRecording(*recording, *recorder, status); !ended) {
            view.notice("cannot record the end of the run: " + ended.error());
            noteEnvironmentFailure(env, ended.error());
            status = status == kExitFinished ? kExitEndedEarly : status;
        }
    }
    // A browser run that ended early lost its pane or met a page the map no longer reads: a resume
    // takes it up again at that page.
    const bool resumable = status == kExitHeldUp || status == kExitInterrupted ||
                           (browser && outcome == RunOutcome::NoResults && status == kExitEndedEarly);
    if (resumable && paths && std::filesystem::exists(paths->state)) {
        view.notice("the rows so far are kept in " + paths->part.string() +
                    "; carry the run on with: velmora-cli --resume " + shellWord(paths->file.string()));
    }
    return status;
}

} // namespace velmora
