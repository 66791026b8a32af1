#pragma once

#include "collectors/BrowserPane.h"
#include "collectors/Endpoints.h"
#include "collectors/HandOff.h"
#include "collectors/RunSettings.h"
#include "collectors/RunSink.h"

#include <functional>
#include <memory>

namespace velmora {

/// What a worker thread runs: one collector telling its run's listener in the window, with the settings.
using WorkerEntry = std::function<void(RunSink& sink, const RunSettings& settings)>;

/// The worker entries of the modes.
struct WorkerEntries {
    WorkerEntry keyword;   ///< the keyword search
    WorkerEntry shop;      ///< the shop crawl (the keyword holds "http")
    WorkerEntry browser{}; ///< the keyword search read in the browser pane (浏览器采集); none: not offered
};

/// Asked as each run starts, on its worker thread: whether to record the run into the default store.
using RecordingSwitch = std::function<bool()>;

/// The entries the program runs: the collectors, talking to `endpoints`, each run paced, handing its
/// hold-ups to `handOff` when given, and recorded (RecordedRun) while `recording` says so; with `pane`,
/// browser mode reads the search there.
WorkerEntries collectorEntries(const Endpoints& endpoints = Endpoints::marketplace(),
                               std::shared_ptr<HandOff> handOff = nullptr, RecordingSwitch recording = {},
                               std::shared_ptr<BrowserPane> pane = nullptr);

} // namespace velmora
