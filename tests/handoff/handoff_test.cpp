/*
 * Checks how a second start of the program passes its request to an instance already running, over
 * a Unix socket named after the display. One part covers where that socket lives and who may hold
 * it. Another plays both ends of a hand-off: hand_off runs on a second thread while serve accepts,
 * advances and answers on the test's own. The rest sends hand-built messages through socket pairs,
 * or forks callers with changed rights, to see what is refused. The fixture changes process-wide
 * environment variables, so its tests cannot share a process at the same time.
 */
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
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
#include "handoff/server.hpp"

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
        // The old values are read before any is overwritten. An empty optional records a variable
        // that was unset, which is not the same as one set to an empty string.
        for (const char* name : {"XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND"}) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("XDG_RUNTIME_DIR", m_root.c_str(), 1);
        // Display :97 with the other two variables unset yields the key w+x%3A97+b, which the
        // tests below spell out literally.
        setenv("DISPLAY", ":97", 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("GDK_BACKEND");
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved) {
            // A variable that was unset before must be unset again; setting it to "" would leave
            // it visible to later tests.
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
        fs::remove_all(m_root);
    }

    // Uses EXPECT because ASSERT cannot return from a function with a result; after a failure the
    // test goes on with an empty address. The call also creates the brevora folder under m_root,
    // which tests rely on when they write a stale socket file there.
    InstanceAddress address() {
        auto found = instance_address(true);
        EXPECT_TRUE(found.ok()) << (found.ok() ? "" : found.message());
        return found.ok() ? found.value() : InstanceAddress{};
    }

    std::string m_root;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(DisplayKey, EachDisplayGetsItsOwnFileName) {
    // The key joins w, x and b parts with plus signs, so a plus inside a value is escaped:
    // host+x:0 becomes host%2Bx%3A0. Slashes are escaped too, which keeps ../../x:1 a single file
    // name within the folder. Null and empty count alike, and with neither display the key is
    // empty even if a backend is set.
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
    // The mask drops the file type bits that st_mode also carries, leaving 0700: access for the
    // owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    chmod(folder.c_str(), 0755);
    EXPECT_FALSE(instance_address(true).ok()) << "a folder others may enter";
    // The folder has to go first, since a symbolic link cannot be created over an existing path.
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
        // The inner scope sets the listener's lifetime: its destructor is what removes the socket
        // file checked after the closing brace.
        auto first = Listener::claim(where);
        ASSERT_TRUE(first.ok()) << first.message();
        // The refused second claim must also leave the holder's socket file in place, which the
        // next line checks.
        EXPECT_FALSE(Listener::claim(where).ok());
        EXPECT_TRUE(fs::exists(where.socket_path));
    }
    EXPECT_FALSE(fs::exists(where.socket_path));
    EXPECT_TRUE(Listener::claim(where).ok());
}

// The instance's side of one hand-off, as the warm instance serves it: accept, take the request and the go-ahead,
// answer with outcome, or end without an answer when there is none.
struct Served {
    Request request;
    std::string folder;
    pid_t pid = 0;
};

// Must run while the caller is active on another thread or process, since it blocks until a
// connection arrives, for up to five seconds. On a failed step it returns an empty Served, so the
// caller's own expectations fail as well.
Served serve(const Listener& listener, const std::string& display, const std::optional<Outcome>& outcome) {
    pollfd waiting{listener.fd(), POLLIN, 0};
    EXPECT_EQ(poll(&waiting, 1, 5000), 1);
    auto accepted = accept_caller(listener.fd());
    EXPECT_TRUE(accepted.ok() && accepted->has_value());
    if (!accepted.ok() || !accepted->has_value())
        return {};
    PendingCaller pending(std::move(*accepted.value()), display);
    PendingCaller::Step step = PendingCaller::Step::more;
    // One advance may see only part of the exchange, so each turn waits for more bytes until the
    // step is ready or refused.
    while (step == PendingCaller::Step::more) {
        pollfd readable{pending.socket(), POLLIN, 0};
        poll(&readable, 1, 5000);
        step = pending.advance();
    }
    EXPECT_EQ(step, PendingCaller::Step::ready);
    if (step != PendingCaller::Step::ready)
        return {};
    // The request and folder are copied out before take_caller moves the connection out of
    // pending.
    Served served{pending.request(), pending.folder(), 0};
    const Caller shown = pending.take_caller();
    // This local owns the socket, so returning closes the connection. Without an outcome, that
    // close is all the caller gets after its go-ahead.
    served.pid = shown.pid;
    if (outcome)
        send_outcome(shown.socket.get(), *outcome);
    return served;
}

TEST_F(HandoffTest, ACallerHandsItsArgumentFolderAndStartupIdOverAndEndsWithTheOutcome) {
    auto listener = Listener::claim(address());
    ASSERT_TRUE(listener.ok());
    // Set before the thread starts and unset only once serve has received the request, so the
    // environment does not change while hand_off reads it.
    setenv("DESKTOP_STARTUP_ID", "launcher-7_TIME42", 1);
    // The async policy matters: a deferred call would not start until get(), and serve would wait
    // for a caller that never connects. The byte 0xff is not valid UTF-8, so the argument has to
    // travel as raw bytes.
    auto outcome = std::async(std::launch::async, [] { return hand_off("notes\xff.md"); });
    Served served = serve(listener.value(), "w+x%3A97+b", Outcome{1, "the page's web process crashed"});
    unsetenv("DESKTOP_STARTUP_ID");

    auto ended = outcome.get();
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->status, 1);
    EXPECT_EQ(ended->message, "the page's web process crashed");
    EXPECT_EQ(served.request.argument, std::optional<std::string>("notes\xff.md"));
    EXPECT_EQ(served.request.display, "w+x%3A97+b");
    EXPECT_EQ(served.request.startup_id, "launcher-7_TIME42");
    // The caller is a thread of this same process, hence the test's own pid and working folder.
    EXPECT_EQ(served.pid, getpid());
    EXPECT_EQ(served.folder, fs::current_path());
}

TEST_F(HandoffTest, WithoutAnInstanceThatAnswersTheCallerStartsCold) {
    EXPECT_FALSE(hand_off("notes.md").has_value()) << "no socket";

    const InstanceAddress where = address();
    { std::ofstream(where.socket_path) << "stale"; }
    EXPECT_FALSE(hand_off("notes.md").has_value()) << "a stale file, no listener";

    fs::remove(where.socket_path);
    auto silent = Listener::claim(where);
    ASSERT_TRUE(silent.ok());
    // The kernel can complete a connection that nobody has accepted, so connecting proves nothing.
    // Called on the test's only thread, hand_off has to stop waiting by itself and return no
    // outcome.
    EXPECT_FALSE(hand_off("notes.md").has_value()) << "a listener that never accepts";
}

TEST_F(HandoffTest, AnInstanceThatEndsAfterTheGoAheadGivesAFailureStatus) {
    auto listener = Listener::claim(address());
    ASSERT_TRUE(listener.ok());
    auto outcome = std::async(std::launch::async, [] { return hand_off(nullptr); });
    Served served = serve(listener.value(), "w+x%3A97+b", std::nullopt);
    EXPECT_FALSE(served.request.argument.has_value());
    auto ended = outcome.get();
    // An outcome is required here, unlike in the cold-start cases: once the go-ahead is given the
    // instance may have acted on the request, so the caller reports failure instead of starting
    // cold.
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->status, 1);
    EXPECT_FALSE(ended->message.empty());
}

// Sends bytes on socket as a caller does, with the descriptors folders beside them.
void send_as_caller(int socket, const std::string& bytes, const std::vector<int>& folders) {
    msghdr message{};
    iovec chunk{const_cast<char*>(bytes.data()), bytes.size()};
    message.msg_iov = &chunk;
    message.msg_iovlen = 1;
    // Aligned for the header that CMSG_FIRSTHDR places at its start, with room for two
    // descriptors, the largest number a test sends.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 2)] = {};
    ASSERT_LE(folders.size(), 2u);
    if (!folders.empty()) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(sizeof(int) * folders.size());
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        // CMSG_LEN leaves out the trailing padding that CMSG_SPACE includes. On 64-bit Linux one
        // descriptor gives 20 against 24 and two give 24 for both, so the receiver tells the count
        // from cmsg_len.
        header->cmsg_len = CMSG_LEN(sizeof(int) * folders.size());
        std::memcpy(CMSG_DATA(header), folders.data(), sizeof(int) * folders.size());
    }
    EXPECT_GT(sendmsg(socket, &message, MSG_NOSIGNAL), 0);
}

// What a hostile or broken caller sends reaches the reader through a socket pair.
RequestReader::Progress read_all(const std::string& bytes, int fds_to_send) {
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    core::unique_fd ours(pair[0]);
    core::unique_fd theirs(pair[1]);
    core::unique_fd here(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    // Repeats one descriptor as often as asked; the kernel installs a separate copy in the
    // receiver for each.
    send_as_caller(theirs.get(), bytes, std::vector<int>(static_cast<std::size_t>(fds_to_send), here.get()));
    // Closing this end puts end of stream after the queued bytes, so a request cut short is seen
    // as finished and not as still arriving.
    theirs.reset();  // the caller has said all it will
    RequestReader reader;
    return reader.read_from(ours.get());
}

TEST(RequestReader, TakesOneWellFormedRequestWithOneFolderAndNothingElse) {
    auto good = encode_request({std::string("notes.md"), "w+x%3A0+b", ""});
    ASSERT_TRUE(good.ok());
    using enum RequestReader::Progress;
    EXPECT_EQ(read_all(good.value(), 1), complete);
    EXPECT_EQ(read_all(good.value(), 0), failed) << "no working folder";
    EXPECT_EQ(read_all(good.value(), 2), failed) << "a second descriptor";
    EXPECT_EQ(read_all(good.value().substr(0, good.value().size() - 1), 1), failed) << "cut short";
    EXPECT_EQ(read_all("GET / HTTP/1.1\r\n\r\n", 1), failed) << "not a request";
    std::string oversized = "BRW1";
    // The explicit length makes these exactly four bytes after the four-letter tag; read as
    // little-endian they announce 2,147,483,647.
    oversized += std::string("\xff\xff\xff\x7f", 4);
    EXPECT_EQ(read_all(oversized, 1), failed) << "announces more than the limit";
}

// The instance takes only a request it can serve, and after accepting it only the go-ahead.
TEST(PendingCaller, ServesOnlyItsDisplayAFolderItCanFindAndACallerThatGoesAhead) {
    // The pid keeps simultaneous runs apart. The path is made canonical so that it can equal the
    // folder the instance finds from the descriptor, even where the temporary folder is reached
    // through a link.
    const fs::path folder = fs::canonical(fs::temp_directory_path()) / ("brevora-caller-" + std::to_string(getpid()));
    fs::create_directories(folder);
    using enum PendingCaller::Step;
    static const struct {
        const char* what;
        const char* display;
        bool folder_removed;
        std::optional<char> reply;  // after the acceptance; none: the caller hangs up
        PendingCaller::Step ends;
        bool accepted;
    } cases[] = {
        {"served", "d", false, reply_go, ready, true},
        {"a request for another display", "e", false, reply_go, refused, false},
        {"a folder removed since", "d", true, reply_go, refused, false},
        {"anything but the go-ahead", "d", false, 'X', refused, true},
        {"a caller that hangs up instead", "d", false, std::nullopt, refused, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Restores the folder that an earlier case may have removed.
        fs::create_directories(folder);
        int pair[2];
        // Both ends are non-blocking, so the recv below returns at once when a refused caller gets
        // no byte.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair), 0);
        core::unique_fd theirs(pair[1]);
        PendingCaller pending(Caller{core::unique_fd(pair[0]), getpid()}, "d");
        {
            core::unique_fd sent(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            // The open descriptor keeps the folder itself alive after removal, so it can still be
            // sent, but no path leads to it any more.
            if (c.folder_removed)
                fs::remove(folder);
            send_as_caller(theirs.get(), encode_request({std::string("notes.md"), c.display, ""}).value(),
                           {sent.get()});
        }

        PendingCaller::Step step = pending.advance();
        char reply = 0;
        // Reads the single acceptance byte. End of stream, an error or a different byte all count
        // as not accepted.
        EXPECT_EQ(recv(theirs.get(), &reply, 1, 0) == 1 && reply == reply_accepted, c.accepted);
        if (step == more) {
            if (c.reply) {
                ASSERT_EQ(send(theirs.get(), &*c.reply, 1, MSG_NOSIGNAL), 1);
            }
            // A reply already sent stays readable after this close, so advance meets the reply
            // first; with no reply it meets only the end of stream.
            theirs.reset();
            step = pending.advance();
        }
        EXPECT_EQ(step, c.ends);
        if (step == ready) {
            EXPECT_EQ(pending.request().argument, std::optional<std::string>("notes.md"));
            EXPECT_EQ(pending.folder(), folder.string());
        }
    }
    fs::remove_all(folder);
}

// The instance opens files with its own rights: a caller of the same user that has fewer (other groups, another
// mount or user namespace) is turned away and starts cold; one just like the instance is served.
TEST_F(HandoffTest, OnlyACallerWithTheInstancesRightsIsAccepted) {
    if (geteuid() != 0)
        GTEST_SKIP() << "changing a process's groups and namespaces takes root";
    auto listener = Listener::claim(address());
    ASSERT_TRUE(listener.ok()) << listener.message();
    const std::string socket_path = address().socket_path;
    static const struct {
        const char* name;
        // Each change runs in the child and returns 0 on success, as setgroups and unshare do. The
        // first case changes nothing and shows that a forked caller is otherwise accepted.
        int (*change)();
        bool accepted;
    } cases[] = {
        {"as it is", [] { return 0; }, true},
        {"other supplementary groups",
         [] {
             const gid_t extra[] = {4242};
             return setgroups(1, extra);
         },
         false},
        {"another mount namespace", [] { return unshare(CLONE_NEWNS); }, false},
        {"another network namespace", [] { return unshare(CLONE_NEWNET); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            sockaddr_un name{};
            name.sun_family = AF_UNIX;
            std::strncpy(name.sun_path, socket_path.c_str(), sizeof(name.sun_path) - 1);
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            // The change comes before connect so that the connection is made with the altered
            // rights. Exit status 2 marks a failed setup and matches neither expected result, 0 or
            // 1.
            if (c.change() != 0 || connect(fd, reinterpret_cast<const sockaddr*>(&name), sizeof(name)) != 0)
                _exit(2);
            char byte = 0;
            // Waits until the instance has judged it: closed (refused), or the test's byte (accepted).
            _exit(read(fd, &byte, 1) == 1 ? 0 : 1);
        }
        pollfd waiting{listener->fd(), POLLIN, 0};
        ASSERT_EQ(poll(&waiting, 1, 5000), 1);
        auto accepted = accept_caller(listener->fd());
        ASSERT_TRUE(accepted.ok()) << accepted.message();
        EXPECT_EQ(accepted->has_value(), c.accepted);
        if (accepted->has_value()) {
            EXPECT_EQ(accepted.value()->pid, child);
            // Has to precede waitpid: an accepted child blocks in read until this byte comes, and
            // waiting for it first would hang both processes.
            ASSERT_EQ(send(accepted.value()->socket.get(), "x", 1, MSG_NOSIGNAL), 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.accepted ? 0 : 1);
    }
}

}  // namespace
}  // namespace brevora::handoff
