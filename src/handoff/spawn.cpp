#include "handoff/spawn.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "handoff/location.hpp"

namespace brevora::handoff {

namespace {

// listener, when given, goes to the instance on Listener's inherited descriptors.
bool spawn_instance(Listener* listener) {
    // The launcher's startup id belonged to the window that just closed; the instance starts with none.
    constexpr std::string_view dropped[] = {
        "DESKTOP_STARTUP_ID=", "XDG_ACTIVATION_TOKEN=", "BREVORA_WARM_INSTANCE=", "BREVORA_WARM_LISTENER="};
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
    std::string handed = std::string(listener_variable) + "=1";
    if (listener != nullptr)
        environment.push_back(handed.data());
    environment.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    if (posix_spawnattr_init(&attributes) != 0) {
        return false;
    }
    if (posix_spawn_file_actions_init(&actions) != 0) {
        posix_spawnattr_destroy(&attributes);
        return false;
    }
    // A session of its own: the terminal's hang-up and the caller's process group do not reach it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY,
                                         0);
    }
    // dup2 onto the inherited numbers leaves them open across the exec (the originals are close-on-exec).
    if (listener != nullptr) {
        posix_spawn_file_actions_adddup2(&actions, listener->lock_fd(), Listener::inherited_lock_fd);
        posix_spawn_file_actions_adddup2(&actions, listener->fd(), Listener::inherited_socket_fd);
    }
    char program_name[] = "brevora";
    char* const arguments[] = {program_name, nullptr};
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, arguments, environment.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return started;
}

}  // namespace

void start_warm_instance() {
    (void)spawn_instance(nullptr);
}

void start_warm_instance(Listener& listener) {
    if (spawn_instance(&listener))
        listener.hand_over();
}

}  // namespace brevora::handoff
