#pragma once

namespace velmora {

/// Where the run of the start/stop button stands. The button reads 停止 while a run is running or
/// finished, and 采集 otherwise.
enum class RunState {
    idle,     ///< no run, or the last one has ended and its worker returned
    running,  ///< a worker is collecting: started, neither stopped nor returned
    stopping, ///< told to end (the button, the window closing) while its worker has not returned yet
    finished, ///< the worker came to its end by itself; the button reads 停止 until it is pressed
};

} // namespace velmora
