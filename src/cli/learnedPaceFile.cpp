#include "cli/learnedPaceFile.h"

#include "collectors/userDirectories.h"
#include "http/CancelToken.h"
#include "output/replaceFile.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velmora {

namespace {

// One line a marketplace, tab-separated: its host and port, the pause and the lesson in seconds,
// the stretch in requests, when it was kept, in seconds since 1970 (UTC), and the pause that was
// held up, in seconds (a line kept before that field was added has none). Plain fields need no
// format library, and a person can read the file or delete a line of it.
struct KeptLine {
    std::string market;
    LearnedPace pace;
    long long keptAt = 0;
};

/// A number of seconds as a pace can hold it; nothing for anything else.
std::optional<double> secondsIn(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || errno != 0 || !std::isfinite(value) ||
        value < 0 || value > 3600) {
        return std::nullopt;
    }
    return value;
}

std::optional<long long> wholeIn(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || end != text.c_str() + text.size() || errno != 0 || value < 0) {
        return std::nullopt;
    }
    return value;
}

/// The line's fields, or nothing for a line that is not one of ours: a damaged file costs only
/// what it would have taught.
std::optional<KeptLine> keptLineOf(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) {
        fields.push_back(field);
    }
    if ((fields.size() != 5 && fields.size() != 6) || fields[0].empty()) {
        return std::nullopt;
    }
    const auto pause = secondsIn(fields[1]);
    const auto lesson = secondsIn(fields[2]);
    const auto stretch = wholeIn(fields[3]);
    const auto keptAt = wholeIn(fields[4]);
    const auto heldAt = fields.size() == 6 ? secondsIn(fields[5]) : std::optional(0.0);
    if (!pause || !lesson || !stretch || *stretch > 1000000 || !keptAt || !heldAt) {
        return std::nullopt;
    }
    KeptLine kept;
    kept.market = fields[0];
    kept.pace.pause = LearnedPace::Seconds(*pause);
    kept.pace.lesson = LearnedPace::Seconds(*lesson);
    kept.pace.stretch = int(*stretch);
    kept.pace.heldAt = LearnedPace::Seconds(*heldAt);
    kept.keptAt = *keptAt;
    return kept;
}

/// How long a run waits for another that is keeping its own pace: that run holds the lock for one
/// read and one write of a few lines, so a longer wait means a file system that no longer answers.
constexpr std::chrono::seconds kLockWait{10};

/// An exclusive lock (flock) on the lock file beside the learned-pace file, held while it lives. The
/// file itself is replaced whole on every write, so a lock on it would be a lock on a file already
/// gone; the lock file stays. Two runs that keep their paces at once take turns, and each reads
/// the lines the other wrote before it writes the file again.
class PaceFileLock {
public:
    /// Takes the lock, waiting on the run's token up to kLockWait.
    static Expected<std::unique_ptr<PaceFileLock>> take(const std::filesystem::path& file) {
        const std::filesystem::path path = file.string() + ".lock";
        const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            return Failure("cannot keep the learned pace in " + file.string() + ": cannot open " +
                           path.string() + ": " + std::strerror(errno));
        }
        std::unique_ptr<PaceFileLock> lock(new PaceFileLock(descriptor));
        const auto deadline = std::chrono::steady_clock::now() + kLockWait;
        const std::shared_ptr<CancelToken>& token = currentCancelToken();
        while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                return Failure("cannot keep the learned pace in " + file.string() + ": cannot lock " +
                               path.string() + ": " + std::strerror(errno));
            }
            bool stopped = false;
            if (token) {
                stopped = token->waitFor(std::chrono::milliseconds(10));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (stopped || std::chrono::steady_clock::now() > deadline) {
                return Failure("cannot keep the learned pace in " + file.string() + ": another run holds " +
                               path.string());
            }
        }
        return lock;
    }

    ~PaceFileLock() { ::close(descriptor_); }
    PaceFileLock(const PaceFileLock&) = delete;
    PaceFileLock& operator=(const PaceFileLock&) = delete;

private:
    explicit PaceFileLock(int descriptor) : descriptor_(descriptor) {}

    int descriptor_;
};

long long secondsSinceEpoch(std::chrono::system_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

/// The lines of `file` that still count at `now`.
std::vector<KeptLine> linesStillKept(const std::filesystem::path& file,
                                     std::chrono::system_clock::time_point now) {
    std::vector<KeptLine> kept;
    std::ifstream in(file, std::ios::binary);
    const long long since = secondsSinceEpoch(now - kPaceKeptFor);
    for (std::string line; std::getline(in, line);) {
        const auto parsed = keptLineOf(line);
        if (parsed && parsed->keptAt > since && parsed->keptAt <= secondsSinceEpoch(now)) {
            kept.push_back(*parsed);
        }
    }
    return kept;
}

} // namespace

std::optional<std::filesystem::path> defaultLearnedPaceFile() {
    const auto directory = velmoraDirectory("XDG_STATE_HOME", ".local/state");
    return directory ? std::optional(*directory / "learned-pace") : std::nullopt;
}

LearnedPace recallPace(const std::filesystem::path& file, const std::string& market,
                       std::chrono::system_clock::time_point now) {
    for (const KeptLine& line : linesStillKept(file, now)) {
        if (line.market == market) {
            return line.pace;
        }
    }
    return {};
}

Expected<void> keepPace(const std::filesystem::path& file, const std::string& market, const LearnedPace& pace,
                        std::chrono::system_clock::time_point now) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        return Failure("cannot keep the learned pace in " + file.string() + ": " + error.message());
    }
    // The other marketplaces' lines are read under the lock, so that none kept meanwhile is lost.
    const auto locked = PaceFileLock::take(file);
    if (!locked) {
        return Failure(locked.error());
    }
    std::ostringstream text;
    for (const KeptLine& line : linesStillKept(file, now)) {
        if (line.market != market) {
            text << line.market << '\t' << line.pace.pause.count() << '\t' << line.pace.lesson.count() << '\t'
                 << line.pace.stretch << '\t' << line.keptAt << '\t' << line.pace.heldAt.count() << '\n';
        }
    }
    // A host name never holds white space; a market that did would break the line apart.
    if (!pace.empty() && market.find_first_of("\t\n\r") == std::string::npos) {
        text << market << '\t' << pace.pause.count() << '\t' << pace.lesson.count() << '\t' << pace.stretch
             << '\t' << secondsSinceEpoch(now) << '\t' << pace.heldAt.count() << '\n';
    }
    return replaceFileContent(file, text.str());
}

} // namespace velmora
