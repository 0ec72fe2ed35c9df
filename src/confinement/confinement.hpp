#pragma once
// A helper program's confinement: what it may do once it has started, set up by the helper itself first thing in
// main, before it opens or parses anything. Every helper links this library (brevora_confinement) and names the
// little its own libraries need beyond the common base in a Profile.
//
// After confine() the helper
// - holds no descriptor but its input (0), its answer (1) and its reason (2);
// - cannot gain privileges (no_new_privs), so nothing it could start would run with more rights;
// - may make only the system calls on an allow-list (seccomp); every other call fails with EPERM. Refused among
//   them: io_uring, sockets, exec, fork and new namespaces, ptrace and other processes' memory and descriptors,
//   bpf, userfaultfd, perf events, keys, and opening a file for writing or creating one;
// - may open, where the kernel offers Landlock, only its input, the system's libraries and the files and folders
//   of its Profile, all for reading only; without Landlock it may open for reading whatever its user may read.

#include <span>
#include <string_view>

namespace brevora::confinement {

// What a helper needs beyond the base. The base lets every helper read its input, load the system's shared
// libraries (/usr/lib, /lib, the loader's cache) and make the calls of a single-threaded program that reads,
// allocates memory and writes its answer.
struct Profile {
    bool threads = false;                        // its libraries start threads of their own
    std::span<const std::string_view> readable;  // further folders (with everything below) and files it reads
};

// Confines the calling process as described above, with profile's additions. Returns false when any part that the
// kernel offers could not be put in place (the helper must then stop); Landlock's absence is no failure.
[[nodiscard]] bool confine(const Profile& profile);

// The Landlock interface version the kernel offers: 0 where it has none (or it is switched off), so that file
// access is then limited to reading only by the system-call filter.
[[nodiscard]] int landlock_version();

}  // namespace brevora::confinement

namespace brevora::decoder {

// Confines a helper that needs nothing beyond the base (no threads, no data files). Returns false when the
// confinement could not be put in place.
[[nodiscard]] bool confine_process();
// Confines a helper with the additions of profile.
[[nodiscard]] bool confine_process(const confinement::Profile& profile);

}  // namespace brevora::decoder
