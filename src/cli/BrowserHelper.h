#pragma once

#include "collectors/BrowserPane.h"
#include "collectors/helperProtocol.h"
#include "http/CancelToken.h"
#include "http/CookieStore.h"

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace velmora {

/// The browser pane of a velmora-cli --browser run: the window's program started headless as a child
/// (`velmora --browser-helper`, see app/helperProcess.h), spoken to in the lines of helperProtocol.h
/// over a socket that is its standard input and output. Before each page it is given the cookies of the
/// shared store that it does not hold yet: first the --cookies file's, later those a --wait-for-cookies
/// hand-off loads. Its own profile starts empty. One thread uses it.
class BrowserHelper : public BrowserPane {
public:
    /// Starts `program --browser-helper`; what went wrong when it cannot be started.
    static Expected<std::unique_ptr<BrowserHelper>> start(const std::filesystem::path& program);

    /// Ends the helper: the end of its input, and a kill if it has not ended a moment later.
    ~BrowserHelper() override;
    BrowserHelper(const BrowserHelper&) = delete;
    BrowserHelper& operator=(const BrowserHelper&) = delete;

    PageReading read(const std::string& address, const std::string& readerJson) override;
    std::string pageHtml() override;

    /// The helper's process, for measuring what it and its engine take.
    pid_t pid() const { return child_; }

private:
    BrowserHelper(pid_t child, int socket);

    /// The line that answers a request: an answer, or one the helper gave with the request's id that
    /// is no answer.
    using AnswerLine = tl::expected<HelperAnswer, RefusedLine>;

    /// Sends one request under a new id and waits, ending at once on the calling thread's stop, for
    /// its answer; none when stopped, when the helper ended, or after `bound`.
    std::optional<AnswerLine> ask(HelperRequestBody request, std::chrono::milliseconds bound);
    bool send(const HelperRequest& request);
    /// Hands the helper the store's cookies it does not hold yet.
    bool syncCookies();
    void readAnswers();
    /// What became of a helper that gave no reading: it ended, or it says nothing.
    HelperGone gone();

    const pid_t child_;
    const int socket_;
    std::thread reader_;
    std::int64_t nextId_ = 1;
    std::vector<Cookie> sentCookies_;

    std::mutex mutex_;
    std::deque<std::string> answers_;      ///< lines read from the helper, oldest first
    bool ended_ = false;                   ///< the helper's output has ended
    std::shared_ptr<CancelToken> waiting_; ///< the token of the caller waiting, to wake it
};

/// The window's program beside this one (…/bin/velmora for …/bin/velmora-cli).
std::filesystem::path browserHelperProgram();

} // namespace velmora
