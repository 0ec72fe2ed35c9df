#include "handoff/spawn.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "handoff/location.hpp"

namespace brevora::handoff {

void start_warm_instance() {
    // The launcher's startup id belonged to the window that just closed; the instance starts with none.
    constexpr std::string_view dropped[] = {"DESKTOP_STARTUP_ID=", "XDG_ACTIVATION_TOKEN=", "BREVORA_WARM_INSTANCE="};
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        bool keep = true;
        for (auto prefix : dropped) {
            keep = keep && !text.starts_with(prefix);
        }
        if (keep) {
            environment.push_back(*entry);
        }
    }
    std::string marker = std::string(instance_variable) + "=1";
    environment.push_back(marker.data());
    environment.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    if (posix_spawnattr_init(&attributes) != 0) {
        return;
    }
    if (posix_spawn_file_actions_init(&actions) != 0) {
        posix_spawnattr_destroy(&attributes);
        return;
    }
    // A session of its own: the terminal's hang-up and the caller's process group do not reach it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY,
                                         0);
    }
    char program_name[] = "brevora";
    char* const arguments[] = {program_name, nullptr};
    pid_t pid = 0;
    (void)posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
}

}  // namespace brevora::handoff
