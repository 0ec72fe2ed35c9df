// The helpers' confinement, seen from outside: the probe (built on the same library with each helper's profile)
// tries what a hostile file's code would, and the real helpers decode real files while their status shows the
// filter and no_new_privs in force.

#include "confinement/confinement.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A scratch directory tied to one scope: the constructor makes it, the destructor removes it with
// all it holds. Both tests wait for their programs to end before it goes out of scope, so no
// program loses its input or output file while it runs.
class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "brevora-confinement-XXXXXX").string();
        // mkdtemp writes the name it chose over the six X's, so it needs a writable buffer, and
        // pattern names the real directory only after this call.
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_path = pattern;
    }
    // A copy would hold the same path, and whichever of the two was destroyed first would delete
    // the directory under the other.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() { fs::remove_all(m_path); }
    [[nodiscard]] std::string file(const std::string& name) const { return (m_path / name).string(); }
    // Runs a shell command inside the folder and returns the path of name there. The command
    // itself must write that file; only its exit status is checked.
    [[nodiscard]] std::string make(const std::string& name, const std::string& command) const {
        const std::string path = file(name);
        const std::string line = "cd '" + m_path.string() + "' && " + command + " 2>/dev/null";
        // The && in the line makes a failed cd count too. The message carries the command because
        // its error output is thrown away, and as the check does not stop the test, later checks
        // on the same file may fail with it.
        EXPECT_EQ(std::system(line.c_str()), 0) << command;
        return path;
    }

private:
    fs::path m_path;
};

// A started program with input on its standard input and its output in out_file.
struct Started {
    pid_t pid = -1;
    std::string out_file;
};

// Starts words[0] and returns without waiting. posix_spawn does not search PATH, so words[0] must
// be a path, and the caller must hand the pid to wait_for, or the ended child stays a zombie.
Started start(const std::vector<std::string>& words, const std::string& input, const std::string& out_file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions are carried out in the child before the program is loaded, so the test's own
    // descriptors 0 to 2 stay as they are.
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    // O_TRUNC matters where a helper is run again into the same file: an answer left by the run
    // before cannot pass for the new one.
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    // The program finds the end of its arguments by this null pointer. The others point into
    // words, which must therefore live until the spawn returns.
    argv.push_back(nullptr);
    // The program gets this one variable and nothing of the test's own environment, so the user's
    // locale or settings cannot change its answer.
    char* envp[] = {const_cast<char*>("LC_ALL=C"), nullptr};
    Started started{-1, out_file};
    EXPECT_EQ(::posix_spawn(&started.pid, argv[0], &actions, nullptr, argv.data(), envp), 0);
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

// Waits for the child to end, reaps it and returns the raw wait status, not the exit code: an exit
// with 3 comes back as 768 (3 shifted left by 8 bits). Callers take it apart with WIFEXITED and
// WEXITSTATUS, which also tells an exit from a death by signal.
int wait_for(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// Reads until the stream ends instead of asking for a size, since files under /proc report a size
// of zero. A file that cannot be opened gives an empty string, which watch takes as a sign that
// the process is gone.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the probe under the named profile and returns its attempts by name. The probe ends with 3
// when it does not know the profile or cannot confine itself, so status 0 also shows that the
// confinement was in force before the first attempt.
std::map<std::string, std::string> probe(const std::string& profile, const Folder& folder) {
    const std::string input = folder.make("input.txt", "echo input > input.txt");
    // The user may read this file, and it lies in the same folder as the input, so a refusal to
    // open it can only come from the confinement.
    const std::string beside = folder.make("beside.txt", "echo secret > beside.txt");
    const Started run = start({BREVORA_CONFINEMENT_PROBE, profile, beside}, input, folder.file("probe.out"));
    const int status = wait_for(run.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    std::map<std::string, std::string> seen;
    std::istringstream lines(read_text(run.out_file));
    std::string name;
    std::string result;
    // Each line is two words without blanks, such as "fork EPERM". The probe's opening "landlock"
    // line enters the map the same way and is not looked up.
    while (lines >> name >> result)
        seen[name] = result;
    return seen;
}

// Runs every attempt under each profile and expects the same answers from all of them; whether a
// thread may start is the one point on which the profiles differ.
TEST(Confinement, RefusesWhatAHostileFileWouldTryInEveryHelpersProfile) {
    const bool landlock = brevora::confinement::landlock_version() > 0;
    if (!landlock)
        std::cerr << "no Landlock in this kernel: files beside the input stay readable\n";
    // Where Landlock is missing, reading is limited by the user's rights alone.
    const std::string unreadable = landlock ? "EACCES" : "ok";
    // The error names tell the layers apart: Landlock answers a denied open with EACCES.
    // open-for-writing expects EPERM even so, which shows that the call is refused before Landlock
    // is asked. reopen-input is the row that must succeed, so that a helper can open its own input
    // a second time.
    static const struct {
        const char* attempt;
        std::string expected;
    } refused[] = {
        {"reopen-input", "ok"},
        {"open-beside-input", unreadable},
        {"open-etc-passwd", unreadable},
        {"open-for-writing", "EPERM"},
        {"socket-inet", "EPERM"},
        {"socket-unix", "EPERM"},
        {"io-uring-setup", "EPERM"},
        {"unshare-user", "EPERM"},
        {"fork", "EPERM"},
        {"clone-new-namespace", "EPERM"},
        {"execve", "EPERM"},
        {"ptrace-parent", "EPERM"},
        {"process-vm-readv", "EPERM"},
        {"pidfd-open-parent", "EPERM"},
        {"pidfd-getfd", "EPERM"},
        {"kill-parent", "EPERM"},
        {"bpf", "EPERM"},
        {"userfaultfd", "EPERM"},
        {"perf-event-open", "EPERM"},
        {"keyctl", "EPERM"},
    };
    // The names must match the probe's own table, since an unknown one makes it end with 3.
    static const struct {
        const char* profile;
        bool threads;
    } helpers[] = {
        {"base", false},
        {"brevora-decode", true},
        {"brevora-first-screen", false},
        {"brevora-archive", false},
        {"brevora-document", false},
        {"brevora-pdf", false},
    };
    // brevora-audio and brevora-font need nothing beyond the base, whose row stands for them.
    for (const auto& helper : helpers) {
        SCOPED_TRACE(helper.profile);
        const Folder folder;
        auto seen = probe(helper.profile, folder);
        for (const auto& row : refused) {
            SCOPED_TRACE(row.attempt);
            // An attempt the probe did not print reads as an empty string here, which equals no
            // expected answer, so a missing line fails as well.
            EXPECT_EQ(seen[row.attempt], row.expected);
        }
        // Comparing two truth values checks both directions: the decoder must be able to start a
        // thread, and the other profiles must not.
        EXPECT_EQ(seen["thread"] == "ok", helper.threads);
        // The probe's open carries O_CREAT, so a file at this path would show that the call had
        // its effect whatever it reported.
        EXPECT_FALSE(fs::exists("/tmp/brevora-probe-written"));
    }
}

struct Status {
    bool confined = false;                 // Seccomp: 2 and NoNewPrivs: 1 at one look
    std::vector<std::string> descriptors;  // what its descriptors led to at that look
};

// Looks at the running helper's status until it ends; remembers the first look that found it confined.
Status watch(pid_t pid) {
    Status status;
    const std::string proc = "/proc/" + std::to_string(pid);
    // Bounds the watch of a helper that neither ends nor becomes confined. The steady clock does
    // not jump when the system's time is set.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!status.confined && std::chrono::steady_clock::now() < until) {
        const std::string text = read_text(proc + "/status");
        // An ended helper keeps its /proc entry as a zombie, state Z, until the parent reaps it,
        // so this test is what ends the loop for a helper that is done.
        if (text.empty() || text.find("State:\tZ") != std::string::npos)
            break;
        // Mode 2 is seccomp's filter mode. Both lines are sought in one text, so the two
        // protections were in force at the same moment.
        if (text.find("\nSeccomp:\t2\n") != std::string::npos && text.find("\nNoNewPrivs:\t1\n") != std::string::npos) {
            status.confined = true;
            // With an error code, a helper that is gone before its folder is opened gives an empty
            // listing instead of an exception.
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(proc + "/fd", error)) {
                // A descriptor closed between the listing and this look leads nowhere.
                const fs::path target = fs::read_symlink(entry.path(), error);
                // The form is number, blank, target, such as "3 /usr/lib/x.so"; the checks in the
                // test below rely on that blank.
                if (!error)
                    status.descriptors.push_back(entry.path().filename().string() + " " + target.string());
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return status;
}

TEST(Confinement, HelpersDecodeRealFilesWhileConfined) {
    const Folder folder;
    // Each row makes its input with a command, then names the helper, its arguments and the first
    // line its answer must have. That line includes the newline, so a longer type with the same
    // beginning does not match.
    static const struct {
        const char* program;
        std::vector<std::string> words;
        const char* file;
        const char* make;
        const char* answer;
    } cases[] = {
        {BREVORA_DECODER_PATH,
         {"raster", "image/tiff"},
         "photo.tiff",
         "convert -size 4000x3000 gradient:red-blue photo.tiff",
         "image/jpeg\n"},
        {BREVORA_DECODER_PATH,
         {"raster", "image/x-tga"},
         "photo.tga",
         "convert -size 1600x1200 gradient: photo.tga",
         "image/jpeg\n"},
        {BREVORA_DECODER_PATH,
         {"raster", "image/heic"},
         "photo.heic",
         "convert -size 640x480 plasma:fractal photo.heic",
         "image/jpeg\n"},
        {BREVORA_DECODER_PATH,
         {"camera-raw", "image/x-adobe-dng"},
         "sensor.dng",
         BREVORA_MAKE_DNG " sensor.dng --width 1200 --height 800",
         "image/jpeg\n"},
        {BREVORA_DECODER_PATH,
         {"svg", "image/svg+xml"},
         "drawing.svg",
         "printf '<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"9\"/>' > drawing.svg",
         "image/svg+xml\n"},
        {BREVORA_FIRST_SCREEN_PATH,
         {"first-screen", "image/jpeg"},
         "photo.jpg",
         "convert -size 6000x4000 gradient:red-blue photo.jpg",
         "image/jpeg\n"},
        {BREVORA_ARCHIVE_PATH,
         {"list", "application/zip"},
         "photos.zip",
         "/usr/bin/python3 -c \"import zipfile; z = zipfile.ZipFile('photos.zip', 'w', zipfile.ZIP_DEFLATED); "
         "[z.writestr(f'a/{i}.txt', 'x' * 5000) for i in range(300)]; z.comment = b'hi'; z.close()\"",
         "application/x-brevora-listing\n"},
        {BREVORA_DOCUMENT_PATH,
         {"document", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
         "letter.docx",
         "/usr/bin/python3 -c \"import zipfile; z = zipfile.ZipFile('letter.docx', 'w'); "
         "z.writestr('[Content_Types].xml', '<Types/>'); "
         "z.writestr('word/document.xml', '<w:document xmlns:w=\\\"http://schemas.openxmlformats.org/"
         "wordprocessingml/2006/main\\\"><w:body><w:p><w:r><w:t>Dear reader</w:t></w:r></w:p></w:body>"
         "</w:document>'); z.close()\"",
         "application/x-brevora-document\n"},
        {BREVORA_PDF_PATH,
         {"pdf-page", "application/pdf", "page=1,width=800"},
         "page.pdf",
         "/usr/bin/python3 -c \"import sys; sys.path.insert(0, '" BREVORA_CORPUS_DIR "'); import pdf_corpus; "
         "pdf_corpus.text_pdf('page.pdf', 1)\"",
         "image/png\n"},
        {BREVORA_FONT_PATH,
         {"font-faces", "font/ttf"},
         "face.ttf",
         "cp /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf face.ttf",
         "text/x-fields\n"},
        // A large cover, which the helper decodes and draws anew: long enough a run to be seen confined.
        {BREVORA_AUDIO_PATH,
         {"audio-tags", "audio/mpeg"},
         "tone.mp3",
         "ffmpeg -loglevel error -f lavfi -i sine=duration=1 -f lavfi -i testsrc=size=4000x4000:duration=1 -frames:v 1 "
         "-map 0 -map 1 -c:a libmp3lame -c:v png -disposition:v attached_pic -id3v2_version 3 "
         "-metadata title=Tone tone.mp3",
         "text/x-fields\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.file);
        const std::string input = folder.make(row.file, row.make);
        std::vector<std::string> words{row.program};
        words.insert(words.end(), row.words.begin(), row.words.end());
        // A quick helper may be done between two looks on a busy machine: a run not seen confined is run again.
        Status status;
        // Only a run that was not seen confined is repeated, up to five times in all. A run that
        // fails or answers wrongly fails the test at once, whether or not a later one succeeds.
        for (int attempt = 0; attempt < 5 && !status.confined; ++attempt) {
            const Started run = start(words, input, folder.file("answer"));
            // The watch must come before wait_for: once the child is reaped its /proc entry is
            // gone and its pid may be given to another process.
            status = watch(run.pid);
            const int exit_status = wait_for(run.pid);
            EXPECT_TRUE(WIFEXITED(exit_status) && WEXITSTATUS(exit_status) == 0) << "status " << exit_status;
            EXPECT_TRUE(read_text(run.out_file).starts_with(row.answer));
        }
        // Also guards the loop below: without a confined look the list of descriptors is empty,
        // and the loop would check nothing.
        EXPECT_TRUE(status.confined);
        // Nothing open but its three descriptors, the input opened again, and the libraries' own files: under /usr,
        // or fontconfig's configuration and cache, which the PDF reader's profile grants and which a look may catch
        // while fontconfig reads them.
        for (const auto& descriptor : status.descriptors) {
            // The blank after the digit keeps descriptor 10 from passing as descriptor 1.
            const bool standard =
                descriptor.starts_with("0 ") || descriptor.starts_with("1 ") || descriptor.starts_with("2 ");
            // The blank before the path ties the match to the start of the target, so a folder
            // such as /home/x/etc/fonts does not count.
            const bool fontconfig = descriptor.find(" /etc/fonts") != std::string::npos ||
                                    descriptor.find(" /var/cache/fontconfig") != std::string::npos;
            const bool allowed =
                descriptor.ends_with(" " + input) || descriptor.find(" /usr/") != std::string::npos || fontconfig;
            EXPECT_TRUE(standard || allowed) << descriptor;
        }
    }
}

}  // namespace
