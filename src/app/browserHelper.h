#pragma once

namespace velmora {

/// velmora --browser-helper: the browser pane of a velmora-cli --browser run, headless. It drives one
/// page of a fresh off-the-record profile, drawn off screen, as the window drives its pane, and takes
/// its requests on standard input and answers on standard output, one JSON object a line:
///
///   {"id":N,"cookies":[{"domain","includeSubdomains","path","secure","httpOnly","expires","name","value"}…]}
///       -> {"id":N,"cookies":"set"} once the engine holds them
///   {"id":N,"read":ADDRESS,"reader":READER}  -> {"id":N,"reading":READING} (pageReadingJson.h)
///   {"id":N,"abandon":true}                  gives up the read under way (it is answered as stopped)
///   {"id":N,"html":true}                     -> {"id":N,"html":"<html>…"}
///
/// The end of its input ends it. Returns the exit status.
int runBrowserHelper(int argc, char* argv[]);

} // namespace velmora
