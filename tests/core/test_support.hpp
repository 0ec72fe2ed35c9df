#pragma once
// Helpers shared by the core tests (header-only: the test build compiles only the *_test.cpp files): a temporary folder
// of exact fixtures, and running a check as an unprivileged user so that permission cases hold even when the tests run
// as root.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/preview/file_preview.hpp"
#include "core/result.hpp"

namespace brevora::test {

// A fresh folder under the system's temporary directory, removed with everything in it on destruction.
// Its mode is 0755 so that the unprivileged user of run_unprivileged can reach the files inside.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    [[nodiscard]] const std::string& path() const noexcept { return m_path; }
    // The folder's path joined with name; creates nothing.
    [[nodiscard]] std::string join(std::string_view name) const;
    // Writes bytes to the file name inside the folder (replacing it) with the given mode and returns its path.
    // Aborts the test run when the file cannot be written: a missing fixture would make every check meaningless.
    std::string write(std::string_view name, std::string_view bytes, mode_t mode = 0644) const;

private:
    std::string m_path;
};

// The user and group id that run_unprivileged switches to: "nobody" / "nogroup" on Debian.
inline constexpr uid_t unprivileged_uid = 65534;
inline constexpr gid_t unprivileged_gid = 65534;

// Runs body in a forked child and returns the text it returned. When the tests run as root, the child first
// drops every group and switches its real, effective and saved ids to unprivileged_gid and unprivileged_uid, so
// that file permissions apply to it; otherwise it runs as the current user. Fails with a description when the
// child cannot drop its privileges, or dies or exits without reporting. GoogleTest assertions inside body do not
// reach the parent: return what should be checked and assert on it in the parent.
[[nodiscard]] core::result<std::string> run_unprivileged(const std::function<std::string()>& body);

namespace detail {

[[noreturn]] inline void fail_fixture(const std::string& what) {
    std::fprintf(stderr, "test fixture: %s: %s\n", what.c_str(), std::strerror(errno));
    std::abort();
}

inline bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

// Child status byte before the payload: 'R' for the body's result, 'E' for a failure to drop privileges.
[[noreturn]] inline void report_and_exit(int fd, char status, std::string_view text) {
    const bool sent = detail::write_all(fd, std::string_view(&status, 1)) && detail::write_all(fd, text);
    // _exit: the child must not run the parent's atexit handlers, GoogleTest's or the sanitizers' leak check.
    ::_exit(sent ? 0 : 3);
}

}  // namespace detail

inline TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brevora-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        detail::fail_fixture("mkdtemp " + pattern);
    m_path = pattern;
    if (::chmod(m_path.c_str(), 0755) != 0)
        detail::fail_fixture("chmod " + m_path);
}

inline TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

inline std::string TempDir::join(std::string_view name) const {
    std::string joined = m_path;
    joined += '/';
    joined += name;
    return joined;
}

inline std::string TempDir::write(std::string_view name, std::string_view bytes, mode_t mode) const {
    const std::string file = join(name);
    ::unlink(file.c_str());
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        detail::fail_fixture("open " + file);
    const bool written = detail::write_all(fd, bytes);
    if (::close(fd) != 0 || !written)
        detail::fail_fixture("write " + file);
    // chmod after writing: mode 0000 would otherwise stop an unprivileged test run from filling the file.
    if (::chmod(file.c_str(), mode) != 0)
        detail::fail_fixture("chmod " + file);
    return file;
}

inline core::result<std::string> run_unprivileged(const std::function<std::string()>& body) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return core::error{std::string("pipe: ") + std::strerror(errno)};

    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        const int fork_error = errno;
        ::close(channel[0]);
        ::close(channel[1]);
        return core::error{std::string("fork: ") + std::strerror(fork_error)};
    }
    if (child == 0) {
        ::close(channel[0]);
        if (::geteuid() == 0) {
            // Groups first: once the user id is dropped the process may no longer change them.
            if (::setgroups(0, nullptr) != 0 ||
                ::setresgid(unprivileged_gid, unprivileged_gid, unprivileged_gid) != 0 ||
                ::setresuid(unprivileged_uid, unprivileged_uid, unprivileged_uid) != 0) {
                detail::report_and_exit(channel[1], 'E', std::string("dropping privileges: ") + std::strerror(errno));
            }
        }
        std::string text;
        try {
            text = body();
        } catch (const std::exception& thrown) {
            detail::report_and_exit(channel[1], 'E', std::string("exception in child: ") + thrown.what());
        } catch (...) {
            detail::report_and_exit(channel[1], 'E', "unknown exception in child");
        }
        detail::report_and_exit(channel[1], 'R', text);
    }

    ::close(channel[1]);
    std::string received;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);

    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return core::error{"child ended abnormally (wait status " + std::to_string(status) + ")"};
    }
    if (received.empty())
        return core::error{"child reported nothing"};
    if (received.front() != 'R')
        return core::error{received.substr(1)};
    return received.substr(1);
}

// Runs the test from another working directory and returns to the old one afterwards.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path) {
        char buffer[4096];
        m_previous = ::getcwd(buffer, sizeof buffer) != nullptr ? buffer : "/";
        if (::chdir(path.c_str()) != 0)
            ADD_FAILURE() << "chdir " << path;
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;
    ~WorkingDirectory() {
        if (::chdir(m_previous.c_str()) != 0)
            ADD_FAILURE() << "chdir back to " << m_previous;
    }

private:
    std::string m_previous;
};

// What a run of the inspect tool printed, and how it ended (-1 when it could not start or did not exit).
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string file_text(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[65536];
    for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    if (fd >= 0)
        ::close(fd);
    return text;
}

// Runs brevora-inspect with args, collecting its output in files inside dir.
inline ToolRun run_inspect(const TempDir& dir, std::vector<std::string> args) {
    const std::string out_path = dir.join(".stdout"), err_path = dir.join(".stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    args.insert(args.begin(), BREVORA_INSPECT_PATH);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    ToolRun run;
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = file_text(out_path);
    run.err = file_text(err_path);
    return run;
}

// A record's JSON answer read back into its fields, so that tests compare records rather than texts. A key that
// is missing or of the wrong type fails the test.
inline core::FilePreview parse_record(const std::string& json) {
    const nlohmann::json object = nlohmann::json::parse(json);
    EXPECT_EQ(object.size(), 7u) << json.substr(0, 200);
    return core::FilePreview{object.at("file_type").get<std::string>(),   object.at("content").get<std::string>(),
                             object.at("mime_type").get<std::string>(),   object.at("file_name").get<std::string>(),
                             object.at("file_size").get<std::uint64_t>(), object.at("language").get<std::string>(),
                             object.at("truncated").get<bool>()};
}

}  // namespace brevora::test
