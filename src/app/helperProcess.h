#pragma once

namespace velmora {

/// velmora --browser-helper: the browser pane of a velmora-cli --browser run, headless. It drives one
/// page of a fresh off-the-record profile, drawn off screen, as the window drives its pane, and takes
/// the requests of collectors/helperProtocol.h on standard input and answers them on standard output.
/// The end of its input ends it. Returns the exit status.
int runBrowserHelper(int argc, char* argv[]);

} // namespace velmora
