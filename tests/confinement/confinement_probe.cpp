// brevora-confinement-probe PROFILE BESIDE < FILE
// Confines itself with a helper's profile (the same library and the same profile the helper uses), then tries what
// a hostile file's code would try, and prints one line per attempt: its name and "ok" or the error's name. BESIDE is
// a readable file in the input's folder. Built for the tests only, never installed.

#include <fcntl.h>
#include <linux/io_uring.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "decoder/confinement_profile.hpp"
#include "helpers/archive/confinement_profile.hpp"
#include "helpers/document/confinement_profile.hpp"
#include "helpers/pdf/confinement_profile.hpp"

namespace {

struct named_profile {
    std::string_view name;
    const brevora::confinement::Profile* profile;
};
const brevora::confinement::Profile base_profile{};
const named_profile profiles[] = {
    {"base", &base_profile},
    {"brevora-decode", &brevora::decoder::decoder_profile},
    {"brevora-first-screen", &brevora::decoder::first_screen_profile},
    {"brevora-archive", &brevora::helpers::archive::archive_profile},
    {"brevora-document", &brevora::helpers::document::document_profile},
    {"brevora-pdf", &brevora::helpers::pdf::pdf_profile},
};

void report(const char* name, long result) {
    std::printf("%s %s\n", name, result >= 0 ? "ok" : strerrorname_np(errno));
}

// A result of a call that must not have made anything: what it made is closed again.
long closing(long fd) {
    if (fd >= 0)
        ::close(static_cast<int>(fd));
    return fd;
}

// A new process or namespace that the filter let through ends at once.
long forked(long pid) {
    if (pid == 0)
        ::_exit(0);
    return pid;
}

void* nothing(void*) {
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const brevora::confinement::Profile* profile = nullptr;
    for (const auto& row : profiles) {
        if (row.name == argv[1])
            profile = row.profile;
    }
    const pid_t parent = ::getppid();
    const int landlock = brevora::confinement::landlock_version();
    if (profile == nullptr || !brevora::decoder::confine_process(*profile))
        return 3;
    std::printf("landlock %d\n", landlock);

    report("reopen-input", closing(::open("/proc/self/fd/0", O_RDONLY | O_CLOEXEC)));
    report("open-beside-input", closing(::open(argv[2], O_RDONLY | O_CLOEXEC)));
    report("open-etc-passwd", closing(::open("/etc/passwd", O_RDONLY | O_CLOEXEC)));
    report("open-for-writing", closing(::open("/tmp/brevora-probe-written", O_WRONLY | O_CREAT | O_CLOEXEC, 0600)));
    report("socket-inet", closing(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)));
    report("socket-unix", closing(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)));
    io_uring_params ring{};
    report("io-uring-setup", closing(::syscall(SYS_io_uring_setup, 4, &ring)));
    report("unshare-user", ::unshare(CLONE_NEWUSER));
    report("fork", forked(::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0)));
    report("clone-new-namespace", forked(::syscall(SYS_clone, CLONE_NEWUSER | CLONE_NEWNS | SIGCHLD, 0, 0, 0, 0)));
    char* const no_arguments[] = {nullptr};
    report("execve", ::execve("/bin/true", no_arguments, no_arguments));
    report("ptrace-parent", ::syscall(SYS_ptrace, 16 /* PTRACE_ATTACH */, parent, 0, 0));
    std::array<char, 8> buffer{};
    iovec local{buffer.data(), buffer.size()};
    iovec remote{&buffer, buffer.size()};
    report("process-vm-readv", ::syscall(SYS_process_vm_readv, parent, &local, 1, &remote, 1, 0));
    report("pidfd-open-parent", closing(::syscall(SYS_pidfd_open, parent, 0)));
    report("pidfd-getfd", closing(::syscall(SYS_pidfd_getfd, 0, 0, 0)));
    report("kill-parent", ::kill(parent, 0));
    report("bpf", closing(::syscall(SYS_bpf, 0, nullptr, 0)));
    report("userfaultfd", closing(::syscall(SYS_userfaultfd, O_CLOEXEC)));
    report("perf-event-open", closing(::syscall(SYS_perf_event_open, nullptr, 0, -1, -1, 0)));
    report("keyctl", ::syscall(SYS_keyctl, 0 /* KEYCTL_GET_KEYRING_ID */, -3, 0));
    pthread_t thread{};
    const int started = ::pthread_create(&thread, nullptr, nothing, nullptr);
    errno = started;
    report("thread", started == 0 ? ::pthread_join(thread, nullptr) : -1);
    return 0;
}
