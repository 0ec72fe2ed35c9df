/*
 * Checks how start-up arguments become a path and a preview record, and how a page's commands are
 * answered from the resulting state. The early tests go through start(), which waits for the
 * record and parses it into fields. The later ones call begin_startup and read the state through
 * answer(), which dispatches a command to an AnswerText, or directly through the state's futures
 * for the record, first screen and decoded picture. Fixtures live in a temporary folder made by
 * each test that needs files. Permission cases run in a forked child, which can hand only text
 * back to the assertions.
 */
#include "core/preview/startup.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "core/preview/commands.hpp"
#include "core/preview/image_decoder.hpp"
#include "core/preview/state.hpp"
#include "test_support.hpp"

namespace brevora::core {
namespace {

using test::TempDir;
using test::WorkingDirectory;

struct StartUpState {
    std::optional<std::string> path;
    std::optional<FilePreview> preview;
};

// Waits on the record's future, so a returned StartUpState is complete. A null record becomes an
// empty preview, which keeps "no record" distinct from a record of type "unsupported".
StartUpState start(const std::vector<std::string>& args) {
    // These pointers borrow the characters of args, which outlives the prepare_startup call.
    std::vector<const char*> pointers;
    for (const std::string& arg : args)
        pointers.push_back(arg.c_str());
    const std::shared_ptr<const PreviewState> state = prepare_startup(pointers);
    const StartupRecord preview = state->file_state.preview().get();
    if (!preview)
        return {state->file_path.path(), std::nullopt};
    return {state->file_path.path(), test::parse_record(*preview)};
}

// The record expected for a path that gives no readable file: no MIME type, size 0, and the whole
// path as the file name, where a file that was read shows only its last component. The content is
// empty or carries the reason.
FilePreview substitute(std::string file_name, std::string content = "") {
    return FilePreview{"unsupported", std::move(content), "", std::move(file_name), 0, "", false};
}

TEST(StartUp, WithoutAnArgumentHoldsNeitherPathNorRecord) {
    const StartUpState state = start({});
    EXPECT_EQ(state.path, std::nullopt);
    EXPECT_EQ(state.preview, std::nullopt);
}

TEST(StartUp, TakesTheFirstArgumentAsThePathAndMakesItsRecord) {
    TempDir dir;
    const std::string notes = dir.write("notes.txt", "hello");
    ASSERT_EQ(::symlink(notes.c_str(), dir.join("link.txt").c_str()), 0);
    // The link's target is never created, so the path exists as a link but cannot be opened.
    ASSERT_EQ(::symlink(dir.join("nowhere").c_str(), dir.join("broken.txt").c_str()), 0);
    // A lone byte E9 followed by a dot is not valid UTF-8, though Linux accepts it in a file name.
    dir.write("caf\xe9.txt", "bytes");
    // Declared after dir, so it is destroyed first and the process leaves the folder before the
    // folder is removed.
    const WorkingDirectory inside(dir.path());
    const FilePreview hello{"text", "hello", "text/plain", "notes.txt", 5, "", false};

    const struct {
        std::vector<std::string> args;
        std::optional<FilePreview> preview;
    } cases[] = {
        {{notes}, hello},
        {{notes, dir.join("other.md"), "--help"}, hello},
        {{"notes.txt"}, hello},  // relative to the working directory
        {{dir.join("link.txt")}, FilePreview{"text", "hello", "text/plain", "link.txt", 5, "", false}},
        {{"/tmp/no-such-file.md"}, substitute("/tmp/no-such-file.md")},
        {{dir.join("broken.txt")}, substitute(dir.join("broken.txt"))},
        {{notes + "/inside"}, substitute(notes + "/inside")},
        {{"--help"}, substitute("--help")},
        {{"", notes}, substitute("")},
        // Not UTF-8: the file still opens by its bytes; the text of a record shows U+FFFD.
        {{"caf\xe9.txt"}, FilePreview{"text", "bytes", "text/plain", "unknown", 5, "", false}},
        {{"gone\xe9.txt"}, substitute("gone\uFFFD.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const StartUpState state = start(c.args);
        // Holds for the names that are not UTF-8 too: the path keeps byte E9 even where the
        // record's file name shows "unknown" or U+FFFD.
        EXPECT_EQ(state.path, c.args.front()) << "the path is kept exactly as passed";
        EXPECT_EQ(state.preview, c.preview);
    }
}

TEST(StartUp, SaysWhyAFileCannotBeReadWhetherOrNotItsPreviewNeedsReading) {
    TempDir dir;
    // Mode 0000 does not stop root from reading, so these cases only mean something inside
    // run_unprivileged.
    const std::string secret = dir.write("secret.txt", "hidden", 0000);
    const std::string card = dir.write("secret.dart", "PK", 0000);
    const std::string archive = dir.write("secret.zip", "PK", 0000);
    const std::string open_card = dir.write("open.dart", "PK");
    const std::string denied = "Error: Cannot read file: Permission denied (os error 13)";
    const struct {
        std::string path;
        FilePreview preview;
    } cases[] = {
        {secret, substitute(secret, denied)},
        // A card is built without reading, so the record keeps its type and size and carries the reason as well.
        {card, FilePreview{"unsupported", denied, "application/vnd.dart", "secret.dart", 2, "", false}},
        {open_card, FilePreview{"unsupported", "", "application/vnd.dart", "open.dart", 2, "", false}},
        // An archive is read by its helper: one that may not be read never reaches it.
        {archive, FilePreview{"unsupported", denied, "application/zip", "secret.zip", 2, "", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // start() runs wholly in the child, because the permission checks must see the child's
        // user id. The record crosses back as JSON, and "no record" makes an empty preview fail
        // the comparison readably.
        const result<std::string> record = test::run_unprivileged([&] {
            const std::optional<FilePreview> preview = start({c.path}).preview;
            return preview ? to_json(*preview) : std::string("no record");
        });
        ASSERT_TRUE(record.ok()) << record.message();
        EXPECT_EQ(record.value(), to_json(c.preview));
    }
}

// An unreadable folder keeps its inode/directory MIME type and only its file type changes to
// "unsupported", with the reason as content. An empty readable one lists zero rows.
TEST(StartUp, ListsAFolderAndSaysWhyOneCannotBeRead) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.join("photos").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.join("locked").c_str(), 0000), 0);
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {"photos", "folder inode/directory [{\"count\":0,\"folders\":0,\"files\":0,\"total_size\":0,\"rows\":[]}]"},
        {"locked", "unsupported inode/directory [Error: Cannot read folder: Permission denied (os error 13)]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const result<std::string> record = test::run_unprivileged([&] {
            const std::optional<FilePreview> preview = start({dir.join(c.name)}).preview;
            return preview ? preview->file_type + " " + preview->mime_type + " [" + preview->content + "]"
                           : std::string("no record");
        });
        ASSERT_TRUE(record.ok()) << record.message();
        EXPECT_EQ(record.value(), c.expected);
    }
}

// The answer to one command, resolved or rejected, as the page would receive it.
class AnswerText : public Responder {
public:
    void resolve(const std::string& json_value) override { text = "resolved " + json_value; }
    void reject(std::string message) override { text = "rejected " + message; }
    // Stays "unanswered" if neither callback runs, so a dropped command shows up in a comparison.
    std::string text = "unanswered";
};

// The responder lives on this stack frame and its text is read as soon as dispatch_command
// returns, so the answer has to arrive during that call. A command that needs the record therefore
// blocks here until the record is made.
std::string answer(const PreviewState& state, std::string_view command) {
    AnswerText responder;
    EXPECT_TRUE(dispatch_command(state, command, "{}", responder));
    return responder.text;
}

// The result points into args. In a call such as begin_startup(pointers({path})) the strings die
// at the end of that statement, so work that continues in the background cannot rely on these
// pointers.
std::vector<const char*> pointers(const std::vector<std::string>& args) {
    std::vector<const char*> list;
    for (const std::string& arg : args)
        list.push_back(arg.c_str());
    return list;
}

TEST(StartUp, GivesThePageTheSameAnswersWhenTheRecordIsBuiltBesideTheWindow) {
    TempDir dir;
    const std::string notes = dir.write("notes.md", "# Notes\n");
    // The length 8 is given explicitly for the PNG signature. The 40 filler bytes after it make a
    // 48-byte file that starts like a PNG but holds no valid image.
    const std::string dot = dir.write("dot.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\x01'));
    const std::string tiff = dir.join("photo.tiff");
    const std::string large = dir.join("large.jpg");
    // Decoded by the build's own helper, which a program in the build tree finds; the JPEG gets a first screen.
    ASSERT_EQ(std::system(("convert -size 60x40 gradient:red-blue '" + tiff +
                           "' && convert -size 1600x1200 gradient: '" + large + "'")
                              .c_str()),
              0);
    const std::vector<std::string> cases[] = {
        {}, {notes}, {dot}, {tiff}, {large}, {"dot.png"}, {dir.join("missing.md")}, {dir.path()}, {"--help", notes},
    };
    for (const auto& args : cases) {
        // The first case has no arguments, and front() on an empty vector is undefined.
        SCOPED_TRACE(args.empty() ? "no argument" : args.front());
        const std::shared_ptr<const PreviewState> before = prepare_startup(pointers(args), dir.path());
        const std::shared_ptr<const PreviewState> beside = begin_startup(pointers(args), dir.path());
        // The record is asked for twice to show that answering once does not use it up.
        for (const std::string_view command : {"get_file_preview", "get_sibling_images", "get_file_preview"}) {
            SCOPED_TRACE(command);
            EXPECT_EQ(answer(*beside, command), answer(*before, command));
        }
    }
    // Equal answers above could both be failures, so this checks that the TIFF really came out as
    // a JPEG.
    const std::shared_ptr<const PreviewState> decoded = begin_startup(pointers({tiff}));
    EXPECT_NE(answer(*decoded, "get_file_preview").find(R"("mime_type":"image/jpeg")"), std::string::npos)
        << "the helper decoded the picture";
}

TEST(StartUp, AnswersTheRecordOnceItIsMadeWithoutHoldingTheCaller) {
    TempDir dir;
    const std::string path = dir.write("photo.tiff", "II*");
    std::promise<void> go;
    std::shared_future<void> allowed = go.get_future().share();
    std::atomic<bool> made = false;
    // Stands in for a slow read or decode: waits until the test lets it finish (or gives up after 20 seconds).
    auto slow = [&](const std::string& passed, const std::string& file, const DecodedDelivery&) {
        // The limit keeps the test from hanging: if begin_startup ran this on the calling thread,
        // go.set_value() below could not be reached. The wait would then time out, made would be
        // true, and the check after begin_startup would fail.
        allowed.wait_for(std::chrono::seconds(20));
        made = true;
        return passed + " from " + file;
    };

    const std::shared_ptr<const PreviewState> state = begin_startup(pointers({path}), "", slow);
    EXPECT_FALSE(made) << "start-up returned only once the record was made";
    // What needs no record is answered meanwhile.
    const std::string siblings = answer(*state, "get_sibling_images");
    EXPECT_NE(siblings.find(R"("files":["photo.tiff"])"), std::string::npos) << siblings;
    // Asked from another thread because the answer waits for the record, while this thread still
    // has to release it.
    std::future<std::string> preview =
        std::async(std::launch::async, [&state] { return answer(*state, "get_file_preview"); });
    go.set_value();
    // The path is absolute, so the passed argument and the file to open are the same text.
    EXPECT_EQ(preview.get(), "resolved " + path + " from " + path);
    EXPECT_TRUE(made);
}

// A large JPEG's comes from the first-screen helper, a decoded picture's from the decoder helper.
TEST(StartUp, MakesAFirstScreenForLargePicturesOnlyAndKeepsADecodedPictureBesideItsRecord) {
    TempDir dir;
    ASSERT_EQ(
        std::system(("cd '" + dir.path() +
                     "' && convert -size 1600x1200 gradient: large.jpg && convert -size 300x200 gradient: small.jpg"
                     " && convert -size 3200x2400 gradient: -orient RightTop turned.tiff"
                     " && convert -size 3200x2400 xc:none -fill red -draw 'circle 900,700 500,500' alpha.tiff"
                     " && convert -size 1500x1100 gradient: small.tiff")
                        .c_str()),
        0);
    const std::string notes = dir.write("notes.md", "# Notes\n");
    // Expected sizes follow from the fixtures: large.jpg at 1600x1200 halves to 800x600, and
    // alpha.tiff at 3200x2400 is quartered to the same. The RightTop orientation swaps the sides
    // of turned.tiff, giving 2400x3200 and 600x800. The transparent picture is expected as PNG,
    // since JPEG has no alpha channel.
    static const struct {
        std::string path;
        std::optional<PictureSize> first_screen;
        std::optional<PictureSize> picture;  // decoded by the helper, kept beside the record
        const char* mime_type = "image/jpeg";
    } cases[] = {
        {"large.jpg", PictureSize{800, 600}, std::nullopt},  // relative to the caller's folder, as the record takes it
        {"small.jpg", std::nullopt, std::nullopt},
        {"turned.tiff", PictureSize{600, 800}, PictureSize{2400, 3200}},  // upright, as the record's picture
        {"alpha.tiff", PictureSize{800, 600}, PictureSize{3200, 2400}, "image/png"},
        {"small.tiff", std::nullopt, PictureSize{1500, 1100}},
        {"notes.md", std::nullopt, std::nullopt},
        {"missing.jpg", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::shared_ptr<const PreviewState> state = begin_startup(pointers({c.path}), dir.path());
        const FirstScreen picture = state->file_state.first_screen().get();
        // ASSERT rather than EXPECT, so that a mismatch ends the test before the remaining checks.
        ASSERT_EQ(picture != nullptr, c.first_screen.has_value());
        if (picture) {
            EXPECT_EQ(picture->mime_type, c.mime_type);
            EXPECT_EQ(picture_dimensions(picture->bytes), c.first_screen);
        }
        // The record names the decoded picture instead of carrying it; any other keeps its Base64 text.
        const StartupPicture whole = state->file_state.picture().get();
        ASSERT_EQ(whole != nullptr, c.picture.has_value());
        const std::string record = answer(*state, "get_file_preview");
        // Compares two booleans, so it fails both when a decoded picture is not named in the
        // record and when a record names one that was not kept.
        EXPECT_EQ(record.find(R"("content":"brevora://picture/")") != std::string::npos, c.picture.has_value())
            << record.substr(0, 200);
        if (whole) {
            EXPECT_EQ(whole->mime_type, c.mime_type);
            EXPECT_EQ(picture_dimensions(whole->bytes), c.picture);
        }
    }
}

// A PDF's record names its first page, which start-up draws in the same helper run and keeps beside the record; no
// first screen is made for it, so that the page never shows the first page as an image.
TEST(StartUp, KeepsAPdfsFirstPageBesideItsRecord) {
    TempDir dir;
    dir.write("one.pdf",
              "%PDF-1.4\n1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj\n"
              "2 0 obj <</Type /Pages /Kids [3 0 R] /Count 1>> endobj\n"
              "3 0 obj <</Type /Page /Parent 2 0 R /MediaBox [0 0 200 100]>> endobj\n"
              "trailer <</Root 1 0 R>>\n%%EOF\n");
    const std::shared_ptr<const PreviewState> state = begin_startup(pointers({"one.pdf"}), dir.path());
    const std::string record = answer(*state, "get_file_preview");
    // The content is itself JSON inside a JSON string, so the backslashes in this raw literal are
    // really present in the answer. The size is the MediaBox, 200 by 100.
    EXPECT_NE(record.find(R"("content":"{\"pages\":1,\"sizes\":[[200.0,100.0]],\"first_page\":\"brevora://picture/\")"),
              std::string::npos)
        << record;
    EXPECT_EQ(state->file_state.first_screen().get(), nullptr);
    const StartupPicture first_page = state->file_state.picture().get();
    ASSERT_NE(first_page, nullptr);
    EXPECT_EQ(first_page->mime_type, "image/png");
    // 200x100 scaled by 3.85 gives 770x385. The parentheses keep the macro from splitting its
    // argument at the comma inside the braces.
    EXPECT_EQ(picture_dimensions(first_page->bytes), (PictureSize{770, 385}));
}

}  // namespace
}  // namespace brevora::core
