/*
 * Waits for a person to clear a hold-up outside the program by watching the cookies file's
 * modification time and size. countChangesFromNow fixes the stamp that counts as unchanged, show
 * writes the instructions as a notice, and waitForClearing looks every look_ until a new stamp has
 * held for two looks and loadCookiesFile accepts it, the deadline passes, or the run's token is
 * cancelled. A stamp whose load fails becomes the new baseline, so the same file is not read
 * again.
 */
#include "cli/CookiesFileHandOff.h"

#include "cli/cookiesFile.h"
#include "http/CancelToken.h"
#include "output/utf8Text.h"

#include <system_error>

namespace velmora {

CookiesFileHandOff::CookiesFileHandOff(CliSink& view, std::filesystem::path file,
                                       std::chrono::milliseconds look)
    : view_(view), file_(std::move(file)), look_(look) {}

// A missing or unreadable file gives a stamp with exists false, which waitForClearing never loads.
CookiesFileHandOff::Stamp CookiesFileHandOff::stamp() const {
    std::error_code error;
    Stamp stamp;
    stamp.modified = std::filesystem::last_write_time(file_, error);
    if (error) {
        return {};
    }
    stamp.size = std::filesystem::file_size(file_, error);
    stamp.exists = !error;
    return stamp;
}

void CookiesFileHandOff::countChangesFromNow() {
    // The request about to go out carries the file as it was loaded; a later write counts as a change.
    counted_ = loaded_.value_or(stamp());
    loaded_.reset();
}

void CookiesFileHandOff::show(RunSink&, const Verdict& holdUp) {
    const std::string task = holdUp.kind == AnswerKind::SignInWall ? "sign in" : "drag the slider to its end";
    if (holdUp.clearAddress.empty()) {
        view_.notice("in the browser, " + task + ", then export its cookies to " + file_.string() +
                     "; waiting for that file to change");
    } else {
        view_.notice("open " + utf8FromText(holdUp.clearAddress) + " in a browser and " + task +
                     ", then export the browser's cookies to " + file_.string() +
                     "; waiting for that file to change");
    }
}

HandOffWait CookiesFileHandOff::waitForClearing(std::chrono::steady_clock::time_point deadline) {
    std::shared_ptr<CancelToken> token = currentCancelToken();
    if (!token) {
        // Without a run's token, a fresh one nobody cancels only paces the looks.
        token = std::make_shared<CancelToken>();
    }
    Stamp previous = counted_;
    while (std::chrono::steady_clock::now() < deadline) {
        if (token->waitFor(look_)) {
            return HandOffWait::Stopped;
        }
        const Stamp now = stamp();
        // A file still being written changes between two looks; it is read once it has stood still.
        const bool still = now == previous;
        previous = now;
        // With look_ 100 ms, a file written just before one look is read at the next only if its
        // stamp has not moved since.
        if (now == counted_ || !still || !now.exists) {
            continue;
        }
        if (auto loaded = loadCookiesFile(file_); !loaded) {
            view_.notice(loaded.error() + "; waiting for the file to change again");
            counted_ = now;
            continue;
        }
        loaded_ = now;
        return HandOffWait::Changed;
    }
    return HandOffWait::TimedOut;
}

void CookiesFileHandOff::cleared(RunSink&) {}

} // namespace velmora
