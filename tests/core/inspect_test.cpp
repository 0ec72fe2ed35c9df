#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "test_support.hpp"

namespace {

struct run_result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[65536];
    for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    if (fd >= 0) ::close(fd);
    return text;
}

// Runs the inspect tool with args, its output and errors going to files in dir.
run_result run_inspect(const brevora::test::TempDir& dir, std::vector<std::string> args) {
    const std::string out_path = dir.join("stdout"), err_path = dir.join("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    args.insert(args.begin(), BREVORA_INSPECT_PATH);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    run_result result;
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return result;
    int status = 0;
    ::waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = slurp(out_path);
    result.err = slurp(err_path);
    return result;
}

TEST(InspectTool, PrintsTheRecordOfAPathAsJson) {
    brevora::test::TempDir dir;
    const std::string notes = dir.write("notes.md", "# Title\n\"quoted\"\n");
    const run_result run = run_inspect(dir, {notes});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, R"({"file_type":"markdown","content":"# Title\n\"quoted\"\n","mime_type":"text/markdown",)"
                       R"("file_name":"notes.md","file_size":17,"language":"markdown","truncated":false})" "\n");
}

}  // namespace
