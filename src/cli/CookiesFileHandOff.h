#pragma once

#include "cli/CliSink.h"
#include "collectors/HandOff.h"

#include <chrono>
#include <filesystem>
#include <optional>

namespace velmora {

/// The command's hand-off, which has no browser pane: it tells the person what to open and to export
/// the browser's cookies to the --cookies file, watches that file, and loads it into the shared cookie
/// store again once it has changed and stayed still for a moment. It makes no request meanwhile.
class CookiesFileHandOff : public HandOff {
public:
    /// Watches `file`, looking at it every `look`; notices go through `view`.
    CookiesFileHandOff(CliSink& view, std::filesystem::path file,
                       std::chrono::milliseconds look = std::chrono::milliseconds(100));

    void countChangesFromNow() override;
    void show(RunSink& sink, const Verdict& holdUp) override;
    HandOffWait waitForClearing(std::chrono::steady_clock::time_point deadline) override;
    void cleared(RunSink& sink) override;

private:
    /// What tells one state of the file from another: a new modification time or size.
    struct Stamp {
        bool exists = false;
        std::filesystem::file_time_type modified;
        std::uintmax_t size = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp stamp() const;

    CliSink& view_;
    const std::filesystem::path file_;
    const std::chrono::milliseconds look_;
    Stamp counted_;               ///< the file when counting began, or when a load of it last failed
    std::optional<Stamp> loaded_; ///< the file as last loaded, which the next request carries
};

} // namespace velmora
