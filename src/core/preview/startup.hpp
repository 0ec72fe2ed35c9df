#pragma once
// Start-up before any window exists: the command line becomes the shared state.

#include <memory>
#include <span>

#include "core/preview/state_registry.hpp"

namespace brevora::core {

// Reads the arguments after the program name (args[0] is the first argument, not the program), builds the
// start-up record and returns a registry holding FileState and then FilePath. Never fails.
[[nodiscard]] std::unique_ptr<StateRegistry> prepare_startup(std::span<const char* const> args);

}  // namespace brevora::core
