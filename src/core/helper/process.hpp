#pragma once
// Starting a helper program (protocol.hpp) on one open file, confined and limited, and collecting its output.

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/helper/protocol.hpp"
#include "core/result.hpp"

namespace brevora::core::helper {

// The file a helper reads.
struct Input {
    int descriptor = -1;    // the caller's open descriptor of the file; it stays open and the caller's
    std::string_view name;  // the file's path as the user gave it: the helper's reasons name the file by it
    // When set (by another thread) while the helper runs, the helper is ended: no one waits for its answer any more.
    const std::atomic<bool>* cancelled = nullptr;
};

// One run of a helper: the program, its command line's words and its file.
struct Call {
    std::string program;  // the helper's path, as own_program_path gives it
    Mode mode = Mode::Raster;
    std::string format;         // the file's MIME type
    bool first_screen = false;  // asks for a first screen ahead of the answer
    Input input;
    Limits limits;
    std::vector<std::string> arguments;  // the mode's ARGUMENT words (protocol.hpp), after the format
    std::string role = "decoder";        // what the reasons call the helper: "the decoder took longer than 5 seconds"
};

// Sees the helper's output (all of it so far) after each read that added to it, and may take a leading part of it
// away. Returns true when that part is on its way to the user: the helper then gets its whole wall time again.
using OutputWatcher = std::function<bool(std::string& out)>;

// Runs call.program on call.input (only a regular file) in a child process with its own resource limits
// (call.limits, no core dumps, no file written), the file as its standard input and no other inherited descriptor,
// and returns its standard output, less what watch took away, when it exits with status 0. The calling thread
// waits for it, at most call.limits.wall_time (counted again when watch says so); the child is killed when that
// runs out. Fails with a reason in English: the helper's own (the last line of its standard error, with the
// file's name where the helper wrote input_path), or what ended it (time, processor time, output size, a signal),
// or why it could not start.
[[nodiscard]] result<std::string> run_helper(const Call& call, const OutputWatcher& watch = {});

}  // namespace brevora::core::helper
