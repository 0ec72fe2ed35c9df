#include "launch.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/own_programs.hpp"
#include "handoff/client.hpp"
#include "handoff/location.hpp"

namespace brevora {
namespace {

// The viewer as own_program_path finds it, or where the install put it when it is not there.
std::string viewer_path() {
    std::string viewer = core::own_program_path(viewer_name);
    if (viewer.empty() || access(viewer.c_str(), X_OK) != 0)
        return BREVORA_VIEWER_INSTALLED;
    return viewer;
}

}  // namespace

int launch(int argc, char** argv) {
    if (handoff::warm_start_enabled()) {
        if (auto outcome = handoff::hand_off(argc > 1 ? argv[1] : nullptr)) {
            if (outcome->status != EXIT_SUCCESS) {
                std::fprintf(stderr, "error while running Brevora: %s\n", outcome->message.c_str());
            }
            return outcome->status;
        }
    }
    // Same process, same arguments, environment and working folder: the viewer starts exactly as a cold start.
    std::string viewer = viewer_path();
    execv(viewer.c_str(), argv);
    std::fprintf(stderr, "error while running Brevora: cannot start %s: %s\n", viewer.c_str(), std::strerror(errno));
    return EXIT_FAILURE;
}

}  // namespace brevora
