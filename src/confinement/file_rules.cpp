// Landlock, through its system calls: the C library has no wrappers, and the kernel headers of the build machine
// may be older than the kernel that runs the helper, so the interface's numbers are written out here.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "confinement/parts.hpp"

namespace brevora::confinement {
namespace {

constexpr std::uint64_t fs_read_file = 1ULL << 2;
constexpr std::uint64_t fs_read_dir = 1ULL << 3;
// Execute (bit 0) to making symbolic links (bit 12): everything the first version knows.
constexpr std::uint64_t fs_version_1 = (1ULL << 13) - 1;
constexpr std::uint64_t fs_refer = 1ULL << 13;      // version 2
constexpr std::uint64_t fs_truncate = 1ULL << 14;   // version 3
constexpr std::uint64_t fs_ioctl_dev = 1ULL << 15;  // version 5
constexpr std::uint64_t net_bind_tcp = 1ULL << 0;   // version 4
constexpr std::uint64_t net_connect_tcp = 1ULL << 1;
constexpr std::uint64_t scope_abstract_unix_socket = 1ULL << 0;  // version 6
constexpr std::uint64_t scope_signal = 1ULL << 1;

constexpr unsigned create_ruleset_version = 1U << 0;
constexpr int rule_path_beneath = 1;

struct ruleset_attr {
    std::uint64_t handled_access_fs;
    std::uint64_t handled_access_net;
    std::uint64_t scoped;
};

struct __attribute__((packed)) path_beneath_attr {
    std::uint64_t allowed_access;
    std::int32_t parent_fd;
};

// What every helper may read: the shared libraries that it or its libraries load at run time.
constexpr std::string_view system_libraries[] = {"/usr/lib", "/lib", "/lib64", "/etc/ld.so.cache"};

class descriptor {
public:
    explicit descriptor(int fd) noexcept : m_fd(fd) {}
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    ~descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    [[nodiscard]] int get() const noexcept { return m_fd; }

private:
    int m_fd;
};

// Allows reading beneath (or of) the file open as fd. False when the kernel refused the rule.
bool allow_reading(int ruleset, int fd, bool is_folder) {
    const path_beneath_attr rule{is_folder ? fs_read_file | fs_read_dir : fs_read_file, fd};
    return ::syscall(SYS_landlock_add_rule, ruleset, rule_path_beneath, &rule, 0) == 0;
}

// A missing path is no failure: the folders differ between systems, and what is not there cannot be read.
bool allow_reading_path(int ruleset, std::string_view path) {
    const std::string text(path);
    const descriptor opened(::open(text.c_str(), O_PATH | O_CLOEXEC));
    if (opened.get() < 0)
        return errno == ENOENT || errno == ENOTDIR;
    struct stat metadata {};
    if (::fstat(opened.get(), &metadata) != 0)
        return false;
    return allow_reading(ruleset, opened.get(), S_ISDIR(metadata.st_mode));
}

}  // namespace

int landlock_version() {
    const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, create_ruleset_version);
    return version > 0 ? static_cast<int>(version) : 0;
}

namespace detail {

bool restrict_file_access(const Profile& profile) {
    const int version = landlock_version();
    if (version == 0)
        return true;
    ruleset_attr handled{fs_version_1, 0, 0};
    std::size_t attr_size = sizeof(handled.handled_access_fs);
    if (version >= 2)
        handled.handled_access_fs |= fs_refer;
    if (version >= 3)
        handled.handled_access_fs |= fs_truncate;
    if (version >= 4) {
        handled.handled_access_net = net_bind_tcp | net_connect_tcp;
        attr_size = offsetof(ruleset_attr, scoped);
    }
    if (version >= 5)
        handled.handled_access_fs |= fs_ioctl_dev;
    if (version >= 6) {
        // No signal to, and no abstract socket of, any process outside the helper.
        handled.scoped = scope_abstract_unix_socket | scope_signal;
        attr_size = sizeof(handled);
    }
    const descriptor ruleset(static_cast<int>(::syscall(SYS_landlock_create_ruleset, &handled, attr_size, 0)));
    if (ruleset.get() < 0)
        return false;

    // The input, by its open descriptor: the rule holds for the file itself wherever it lies, so the libraries may
    // open it anew through /proc/self/fd/0 (or the path that leads there) and nothing beside it.
    struct stat input {};
    if (::fstat(STDIN_FILENO, &input) == 0 && S_ISREG(input.st_mode) &&
        !allow_reading(ruleset.get(), STDIN_FILENO, false)) {
        return false;
    }
    for (const std::string_view path : system_libraries) {
        if (!allow_reading_path(ruleset.get(), path))
            return false;
    }
    for (const std::string_view path : profile.readable) {
        if (!allow_reading_path(ruleset.get(), path))
            return false;
    }
    return ::syscall(SYS_landlock_restrict_self, ruleset.get(), 0) == 0;
}

}  // namespace detail
}  // namespace brevora::confinement
