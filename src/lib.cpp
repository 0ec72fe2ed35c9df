#include "lib.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "core/preview/startup.hpp"
#include "handoff/listener.hpp"
#include "handoff/location.hpp"
#include "handoff/spawn.hpp"
#include "shell/previewer_service.hpp"
#include "shell/warm_instance.hpp"

namespace brevora {
namespace {

// The warm instance's idle time: ten minutes, or what the environment sets for a test or a measurement; none for
// the instance that the session started at login.
unsigned linger_ms() {
    const char* instance = std::getenv(handoff::instance_variable);
    if (instance != nullptr && std::string_view(instance) == handoff::session_instance_value) {
        return handoff::no_idle_end;
    }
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

// The script engine sizes its heaps by the machine's memory: told of gigabytes, it lets the render worker's heap grow
// far before it collects, and the web process's peak grows with it; told of 1 GB, it collects sooner. A heap counts
// as small, and doubles before its next full collection, up to a share of that memory: a smaller share than the
// engine's own has a large file's heap grow by half instead of doubling. The web processes inherit the settings; a
// machine with less memory, and a setting that the environment already makes, stay as they are.
constexpr long long script_memory_bytes = 1'000'000'000;

void size_script_heaps() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page_size > 0 && static_cast<long long>(pages) * page_size > script_memory_bytes) {
        setenv("JSC_forceRAMSize", std::to_string(script_memory_bytes).c_str(), 0);
        setenv("JSC_smallHeapRAMFraction", "0.12", 0);
    }
}

}  // namespace

int run(int argc, const char* const* argv, const shell::ShellOptions& options) {
    // Before any web process starts.
    size_script_heaps();
    std::span<const char* const> args;
    if (argc > 1) {
        args = std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1));
    }
    // The hand-off to a warm instance happened before this (launch.hpp); from here on the start is cold, and
    // afterwards leaves the warm instance behind for the next preview.
    const bool warm = !options.automation && handoff::warm_start_enabled();
    const char* instance = std::getenv(handoff::instance_variable);
    // Started by the session bus for a file manager: the instance then runs whatever the warm start's switch says,
    // since the user asked for it by enabling the service.
    const bool activated = instance != nullptr && std::string_view(instance) == shell::activated_instance_marker;
    if (args.empty() && !options.automation && (activated || (warm && instance != nullptr))) {
        return shell::run_warm_instance(options, linger_ms(), activated);
    }

    // The record is built on a thread of its own while GTK and the web view start: the page asks for it only once
    // it has loaded, and its command waits for it on the command thread, never on the window's.
    auto ran = shell::run_application(core::begin_startup(args), options);
    if (!ran) {
        std::fprintf(stderr, "error while running Brevora: %s\n", ran.message().c_str());
        return EXIT_FAILURE;
    }
    // Started once the window has closed, so it takes nothing from this preview's start. The listener is claimed
    // here, before this process ends, so that a preview started the moment the window closed finds it and waits for
    // the instance; when another instance holds the display, none is started.
    if (warm) {
        if (auto address = handoff::instance_address(true)) {
            if (auto listener = handoff::Listener::claim(address.value()))
                handoff::start_warm_instance(listener.value());
        }
    }
    return EXIT_SUCCESS;
}

}  // namespace brevora
