#include <fcntl.h>
#include <seccomp.h>
#include <sys/prctl.h>

#include <cerrno>

#include "decoder/decoder.hpp"

namespace brevora::decoder {
namespace {

// System calls that a decoder never needs: they answer EPERM instead of running. Network access, starting
// programs (ImageMagick would start delegates such as Ghostscript) and changing the file system.
constexpr int denied_calls[] = {
    SCMP_SYS(socket),    SCMP_SYS(connect),
    SCMP_SYS(bind),      SCMP_SYS(listen),
    SCMP_SYS(accept),    SCMP_SYS(accept4),
    SCMP_SYS(sendto),    SCMP_SYS(sendmsg),
    SCMP_SYS(sendmmsg),  SCMP_SYS(execve),
    SCMP_SYS(execveat),  SCMP_SYS(ptrace),
    SCMP_SYS(creat),     SCMP_SYS(unlink),
    SCMP_SYS(unlinkat),  SCMP_SYS(rename),
    SCMP_SYS(renameat),  SCMP_SYS(renameat2),
    SCMP_SYS(mkdir),     SCMP_SYS(mkdirat),
    SCMP_SYS(rmdir),     SCMP_SYS(truncate),
    SCMP_SYS(link),      SCMP_SYS(linkat),
    SCMP_SYS(symlink),   SCMP_SYS(symlinkat),
    SCMP_SYS(chmod),     SCMP_SYS(fchmodat),
    SCMP_SYS(chown),     SCMP_SYS(fchownat),
    SCMP_SYS(mknod),     SCMP_SYS(mknodat),
    SCMP_SYS(utimensat), SCMP_SYS(setxattr),
    SCMP_SYS(lsetxattr), SCMP_SYS(removexattr),
    SCMP_SYS(mount),     SCMP_SYS(process_vm_writev),
};

// Flags that open a file for anything but reading.
constexpr scmp_datum_t writing_flags[] = {O_WRONLY, O_RDWR, O_CREAT, O_TRUNC, O_APPEND};

}  // namespace

bool confine_process() {
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (filter == nullptr)
        return false;
    bool added = true;
    for (const int call : denied_calls) {
        added = added && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 0) == 0;
    }
    // Opening stays allowed for reading: the loaders' plug-ins and configuration files are read at run time.
    for (const scmp_datum_t flag : writing_flags) {
        added = added && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(open), 1,
                                          SCMP_A1(SCMP_CMP_MASKED_EQ, flag, flag)) == 0;
        added = added && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(openat), 1,
                                          SCMP_A2(SCMP_CMP_MASKED_EQ, flag, flag)) == 0;
    }
    // openat2 hides its flags behind a pointer, which a filter cannot read; the C library falls back to openat.
    added = added && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(openat2), 0) == 0;
    const bool loaded = added && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return loaded;
}

}  // namespace brevora::decoder
