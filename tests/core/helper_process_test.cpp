#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <string>
#include <thread>

#include "core/file_reader.hpp"
#include "core/helper/process.hpp"
#include "test_support.hpp"

namespace brevora::core::helper {
namespace {

using namespace std::chrono_literals;

// The helper's failure modes, shown with stand-in helpers written as shell scripts: whatever the program does,
// the viewer gets a reason and never waits longer than the wall-time limit.
class HelperProcess : public testing::Test {
protected:
    test::TempDir dir;
    std::string image = dir.write("photo.tiff", "II*\0");
    unique_fd input = open_for_reading(image).value();

    std::string helper(const std::string& body) { return dir.write("helper", "#!/bin/sh\n" + body + "\n", 0755); }
    Call call(const std::string& program, const Limits& limits = {}) {
        return Call{program, Mode::Raster, "image/tiff", false, {input.get(), image}, limits, {}};
    }
};

TEST_F(HelperProcess, TurnsEveryWayTheHelperCanEndIntoAReason) {
    Limits quick;
    quick.wall_time = 20s;
    Limits short_wall = quick;
    short_wall.wall_time = 300ms;
    Limits little_cpu = quick;
    little_cpu.cpu_seconds = 1;
    Limits little_memory = quick;
    little_memory.address_space_bytes = 256ull << 20;
    Limits little_output = quick;
    little_output.output_bytes = 1 << 20;

    static const struct {
        const char* what;
        const char* script;
        const Limits* limits;
        const char* expected;
    } cases[] = {
        {"its own reason", "echo 'first line' >&2; echo 'the file is damaged' >&2; exit 1", &quick,
         "the file is damaged"},
        {"no reason", "exit 3", &quick, "the decoder failed (exit status 3)"},
        {"a crash", "kill -SEGV $$", &quick, "the decoder crashed (signal 11, Segmentation fault)"},
        {"a hang", "sleep 30", &short_wall, "the decoder took longer than 0.3 seconds"},
        {"a hang that closes its output", "exec >&- 2>&-; sleep 30", &short_wall,
         "the decoder took longer than 0.3 seconds"},
        {"a busy loop", "while :; do :; done", &little_cpu, "the decoder used more than 1 seconds of processor time"},
        {"too much memory", "exec /usr/bin/python3 -c 'bytearray(1 << 30)'", &little_memory, "MemoryError"},
        {"too much output", "printf 'image/png\\n'; head -c 3000000 /dev/zero", &little_output,
         "the decoder's answer is larger than 1 MiB"},
        {"a write to a file", "echo x > \"$(dirname \"$0\")/written\"", &quick,
         "the decoder crashed (signal 25, File size limit exceeded)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto output = run_helper(call(helper(c.script), *c.limits));
        ASSERT_FALSE(output.ok());
        EXPECT_EQ(output.message(), c.expected);
    }
    struct stat written {};
    ASSERT_EQ(::stat(dir.join("written").c_str(), &written), 0);
    EXPECT_EQ(written.st_size, 0) << "the file size limit let the helper write";

    // The helper's libraries know the file only by the name the helper opened it under; the user knows its path.
    const auto named = run_helper(call(helper("echo '\"/proc/self/fd/0\" is not a known file format' >&2; exit 1")));
    ASSERT_FALSE(named.ok());
    EXPECT_EQ(named.message(), "\"" + image + "\" is not a known file format");
}

TEST_F(HelperProcess, AHelperWhoseAnswerNoOneWaitsForAnyMoreIsEnded) {
    std::atomic<bool> cancelled{false};
    Call hanging = call(helper("sleep 30"));
    hanging.input.cancelled = &cancelled;
    std::thread view_goes([&cancelled] {
        std::this_thread::sleep_for(100ms);
        cancelled.store(true);
    });
    const auto output = run_helper(hanging);
    view_goes.join();
    // Ended by the cancellation, not by its own time limit.
    ASSERT_FALSE(output.ok());
    EXPECT_EQ(output.message(), "the decoder was stopped: no one waits for its answer");
}

// The helper learns what it reads from its command line and reads its file from the start under input_path,
// wherever the caller's descriptor stands; it sees no other descriptor of the viewer.
TEST_F(HelperProcess, HandsTheHelperItsFileItsWordsAndNothingElse) {
    ASSERT_EQ(::lseek(input.get(), 2, SEEK_SET), 2);
    Call asked = call(helper("printf '%s|' \"$@\"; cat " + std::string(input_path)));
    asked.mode = Mode::CameraRaw;
    asked.format = "image/x-adobe-dng";
    asked.first_screen = true;
    const auto output = run_helper(asked);
    ASSERT_TRUE(output.ok()) << output.message();
    EXPECT_EQ(output.value(), "camera-raw|image/x-adobe-dng|first-screen|II*");

    // A mode's own words come between the format and the first-screen flag.
    asked.mode = Mode::FontGlyphs;
    asked.format = "font/ttf";
    asked.arguments = {"0", "128", "736", "2"};
    const auto with_words = run_helper(asked);
    ASSERT_TRUE(with_words.ok()) << with_words.message();
    EXPECT_EQ(with_words.value(), "font-glyphs|font/ttf|0|128|736|2|first-screen|II*");

    // Descriptor 5 is open in the test process without close-on-exec; the helper must not see it.
    const int kept = ::dup2(STDERR_FILENO, 5);
    ASSERT_EQ(kept, 5);
    const auto listed = run_helper(call(helper("ls /proc/self/fd >&2; exit 1")));
    ::close(kept);
    ASSERT_FALSE(listed.ok());
    // ls lists its own directory descriptor last: 0, 1, 2 and that one are all there is.
    EXPECT_EQ(listed.message(), "3");
}

// The viewer's signal state stays its own: a signal it ignores or blocks reaches the helper as it would any program.
TEST_F(HelperProcess, StartsTheHelperWithNoSignalIgnoredOrBlocked) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGUSR1, &ignore, &before), 0);
    sigset_t usr2;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    sigset_t mask_before;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr2, &mask_before), 0);
    static const struct {
        const char* script;
        const char* expected;
    } cases[] = {
        {"kill -USR1 $$; echo survived >&2; exit 1", "the decoder crashed (signal 10, User defined signal 1)"},
        {"kill -USR2 $$; echo survived >&2; exit 1", "the decoder crashed (signal 12, User defined signal 2)"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.script);
        const auto output = run_helper(call(helper(row.script)));
        ASSERT_FALSE(output.ok());
        EXPECT_EQ(output.message(), row.expected);
    }
    ::pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
    ::sigaction(SIGUSR1, &before, nullptr);
}

TEST_F(HelperProcess, RefusesWhatItCannotStartOrMustNotRead) {
    const auto missing = run_helper(call(dir.join("absent")));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.message(), "the image decoder is not installed (" + dir.join("absent") +
                                     ": No such file or directory (os error 2))");

    // A FIFO would hold the helper until its time ran out.
    const std::string fifo = dir.join("pipe.tiff");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const unique_fd pipe = open_for_reading(fifo).value();
    Call refused = call(helper("exit 0"));
    refused.input = {pipe.get(), fifo};
    const auto output = run_helper(refused);
    ASSERT_FALSE(output.ok());
    EXPECT_EQ(output.message(), "not a regular file");
}

}  // namespace
}  // namespace brevora::core::helper
