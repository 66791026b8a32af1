/*
 * Starts the program: sets up the interrupt watch, copies the arguments, masks --db passwords in
 * argv, then passes the copy and an environment of streams, terminal flags, stop token, pauses and
 * learned-pace file to runCli, whose result is the exit status.
 */
#include "cli/interruptWatch.h"
#include "cli/learnedPaceFile.h"
#include "cli/maskedArguments.h"
#include "cli/runCli.h"

#include <iostream>

#include <unistd.h>

int main(int argc, char** argv) {
    // Before any other thread exists, so that every thread inherits the blocked signals.
    const velmora::InterruptWatch interrupts;
    const std::vector<std::string> args(argv + 1, argv + argc);
    // This must come after the copy: masking rewrites argv in place, and args must keep the real
    // passwords.
    velmora::maskPasswordsInArguments(argc, argv);
    const velmora::CliEnvironment env{std::cout,
                                      std::cerr,
                                      ::isatty(STDERR_FILENO) == 1,
                                      interrupts.token(),
                                      std::chrono::milliseconds(1500),
                                      std::chrono::milliseconds(1000),
                                      ::isatty(STDOUT_FILENO) == 1,
                                      velmora::defaultLearnedPaceFile()};
    return velmora::runCli(args, env);
}
