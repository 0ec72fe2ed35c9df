#include "core/preview/startup.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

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

StartUpState start(const std::vector<std::string>& args) {
    std::vector<const char*> pointers;
    for (const std::string& arg : args)
        pointers.push_back(arg.c_str());
    const std::unique_ptr<StateRegistry> states = prepare_startup(pointers);
    const std::shared_ptr<FilePath> path = states->find<FilePath>();
    const std::shared_ptr<FileState> file = states->find<FileState>();
    EXPECT_TRUE(path && file) << "both state objects are registered";
    if (!path || !file)
        return {};
    const std::shared_ptr<const std::string> preview = file->preview.copy();
    if (!preview)
        return {path->path.copy(), std::nullopt};
    return {path->path.copy(), test::parse_record(*preview)};
}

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
    ASSERT_EQ(::symlink(dir.join("nowhere").c_str(), dir.join("broken.txt").c_str()), 0);
    dir.write("caf\xe9.txt", "bytes");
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
        EXPECT_EQ(state.path, c.args.front()) << "the path is kept exactly as passed";
        EXPECT_EQ(state.preview, c.preview);
    }
}

TEST(StartUp, SaysWhyAFileCannotBeReadWhetherOrNotItsPreviewNeedsReading) {
    TempDir dir;
    const std::string secret = dir.write("secret.txt", "hidden", 0000);
    const std::string archive = dir.write("secret.zip", "PK", 0000);
    const std::string open_archive = dir.write("open.zip", "PK");
    const std::string denied = "Error: Cannot read file: Permission denied (os error 13)";
    const struct {
        std::string path;
        FilePreview preview;
    } cases[] = {
        {secret, substitute(secret, denied)},
        // A card is built without reading, so the record keeps its type and size and carries the reason as well.
        {archive, FilePreview{"unsupported", denied, "application/zip", "secret.zip", 2, "", false}},
        {open_archive, FilePreview{"unsupported", "", "application/zip", "open.zip", 2, "", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const result<std::string> record = test::run_unprivileged([&] {
            const std::optional<FilePreview> preview = start({c.path}).preview;
            return preview ? to_json(*preview) : std::string("no record");
        });
        ASSERT_TRUE(record.ok()) << record.message();
        EXPECT_EQ(record.value(), to_json(c.preview));
    }
}

TEST(StartUp, GivesAFolderItsOwnTypeAndNoReason) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.join("photos").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.join("locked").c_str(), 0000), 0);
    for (const std::string name : {"photos", "locked"}) {
        SCOPED_TRACE(name);
        const result<std::string> record = test::run_unprivileged([&] {
            const std::optional<FilePreview> preview = start({dir.join(name)}).preview;
            return preview ? preview->file_type + " " + preview->mime_type + " [" + preview->content + "]"
                           : std::string("no record");
        });
        ASSERT_TRUE(record.ok()) << record.message();
        EXPECT_EQ(record.value(), "unsupported inode/directory []");
    }
}

}  // namespace
}  // namespace brevora::core
