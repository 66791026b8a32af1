#pragma once

#include "output/ResultRow.h"
#include "text/Text.h"

namespace velmora {

/// What a run tells those who follow it: the window, the command line, the history recorder and the
/// tests' fake. Each hears values, never a window's terms, and decides for itself what to show.
/// Everything is told on the run's thread; once the run is stopped a listener drops what it hears, so
/// nothing of an ended run appears afterwards.
class RunSink {
public:
    virtual ~RunSink() = default;

    /// The run starts its table afresh: rows an earlier run showed go.
    virtual void rowsCleared() = 0;
    /// A row was found, its number, address, title and seller set, and each optional field the run
    /// collects present; its monthly sales come with salesKnown, which completes it.
    virtual void rowFound(const ResultRow& row) = 0;
    /// The monthly sales figure of the row numbered `number` (as its 序号 reads), which completes it.
    virtual void salesKnown(int number, const Text& figure) = 0;
    /// The run reads page `page` of `pages` (0: the number of pages is not known).
    virtual void pageStarted(int page, int pages) = 0;
    /// Every row of page `page` of `pages` was handled.
    virtual void pageDone(int page, int pages) = 0;
    /// One line of the activity log, without its time stamp.
    virtual void logLine(const Text& message) = 0;
    /// Where the run stands, in a line ("2/10，已采集：88").
    virtual void statusChanged(const Text& status) = 0;
    /// A person is needed to sign in or clear a check at `address` ("": where the pane is already).
    virtual void personNeeded(const Text& address) = 0;
    /// The person should see what the marketplace shows the run, for as long as it lasts.
    virtual void paneWanted() = 0;
    /// What personNeeded or paneWanted put up can go.
    virtual void paneNoLongerWanted() = 0;
};

} // namespace velmora
