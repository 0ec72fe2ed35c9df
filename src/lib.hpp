#pragma once
// The program's start-up: the command line becomes the shared state, then the shell runs the window until it
// closes.

#include "shell/application.hpp"

namespace brevora {

// Runs Brevora on the process's command line (argv[0] is the program, argv[1] the optional path; the rest is
// ignored) with the page, icon and automation of options, and returns the exit status: 0 once the window has
// closed, 1 after writing "error while running Brevora: {description}" to standard error when the shell could not
// build or run.
[[nodiscard]] int run(int argc, const char* const* argv, const shell::ShellOptions& options);

}  // namespace brevora
