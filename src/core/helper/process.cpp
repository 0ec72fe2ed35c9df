#include "core/helper/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/file_reader.hpp"
#include "core/text/utf8_decode.hpp"
#include "core/unique_fd.hpp"

namespace brevora::core::helper {
namespace {

// Bytes of the helper's standard error that are kept for its reason.
constexpr std::size_t reason_limit_bytes = 4096;
// The helper's reason is shown on the page; it is cut to this many bytes.
constexpr std::size_t reason_shown_bytes = 300;
// Descriptors a helper may hold open at once: its file, its output, and what its libraries open.
constexpr rlim_t descriptor_limit = 32;

// The child's exit statuses when it never became the helper.
constexpr int status_not_confined = 126;
constexpr int status_not_started = 127;

struct pipe_pair {
    unique_fd read_end;
    unique_fd write_end;
};

result<bool> open_pipe(pipe_pair& pair) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return error{os_error_text(errno)};
    pair.read_end.reset(ends[0]);
    pair.write_end.reset(ends[1]);
    return true;
}

// Closes every descriptor from 3 on. Kernels before 5.9 have no close_range: the child then closes each number up to
// its limit, and gives up (false) when that limit is too high to walk.
bool close_inherited_descriptors() {
    if (::close_range(3, ~0U, 0) == 0)
        return true;
    constexpr rlim_t walkable = 1U << 16;
    rlimit open_files{};
    if (::getrlimit(RLIMIT_NOFILE, &open_files) != 0 || open_files.rlim_cur > walkable)
        return false;
    for (rlim_t fd = 3; fd < open_files.rlim_cur; ++fd)
        ::close(static_cast<int>(fd));
    return true;
}

// The child between fork and exec: only async-signal-safe calls, since the viewer may have other threads. It starts
// with every signal blocked (run_helper) and the viewer's handlers, which must never run in it: they go back to the
// default before anything is unblocked, and the helper starts with no signal ignored or blocked.
[[noreturn]] void become_helper(const char* program, char* const* argv, char* const* envp, int input_fd, int out_fd,
                                int err_fd, const Limits& limits) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int signal_number = 1; signal_number < NSIG; ++signal_number)
        ::sigaction(signal_number, &default_action, nullptr);
    if (::dup2(input_fd, input_descriptor) < 0 || ::dup2(out_fd, STDOUT_FILENO) < 0 ||
        ::dup2(err_fd, STDERR_FILENO) < 0) {
        ::_exit(status_not_confined);
    }
    // dup2 onto itself keeps close-on-exec: the file must survive the exec whatever number it had.
    if (input_fd == input_descriptor && ::fcntl(input_descriptor, F_SETFD, 0) != 0)
        ::_exit(status_not_confined);
    if (!close_inherited_descriptors())
        ::_exit(status_not_confined);
    const rlimit address_space{limits.address_space_bytes, limits.address_space_bytes};
    const rlimit cpu{limits.cpu_seconds, limits.cpu_seconds + 1};
    const rlimit nothing{0, 0};
    const rlimit descriptors{descriptor_limit, descriptor_limit};
    if (::setrlimit(RLIMIT_AS, &address_space) != 0 || ::setrlimit(RLIMIT_CPU, &cpu) != 0 ||
        ::setrlimit(RLIMIT_FSIZE, &nothing) != 0 || ::setrlimit(RLIMIT_CORE, &nothing) != 0 ||
        ::setrlimit(RLIMIT_NOFILE, &descriptors) != 0) {
        ::_exit(status_not_confined);
    }
    const rlimit data{limits.data_bytes, limits.data_bytes};
    if (limits.data_bytes != 0 && ::setrlimit(RLIMIT_DATA, &data) != 0)
        ::_exit(status_not_confined);
    // The helper never outlives the thread that waits for it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    sigset_t none;
    sigemptyset(&none);
    if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0)
        ::_exit(status_not_confined);
    ::execve(program, argv, envp);
    ::_exit(status_not_started);
}

// Reads both pipes until the child closes them, the deadline passes or the output grows too large.
enum class collect_end { Closed, TimedOut, TooLarge, Failed, Cancelled };

// How often the wait for a helper's output looks at its cancellation.
constexpr std::chrono::milliseconds cancellation_check{50};

// on_output sees out after each read that added to it, and may move the deadline.
collect_end collect(int out_fd, int err_fd, std::string& out, std::string& err, std::uint64_t out_limit,
                    const std::chrono::steady_clock::time_point& deadline,
                    const std::function<void(std::string&)>& on_output, const std::atomic<bool>* cancelled) {
    std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
    std::vector<char> block(std::size_t{256} * 1024);
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return collect_end::TimedOut;
        if (cancelled != nullptr && cancelled->load())
            return collect_end::Cancelled;
        const auto wait = cancelled != nullptr ? std::min(left, cancellation_check) : left;
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()) + 1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return collect_end::Failed;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t got = ::read(fds[i].fd, block.data(), block.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                fds[i].fd = -1;
                continue;
            }
            std::string& sink = i == 0 ? out : err;
            if (i == 1 && sink.size() >= reason_limit_bytes)
                continue;
            sink.append(block.data(), static_cast<std::size_t>(got));
            if (i == 0 && sink.size() > out_limit)
                return collect_end::TooLarge;
            if (i == 0)
                on_output(sink);
        }
    }
    return collect_end::Closed;
}

// Waits until child has ended (without reaping it) or the deadline has passed; true when it has ended.
bool wait_until(pid_t child, std::chrono::steady_clock::time_point deadline) {
    const unique_fd process(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
    // Without process descriptors (kernels before 5.3) the caller waits without a deadline.
    if (!process)
        return true;
    pollfd ended{process.get(), POLLIN, 0};
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        const int ready = ::poll(&ended, 1, static_cast<int>(left.count()) + 1);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// The last line the helper wrote to its standard error, as UTF-8 text of bounded length. The helper knows its file
// only as input_path, which its libraries put into their messages: the user knows it as file_name.
std::string last_line(std::string_view err, std::string_view file_name) {
    while (!err.empty() && (err.back() == '\n' || err.back() == '\r' || err.back() == ' '))
        err.remove_suffix(1);
    if (const auto start = err.rfind('\n'); start != std::string_view::npos)
        err.remove_prefix(start + 1);
    const std::string_view helpers_name = input_path;
    std::string line;
    for (auto at = err.find(helpers_name); at != std::string_view::npos; at = err.find(helpers_name)) {
        line.append(err.substr(0, at)).append(file_name);
        err.remove_prefix(at + helpers_name.size());
    }
    line.append(err);
    if (line.size() > reason_shown_bytes)
        line.resize(reason_shown_bytes);
    return decode_utf8_lossy(line);
}

std::string seconds_text(std::chrono::milliseconds time) {
    const auto whole = time.count() / 1000;
    const auto tenths = time.count() % 1000 / 100;
    return std::to_string(whole) + (tenths != 0 ? "." + std::to_string(tenths) : "") + " seconds";
}

// What the helper's end means to the user.
std::string ending_reason(int status, const std::string& err, const Call& call) {
    const Limits& limits = call.limits;
    if (WIFSIGNALED(status)) {
        const int signal_number = WTERMSIG(status);
        if (signal_number == SIGXCPU) {
            return "the " + call.role + " used more than " + std::to_string(limits.cpu_seconds) +
                   " seconds of processor time";
        }
        const char* description = ::sigdescr_np(signal_number);
        return "the " + call.role + " crashed (signal " + std::to_string(signal_number) + ", " +
               (description != nullptr ? description : "unknown") + ")";
    }
    const int code = WEXITSTATUS(status);
    if (code == status_not_started)
        return "the " + call.role + " could not be started";
    if (code == status_not_confined)
        return "the " + call.role + " could not be confined";
    std::string reason = last_line(err, call.input.name);
    if (reason.empty())
        return "the " + call.role + " failed (exit status " + std::to_string(code) + ")";
    return reason;
}

}  // namespace

result<std::string> run_helper(const Call& call, const OutputWatcher& watch) {
    const std::string& program = call.program;
    if (program.empty() || ::access(program.c_str(), X_OK) != 0) {
        const std::string named = call.role == "decoder" ? "image decoder" : call.role;
        return error{"the " + named + " is not installed (" + program + ": " +
                     os_error_text(program.empty() ? ENOENT : errno) + ")"};
    }
    // Only regular files go to a helper: a FIFO or a device would hold it until its time runs out.
    struct stat metadata {};
    if (::fstat(call.input.descriptor, &metadata) != 0)
        return error{os_error_text(errno)};
    if (!S_ISREG(metadata.st_mode))
        return error{"not a regular file"};

    pipe_pair out_pipe;
    pipe_pair err_pipe;
    if (auto opened = open_pipe(out_pipe); !opened)
        return error{"cannot start the " + call.role + ": " + opened.message()};
    if (auto opened = open_pipe(err_pipe); !opened)
        return error{"cannot start the " + call.role + ": " + opened.message()};

    // Everything the child needs is made before the fork: it may not allocate.
    std::string program_path = program;
    std::string mode(mode_word(call.mode));
    std::string format = call.format;
    std::string first_screen(first_screen_flag);
    std::vector<std::string> arguments = call.arguments;
    std::vector<char*> argv{program_path.data(), mode.data(), format.data()};
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    if (call.first_screen)
        argv.push_back(first_screen.data());
    argv.push_back(nullptr);
    // A fixed environment: English messages, few threads and memory arenas inside the address-space limit.
    std::array<std::string, 5> environment{"LC_ALL=C", "VIPS_CONCURRENCY=2", "OMP_NUM_THREADS=2", "MALLOC_ARENA_MAX=2",
                                           "VIPS_WARNING=0"};
    std::array<char*, environment.size() + 1> envp{};
    for (std::size_t i = 0; i < environment.size(); ++i)
        envp[i] = environment[i].data();

    const Limits& limits = call.limits;
    const auto started = std::chrono::steady_clock::now();
    auto deadline = started + limits.wall_time;
    // vfork: the child shares this process's memory until it runs the helper, instead of a copy of the page tables of a
    // web view's hundreds of megabytes; until then it only makes system calls (become_helper).
    // Every signal stays blocked until the child has put the viewer's handlers aside: a handler run in the vfork
    // child would run on this thread's stack and memory.
    sigset_t all_signals;
    sigset_t viewers_mask;
    sigfillset(&all_signals);
    ::pthread_sigmask(SIG_SETMASK, &all_signals, &viewers_mask);
    const pid_t child = ::vfork();
    if (child == 0) {
        become_helper(program.c_str(), argv.data(), envp.data(), call.input.descriptor, out_pipe.write_end.get(),
                      err_pipe.write_end.get(), limits);
    }
    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &viewers_mask, nullptr);
    if (child < 0)
        return error{"cannot start the " + call.role + ": " + os_error_text(fork_error)};
    out_pipe.write_end.reset();
    err_pipe.write_end.reset();

    std::string out;
    std::string err;
    const auto on_output = [&](std::string& output) {
        // What the user now sees ends the wait for the first limit: ending the helper then would put an error in
        // its place while the rest is on its way. It gets the time limit again for the rest; the processor-time
        // limit still ends one that spins.
        if (watch && watch(output))
            deadline = std::chrono::steady_clock::now() + limits.wall_time;
    };
    const collect_end end = collect(out_pipe.read_end.get(), err_pipe.read_end.get(), out, err, limits.output_bytes,
                                    deadline, on_output, call.input.cancelled);
    // A helper that closed its output may still be running: it gets what is left of its time, then it is killed.
    const bool ended = end == collect_end::Closed && wait_until(child, deadline);
    if (!ended)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const std::string too_long =
        "the " + call.role + " took longer than " +
        seconds_text(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - started));
    if (end == collect_end::Closed && !ended)
        return error{too_long};

    switch (end) {
    case collect_end::TimedOut:
        return error{too_long};
    case collect_end::TooLarge:
        return error{"the " + call.role + "'s answer is larger than " + std::to_string(limits.output_bytes >> 20) +
                     " MiB"};
    case collect_end::Failed:
        return error{"cannot read the " + call.role + "'s answer: " + os_error_text(errno)};
    case collect_end::Cancelled:
        return error{"the " + call.role + " was stopped: no one waits for its answer"};
    case collect_end::Closed:
        break;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return error{ending_reason(status, err, call)};
    return out;
}

}  // namespace brevora::core::helper
