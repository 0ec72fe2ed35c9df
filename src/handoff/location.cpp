/*
 * Turns the environment into the file paths at which both sides of the warm start meet. The
 * display variables are escaped into one key, which names a socket and a lock inside a private
 * folder below the runtime folder. Since the two sides compute the paths separately, a change to
 * the key's format or to the folder keeps old and new processes from finding each other. The
 * folder is checked on each call, whether or not it was just made.
 */
#include "handoff/location.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace brevora::handoff {
namespace {

// Letters, digits, '.', '_' and '-' stay; every other byte becomes %XX, so no value can add a folder or collide.
void append_escaped(std::string& out, std::string_view value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    // Unsigned, because a byte above 127 in a signed char would be negative and give a wrong index
    // into digits.
    for (unsigned char byte : value) {
        bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                     byte == '.' || byte == '_' || byte == '-';
        if (plain) {
            out.push_back(static_cast<char>(byte));
        } else {
            // A colon, 0x3A, becomes "%3A". The percent sign is itself escaped, to "%25", so an
            // escape cannot be confused with literal text.
            out.push_back('%');
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 0x0f]);
        }
    }
}

std::string_view or_empty(const char* value) {
    return value == nullptr ? std::string_view() : std::string_view(value);
}

}  // namespace

std::string display_key(const char* wayland_display, const char* x_display, const char* gdk_backend) {
    if (or_empty(wayland_display).empty() && or_empty(x_display).empty()) {
        return {};
    }
    // A plus sign inside a value is escaped, so "+x" and "+b" can only be separators. With
    // "wayland-0", ":0" and no backend the key is "wwayland-0+x%3A0+b".
    std::string key = "w";
    append_escaped(key, or_empty(wayland_display));
    key += "+x";
    append_escaped(key, or_empty(x_display));
    key += "+b";
    append_escaped(key, or_empty(gdk_backend));
    return key;
}

core::result<InstanceAddress> instance_address(bool create) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative path would depend on the working folder, and two processes could then look in
    // different places.
    if (runtime == nullptr || runtime[0] != '/') {
        return core::error{"no runtime folder"};
    }
    std::string display =
        display_key(std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"), std::getenv("GDK_BACKEND"));
    if (display.empty()) {
        return core::error{"no display"};
    }

    std::string folder = std::string(runtime) + "/brevora";
    // An existing entry is no failure here, as the checks below decide whether it can be used.
    if (create && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return core::error{std::string("cannot make ") + folder + ": " + std::strerror(errno)};
    }
    // lstat: a symbolic link planted in the runtime folder is not followed.
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) {
        return core::error{std::string("cannot see ") + folder + ": " + std::strerror(errno)};
    }
    // The mask 077 covers the group's and others' bits: mode 0700 passes, 0750 leaves 050 and is
    // refused.
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
        return core::error{folder + " is not a private folder of this user"};
    }

    InstanceAddress address{display, folder + "/" + display + ".socket", folder + "/" + display + ".lock"};
    // Equal length is refused too, because the terminating NUL needs a byte: with Linux's 108-byte
    // sun_path the longest path is 107. The callers copy the path without checking again.
    if (address.socket_path.size() >= sizeof(sockaddr_un{}.sun_path)) {
        return core::error{"the socket's path is too long"};
    }
    return address;
}

// The value itself does not matter, so even "0" turns the warm start off.
bool warm_start_enabled() {
    const char* off = std::getenv(no_warm_variable);
    return off == nullptr || off[0] == '\0';
}

}  // namespace brevora::handoff
