#pragma once

namespace velmora {

/// Overwrites, in place, the password of every --db value among the program's arguments with "*":
/// `ps` and /proc show a process's arguments to every user of the machine. Call it once the
/// arguments are copied.
void maskPasswordsInArguments(int argc, char** argv);

} // namespace velmora
