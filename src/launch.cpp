#include "launch.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "handoff/client.hpp"
#include "handoff/location.hpp"

namespace brevora {
namespace {

// The viewer beside this program (the build tree), or where the install put it relative to this program.
std::string viewer_path() {
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) {
        return BREVORA_VIEWER_INSTALLED;
    }
    std::string folder(self, static_cast<std::size_t>(length));
    folder.erase(folder.rfind('/') + 1);
    for (std::string candidate : {folder + viewer_name, folder + BREVORA_VIEWER_FROM_BINDIR}) {
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return BREVORA_VIEWER_INSTALLED;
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
