#pragma once

#include "collectors/Endpoints.h"
#include "collectors/HandOff.h"
#include "collectors/RunSettings.h"
#include "collectors/RunView.h"

#include <functional>
#include <memory>

namespace velmora {

/// What a worker thread runs: one collector over its run's view of the window and the settings.
using WorkerEntry = std::function<void(RunView& view, const RunSettings& settings)>;

/// The worker entries of the two modes.
struct WorkerEntries {
    WorkerEntry keyword; ///< the keyword search
    WorkerEntry shop;    ///< the shop crawl (the keyword holds "http")
};

/// Asked as each run starts, on its worker thread: whether to record the run into the default store.
using RecordingSwitch = std::function<bool()>;

/// The entries the program runs: the two collectors, talking to `endpoints`, each run paced, handing
/// its hold-ups to `handOff` when given, and recorded (RecordedRun) while `recording` says so.
WorkerEntries collectorEntries(const Endpoints& endpoints = Endpoints::marketplace(),
                               std::shared_ptr<HandOff> handOff = nullptr, RecordingSwitch recording = {});

} // namespace velmora
