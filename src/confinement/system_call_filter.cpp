// The allow-list: a call that is not on it fails with EPERM, whatever the helper's libraries try. A few calls are
// allowed only with arguments that keep them harmless; the filter sees only a call's number and its plain
// arguments, never what a pointer points to.

#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>

#include "confinement/parts.hpp"

namespace brevora::confinement {
namespace {

// Reading, memory, time, signals to itself and ending: what any helper does.
constexpr int base_calls[] = {
    SCMP_SYS(read),
    SCMP_SYS(pread64),
    SCMP_SYS(readv),
    SCMP_SYS(preadv),
    SCMP_SYS(write),
    SCMP_SYS(writev),
    SCMP_SYS(lseek),
    SCMP_SYS(close),
    SCMP_SYS(fstat),
    SCMP_SYS(newfstatat),
    SCMP_SYS(statx),
    SCMP_SYS(stat),
    SCMP_SYS(lstat),
    SCMP_SYS(access),
    SCMP_SYS(faccessat),
    SCMP_SYS(faccessat2),
    SCMP_SYS(readlink),
    SCMP_SYS(readlinkat),
    SCMP_SYS(getdents64),
    SCMP_SYS(getcwd),
    SCMP_SYS(fcntl),
    SCMP_SYS(dup),
    SCMP_SYS(dup3),
    SCMP_SYS(fadvise64),
    SCMP_SYS(brk),
    SCMP_SYS(mmap),
    SCMP_SYS(munmap),
    SCMP_SYS(mremap),
    SCMP_SYS(mprotect),
    SCMP_SYS(madvise),
    SCMP_SYS(futex),
    SCMP_SYS(rt_sigaction),
    SCMP_SYS(rt_sigprocmask),
    SCMP_SYS(rt_sigreturn),
    SCMP_SYS(sigaltstack),
    SCMP_SYS(getpid),
    SCMP_SYS(gettid),
    SCMP_SYS(getuid),
    SCMP_SYS(geteuid),
    SCMP_SYS(getgid),
    SCMP_SYS(getegid),
    SCMP_SYS(getrlimit),
    SCMP_SYS(getrusage),
    SCMP_SYS(sysinfo),
    SCMP_SYS(times),
    SCMP_SYS(uname),
    SCMP_SYS(getrandom),
    SCMP_SYS(clock_gettime),
    SCMP_SYS(clock_getres),
    SCMP_SYS(gettimeofday),
    SCMP_SYS(time),
    SCMP_SYS(nanosleep),
    SCMP_SYS(clock_nanosleep),
    SCMP_SYS(sched_yield),
    SCMP_SYS(sched_getaffinity),
    SCMP_SYS(getcpu),
    SCMP_SYS(set_robust_list),
    SCMP_SYS(rseq),
    SCMP_SYS(set_tid_address),
    SCMP_SYS(exit),
    SCMP_SYS(exit_group),
};

// Flags that would open a file for anything but reading, or create one.
constexpr scmp_datum_t writing_flags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC;

// Flags by which a clone would make a new namespace rather than a thread.
constexpr scmp_datum_t namespace_flags =
    CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET;

struct filter_handle {
    scmp_filter_ctx context;
    ~filter_handle() { seccomp_release(context); }
};

// A call that this architecture does not have (its number is negative: stat and open are x86-64's alone) needs no
// rule: nothing can make it.
bool allow(scmp_filter_ctx filter, int call) {
    return call < 0 || seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
}

bool allow_if(scmp_filter_ctx filter, int call, const scmp_arg_cmp& condition) {
    return call < 0 || seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 1, condition) == 0;
}

bool answer(scmp_filter_ctx filter, int call, int error_number) {
    return call < 0 || seccomp_rule_add(filter, SCMP_ACT_ERRNO(static_cast<unsigned>(error_number)), call, 0) == 0;
}

}  // namespace

namespace detail {

bool load_system_call_filter(const Profile& profile) {
    const filter_handle filter{seccomp_init(SCMP_ACT_ERRNO(EPERM))};
    if (filter.context == nullptr)
        return false;
    scmp_filter_ctx f = filter.context;
    const auto self = static_cast<scmp_datum_t>(::getpid());
    bool added = true;
    for (const int call : base_calls)
        added = added && allow(f, call);

    // Opening for reading only. openat2 hides its flags behind a pointer: answered as unknown, the C library and
    // the libraries fall back to openat.
    added = added && allow_if(f, SCMP_SYS(openat), SCMP_A2(SCMP_CMP_MASKED_EQ, writing_flags, 0)) &&
            allow_if(f, SCMP_SYS(open), SCMP_A1(SCMP_CMP_MASKED_EQ, writing_flags, 0)) &&
            answer(f, SCMP_SYS(openat2), ENOSYS);
    // Signals only to itself: abort() and raise() send theirs with tgkill.
    added = added && allow_if(f, SCMP_SYS(tgkill), SCMP_A0(SCMP_CMP_EQ, self)) &&
            allow_if(f, SCMP_SYS(kill), SCMP_A0(SCMP_CMP_EQ, self));
    // Its own limits may be read (prlimit64 on itself with no new limit), never set.
    added = added && seccomp_rule_add(f, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 2, SCMP_A0(SCMP_CMP_EQ, 0),
                                      SCMP_A2(SCMP_CMP_EQ, 0)) == 0;
    // isatty() asks this of the standard streams.
    added = added && allow_if(f, SCMP_SYS(ioctl), SCMP_A1(SCMP_CMP_EQ, TCGETS));
    // Threads name themselves.
    added = added && allow_if(f, SCMP_SYS(prctl), SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME)) &&
            allow_if(f, SCMP_SYS(prctl), SCMP_A0(SCMP_CMP_EQ, PR_GET_NAME));
    // clone3 passes its flags behind a pointer: answered as unknown, the C library starts threads with clone.
    added = added && answer(f, SCMP_SYS(clone3), ENOSYS);
    if (profile.threads) {
        // A thread shares the process's memory, descriptors and signal handlers (CLONE_THREAD implies them all);
        // no new process and no namespace.
        added = added &&
                allow_if(f, SCMP_SYS(clone), SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD | namespace_flags, CLONE_THREAD));
    }
    return added && seccomp_load(f) == 0;
}

}  // namespace detail
}  // namespace brevora::confinement
