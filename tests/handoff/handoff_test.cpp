#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "handoff/client.hpp"
#include "handoff/listener.hpp"
#include "handoff/location.hpp"

namespace brevora::handoff {
namespace {

namespace fs = std::filesystem;

// A private runtime folder and display for one test, restored afterwards.
class HandoffTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/brevora-handoff-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        for (const char* name : {"XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND"}) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("XDG_RUNTIME_DIR", m_root.c_str(), 1);
        setenv("DISPLAY", ":97", 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("GDK_BACKEND");
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved) {
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
        fs::remove_all(m_root);
    }

    InstanceAddress address() {
        auto found = instance_address(true);
        EXPECT_TRUE(found.ok()) << (found.ok() ? "" : found.message());
        return found.ok() ? found.value() : InstanceAddress{};
    }

    std::string m_root;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(DisplayKey, EachDisplayGetsItsOwnFileName) {
    static const struct {
        const char* wayland;
        const char* x;
        const char* backend;
        const char* key;
    } cases[] = {
        {nullptr, ":0", nullptr, "w+x%3A0+b"},
        {"wayland-0", ":0", nullptr, "wwayland-0+x%3A0+b"},
        {"", ":0", "x11", "w+x%3A0+bx11"},
        {nullptr, "../../x:1", nullptr, "w+x..%2F..%2Fx%3A1+b"},
        {nullptr, "host+x:0", nullptr, "w+xhost%2Bx%3A0+b"},
        {nullptr, nullptr, "x11", ""},
        {"", "", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(display_key(c.wayland, c.x, c.backend), c.key);
    }
}

TEST_F(HandoffTest, TheRuntimeFolderMustBePrivate) {
    const std::string folder = m_root + "/brevora";
    InstanceAddress made = address();
    EXPECT_EQ(made.socket_path, folder + "/w+x%3A97+b.socket");
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    chmod(folder.c_str(), 0755);
    EXPECT_FALSE(instance_address(true).ok()) << "a folder others may enter";
    fs::remove_all(folder);
    fs::create_directory(m_root + "/elsewhere");
    fs::create_directory_symlink(m_root + "/elsewhere", folder);
    EXPECT_FALSE(instance_address(true).ok()) << "a symbolic link in its place";

    setenv("XDG_RUNTIME_DIR", "relative", 1);
    EXPECT_FALSE(instance_address(true).ok());
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(instance_address(true).ok());
}

TEST_F(HandoffTest, OnlyOneInstanceHoldsADisplayAndItsSocketGoesWithIt) {
    const InstanceAddress where = address();
    // A socket file left behind by a killed instance does not stop the next one.
    { std::ofstream(where.socket_path) << "stale"; }
    {
        auto first = Listener::claim(where);
        ASSERT_TRUE(first.ok()) << first.message();
        EXPECT_FALSE(Listener::claim(where).ok());
        EXPECT_TRUE(fs::exists(where.socket_path));
    }
    EXPECT_FALSE(fs::exists(where.socket_path));
    EXPECT_TRUE(Listener::claim(where).ok());
}

// The instance's side of one hand-off, done by hand: accept, read, accept the request, await the go-ahead, answer.
struct Served {
    core::HandoffRequest request;
    ino_t folder_inode = 0;
    pid_t pid = 0;
};

Served serve(const Listener& listener, std::string_view outcome) {
    pollfd waiting{listener.fd(), POLLIN, 0};
    EXPECT_EQ(poll(&waiting, 1, 5000), 1);
    auto caller = accept_caller(listener.fd());
    EXPECT_TRUE(caller.has_value());
    if (!caller)
        return {};
    RequestReader reader;
    RequestReader::Progress progress = RequestReader::Progress::more;
    while (progress == RequestReader::Progress::more) {
        pollfd readable{caller->socket.get(), POLLIN, 0};
        poll(&readable, 1, 5000);
        progress = reader.read_from(caller->socket.get());
    }
    EXPECT_EQ(progress, RequestReader::Progress::complete);
    Served served;
    served.pid = caller->pid;
    auto request = reader.request();
    EXPECT_TRUE(request.ok());
    if (request.ok())
        served.request = request.value();
    unique_fd folder = reader.take_folder();
    struct stat info {};
    if (fstat(folder.get(), &info) == 0)
        served.folder_inode = info.st_ino;

    EXPECT_EQ(send(caller->socket.get(), &core::handoff_accepted, 1, MSG_NOSIGNAL), 1);
    pollfd go{caller->socket.get(), POLLIN, 0};
    poll(&go, 1, 5000);
    char reply = 0;
    EXPECT_EQ(recv(caller->socket.get(), &reply, 1, 0), 1);
    EXPECT_EQ(reply, core::handoff_go);
    EXPECT_EQ(send(caller->socket.get(), outcome.data(), outcome.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(outcome.size()));
    return served;
}

TEST_F(HandoffTest, ACallerHandsItsArgumentFolderAndStartupIdOverAndEndsWithTheOutcome) {
    auto listener = Listener::claim(address());
    ASSERT_TRUE(listener.ok());
    setenv("DESKTOP_STARTUP_ID", "launcher-7_TIME42", 1);
    auto outcome = std::async(std::launch::async, [] { return hand_off("notes\xff.md"); });
    Served served = serve(listener.value(), core::encode_handoff_outcome({1, "the page's web process crashed"}));
    unsetenv("DESKTOP_STARTUP_ID");

    auto ended = outcome.get();
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->status, 1);
    EXPECT_EQ(ended->message, "the page's web process crashed");
    EXPECT_EQ(served.request.argument, std::optional<std::string>("notes\xff.md"));
    EXPECT_EQ(served.request.display, "w+x%3A97+b");
    EXPECT_EQ(served.request.startup_id, "launcher-7_TIME42");
    EXPECT_EQ(served.pid, getpid());
    struct stat here {};
    ASSERT_EQ(stat(".", &here), 0);
    EXPECT_EQ(served.folder_inode, here.st_ino);
}

TEST_F(HandoffTest, WithoutAnInstanceThatAnswersTheCallerStartsCold) {
    EXPECT_FALSE(hand_off("notes.md").has_value()) << "no socket";

    const InstanceAddress where = address();
    { std::ofstream(where.socket_path) << "stale"; }
    EXPECT_FALSE(hand_off("notes.md").has_value()) << "a stale file, no listener";

    fs::remove(where.socket_path);
    auto silent = Listener::claim(where);
    ASSERT_TRUE(silent.ok());
    EXPECT_FALSE(hand_off("notes.md").has_value()) << "a listener that never accepts";
}

TEST_F(HandoffTest, AnInstanceThatEndsAfterTheGoAheadGivesAFailureStatus) {
    auto listener = Listener::claim(address());
    ASSERT_TRUE(listener.ok());
    auto outcome = std::async(std::launch::async, [] { return hand_off(nullptr); });
    Served served = serve(listener.value(), "");
    EXPECT_FALSE(served.request.argument.has_value());
    auto ended = outcome.get();
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->status, 1);
    EXPECT_FALSE(ended->message.empty());
}

// What a hostile or broken caller sends reaches the reader through a socket pair.
RequestReader::Progress read_all(const std::string& bytes, int fds_to_send) {
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    unique_fd ours(pair[0]);
    unique_fd theirs(pair[1]);
    msghdr message{};
    iovec chunk{const_cast<char*>(bytes.data()), bytes.size()};
    message.msg_iov = &chunk;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 2)] = {};
    int fds[2] = {open(".", O_PATH | O_DIRECTORY | O_CLOEXEC), open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)};
    if (fds_to_send > 0) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(sizeof(int) * static_cast<std::size_t>(fds_to_send));
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * static_cast<std::size_t>(fds_to_send));
        std::memcpy(CMSG_DATA(header), fds, sizeof(int) * static_cast<std::size_t>(fds_to_send));
    }
    EXPECT_GT(sendmsg(theirs.get(), &message, MSG_NOSIGNAL), 0);
    close(fds[0]);
    close(fds[1]);
    theirs.reset();  // the caller has said all it will
    RequestReader reader;
    return reader.read_from(ours.get());
}

TEST(RequestReader, TakesOneWellFormedRequestWithOneFolderAndNothingElse) {
    auto good = core::encode_handoff_request({std::string("notes.md"), "w+x%3A0+b", ""});
    ASSERT_TRUE(good.ok());
    using enum RequestReader::Progress;
    EXPECT_EQ(read_all(good.value(), 1), complete);
    EXPECT_EQ(read_all(good.value(), 0), failed) << "no working folder";
    EXPECT_EQ(read_all(good.value(), 2), failed) << "a second descriptor";
    EXPECT_EQ(read_all(good.value().substr(0, good.value().size() - 1), 1), failed) << "cut short";
    EXPECT_EQ(read_all("GET / HTTP/1.1\r\n\r\n", 1), failed) << "not a request";
    std::string oversized = "BRW1";
    oversized += std::string("\xff\xff\xff\x7f", 4);
    EXPECT_EQ(read_all(oversized, 1), failed) << "announces more than the limit";
}

}  // namespace
}  // namespace brevora::handoff
