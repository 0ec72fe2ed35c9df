#include "lib.hpp"

#include <cstdio>
#include <cstdlib>
#include <span>

#include "core/preview/startup.hpp"
#include "handoff/location.hpp"
#include "handoff/spawn.hpp"
#include "shell/warm_instance.hpp"

namespace brevora {
namespace {

// The warm instance's idle time: ten minutes, or what the environment sets for a test or a measurement.
unsigned linger_ms() {
    const char* text = std::getenv(handoff::linger_variable);
    if (text == nullptr || text[0] == '\0') {
        return handoff::default_linger_ms;
    }
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    if (*end != '\0' || value > handoff::default_linger_ms) {
        return handoff::default_linger_ms;
    }
    return static_cast<unsigned>(value);
}

}  // namespace

int run(int argc, const char* const* argv, const shell::ShellOptions& options) {
    std::span<const char* const> args;
    if (argc > 1) {
        args = std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1));
    }
    // The hand-off to a warm instance happened before this (launch.hpp); from here on the start is cold, and
    // afterwards leaves the warm instance behind for the next preview.
    const bool warm = !options.automation && handoff::warm_start_enabled();
    if (warm && args.empty() && std::getenv(handoff::instance_variable) != nullptr) {
        return shell::run_warm_instance(options, linger_ms());
    }

    // The record is built on a thread of its own while GTK and the web view start: the page asks for it only once
    // it has loaded, and its command waits for it on the command thread, never on the window's.
    auto states = core::begin_startup(args);

    auto ran = shell::run_application(*states, options);
    if (!ran) {
        std::fprintf(stderr, "error while running Brevora: %s\n", ran.message().c_str());
        return EXIT_FAILURE;
    }
    // Started once the window has closed, so it takes nothing from this preview's start.
    if (warm) {
        handoff::start_warm_instance();
    }
    return EXIT_SUCCESS;
}

}  // namespace brevora
