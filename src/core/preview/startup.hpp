#pragma once
// Start-up before any window exists: the command line becomes the shared state.

#include <memory>
#include <span>
#include <string>

#include "core/preview/state_registry.hpp"

namespace brevora::core {

// Reads the arguments after the program name (args[0] is the first argument, not the program), builds the
// start-up record and returns a registry holding FileState and then FilePath. A relative path is taken from folder
// (an absolute folder; empty: the working folder), while the record and FilePath keep it as passed. Never fails.
[[nodiscard]] std::unique_ptr<StateRegistry> prepare_startup(std::span<const char* const> args,
                                                             const std::string& folder = {});

}  // namespace brevora::core
