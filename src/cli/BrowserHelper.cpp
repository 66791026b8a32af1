#include "cli/BrowserHelper.h"

#include "collectors/RunContext.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmora {

namespace {

// How long the helper may take to end once its input has ended, before it is killed.
constexpr int kEndingBoundMs = 3000;
// Loading the engine and its cookies takes a moment; a page has kPageLimit of its own.
constexpr std::chrono::seconds kAnswerBound{60};

} // namespace

Expected<std::unique_ptr<BrowserHelper>> BrowserHelper::start(const std::filesystem::path& program) {
    if (::access(program.c_str(), X_OK) != 0) {
        return Failure("--browser needs the window's program, " + program.string() +
                       ", which cannot be run: " + std::strerror(errno));
    }
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return Failure(std::string("cannot start the browser helper: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    // The engine's own messages would mix with the run's log.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own: Ctrl-C stops the run, which then ends its helper. The signals this process
    // blocks for its watcher are the helper's to take as usual.
    sigset_t none;
    sigemptyset(&none);
    sigset_t usual;
    sigemptyset(&usual);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        sigaddset(&usual, signal);
    }
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &usual);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const std::string path = program.string();
    char* arguments[] = {const_cast<char*>(path.c_str()), const_cast<char*>("--browser-helper"), nullptr};
    pid_t child = -1;
    const int failed = posix_spawn(&child, path.c_str(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[1]);
    if (failed != 0) {
        ::close(ends[0]);
        return Failure("cannot start the browser helper " + path + ": " + std::strerror(failed));
    }
    return std::unique_ptr<BrowserHelper>(new BrowserHelper(child, ends[0]));
}

BrowserHelper::BrowserHelper(pid_t child, int socket)
    : child_(child), socket_(socket), reader_([this] { readAnswers(); }) {}

BrowserHelper::~BrowserHelper() {
    ::shutdown(socket_, SHUT_WR);
    // A descriptor of the child that becomes readable when it ends (glibc 2.36's header for the
    // wrapper cannot be used from C++).
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, child_, 0));
    pollfd ended{process, POLLIN, 0};
    if (process < 0 || ::poll(&ended, 1, kEndingBoundMs) <= 0) {
        ::kill(child_, SIGKILL);
    }
    if (process >= 0) {
        ::close(process);
    }
    ::waitpid(child_, nullptr, 0);
    ::shutdown(socket_, SHUT_RDWR);
    reader_.join();
    ::close(socket_);
}

void BrowserHelper::readAnswers() {
    std::string pending;
    char chunk[65536];
    while (true) {
        const ssize_t got = ::read(socket_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        std::shared_ptr<CancelToken> waiting;
        {
            std::lock_guard lock(mutex_);
            if (got <= 0) {
                ended_ = true;
            } else {
                pending.append(chunk, std::size_t(got));
                for (std::size_t end = pending.find('\n'); end != std::string::npos;
                     end = pending.find('\n')) {
                    answers_.push_back(pending.substr(0, end));
                    pending.erase(0, end + 1);
                }
            }
            waiting = waiting_;
        }
        if (waiting) {
            waiting->wake();
        }
        if (got <= 0) {
            return;
        }
    }
}

bool BrowserHelper::send(const HelperRequest& request) {
    const std::string line = helperRequestLine(request);
    std::size_t sent = 0;
    while (sent < line.size()) {
        const ssize_t wrote = ::send(socket_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        sent += std::size_t(wrote);
    }
    return true;
}

std::optional<BrowserHelper::AnswerLine> BrowserHelper::ask(HelperRequestBody request,
                                                            std::chrono::milliseconds bound) {
    const std::int64_t id = nextId_++;
    if (!send(HelperRequest{id, std::move(request)})) {
        return std::nullopt;
    }
    std::shared_ptr<CancelToken> token = currentCancelToken();
    if (!token) {
        token = std::make_shared<CancelToken>();
    }
    {
        std::lock_guard lock(mutex_);
        waiting_ = token;
    }
    std::optional<AnswerLine> answer;
    token->waitUntil(std::chrono::steady_clock::now() + bound, [&] {
        std::lock_guard lock(mutex_);
        // Answers to requests given up (a read the run stopped waiting for) are dropped on the way.
        while (!answers_.empty() && !answer) {
            AnswerLine line = parseHelperAnswer(answers_.front());
            answers_.pop_front();
            if ((line ? std::optional(line->id) : line.error().id) == id) {
                answer = std::move(line);
            }
        }
        return answer.has_value() || ended_;
    });
    std::lock_guard lock(mutex_);
    waiting_.reset();
    return answer;
}

bool BrowserHelper::syncCookies() {
    SetCookies added;
    std::vector<Cookie> now = CookieStore::shared().list();
    for (const Cookie& cookie : now) {
        if (std::find(sentCookies_.begin(), sentCookies_.end(), cookie) == sentCookies_.end()) {
            added.cookies.push_back(cookie);
        }
    }
    if (added.cookies.empty()) {
        return true;
    }
    // Whatever the helper answers, it has taken them as far as it can.
    if (!ask(std::move(added), kAnswerBound)) {
        return false;
    }
    sentCookies_ = std::move(now);
    return true;
}

PageReading BrowserHelper::read(const std::string& address, const std::string& readerJson) {
    std::optional<AnswerLine> answer;
    if (syncCookies()) {
        answer = ask(ReadPage{address, readerJson}, kAnswerBound);
    }
    if (stopRequested()) {
        // The helper stops loading the page nobody waits for any more.
        send(HelperRequest{nextId_++, AbandonRead{}});
        return endedAs(PageState::Stopped);
    }
    PageReading* reading = answer && *answer ? std::get_if<PageReading>(&(*answer)->body) : nullptr;
    if (!reading) {
        // A helper that has ended, or that answers nothing within the bound, reads no page any more:
        // trying the pages left against it would only name them all missing.
        return lostHelperReading(gone());
    }
    return std::move(*reading);
}

HelperGone BrowserHelper::gone() {
    std::lock_guard lock(mutex_);
    return ended_ ? HelperGone::Ended : HelperGone::Silent;
}

std::string BrowserHelper::pageHtml() {
    std::optional<AnswerLine> answer = ask(AskHtml{}, kAnswerBound);
    PageHtml* html = answer && *answer ? std::get_if<PageHtml>(&(*answer)->body) : nullptr;
    return html ? std::move(html->html) : std::string();
}

std::filesystem::path browserHelperProgram() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path("/usr/bin") : self.parent_path()) / "velmora";
}

} // namespace velmora
