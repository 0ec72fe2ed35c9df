#pragma once
// The webview shell: builds the application (its one window on the stored page, with the command bridge) and runs
// the event loop until the window has closed.

#include <cstdint>
#include <memory>
#include <span>
#include <variant>

#include "core/preview/state.hpp"
#include "core/result.hpp"
#include "shell/page_table.hpp"

namespace brevora::shell {

// What a program hands the shell; the page and the icon live as long as the process.
struct ShellOptions {
    PageTable page;                             // what the web view serves under our scheme
    std::span<const std::uint8_t> window_icon;  // 32 by 32 RGBA pixels, row by row; empty: no icon of our own
    bool automation = false;                    // accept WebDriver automation (the test builds only)
};

// Opens the display, builds the window on options.page with the bridge to the commands on state, and runs the event
// loop until the window has closed. Returns nothing on a normal end, or the description of why the application could
// not be built or run (no display, a web process that ended abnormally). Call once per process.
[[nodiscard]] core::result<std::monostate> run_application(std::shared_ptr<const core::PreviewState> state,
                                                           const ShellOptions& options);

}  // namespace brevora::shell
