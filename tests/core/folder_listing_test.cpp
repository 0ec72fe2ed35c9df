// A folder's listing: names in the stepping order with the folders first, each entry described without opening
// anything but a sub-folder (a FIFO would hang a read, a link may lead anywhere), and the rows the page asks for as
// it scrolls, through get_folder_rows.

#include "core/preview/folder_listing.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/preview/commands.hpp"
#include "core/preview/startup.hpp"
#include "core/unique_fd.hpp"
#include "test_support.hpp"

namespace brevora::core {
namespace {

using test::TempDir;

// Binding creates the socket's entry in the folder, and that entry stays after the descriptor is
// closed on return. The function returns void because ASSERT_EQ leaves it with a plain return.
void make_socket(const std::string& path) {
    const unique_fd server(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed and its last byte is never written, so the path stays
    // terminated. The path has to fit in sun_path.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(server.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
}

// Lists a folder through a descriptor that is closed on return, so the tests use the listing after
// the folder is closed. A failure is recorded with EXPECT_TRUE and gives an empty listing, since
// an ASSERT can't leave a function that returns a value.
FolderListing listing_of(const std::string& directory) {
    const unique_fd folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    result<FolderListing> listing = list_folder(folder.get(), directory);
    EXPECT_TRUE(listing.ok()) << (listing ? "" : listing.message());
    return listing ? std::move(listing).value() : FolderListing{};
}

TEST(FolderListing, PutsFoldersFirstInNameOrderAndDescribesEveryKindOfEntryWithoutOpeningIt) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.join("beta").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.join("Alpha").c_str(), 0755), 0);
    for (const char* item : {"Alpha/1", "Alpha/2", "Alpha/3"})
        dir.write(item, "");
    dir.write("b.txt", "12345");
    dir.write(".hidden", "x");
    dir.write("A.txt", "");
    // Opening a FIFO for reading would normally wait for a writer, so a listing that opened its
    // entries would hang here.
    ASSERT_EQ(::mkfifo(dir.join("pipe").c_str(), 0644), 0);
    make_socket(dir.join("socket"));
    ASSERT_EQ(::symlink("nowhere", dir.join("dangling").c_str()), 0);
    // The two links point at each other, so following either one never reaches a file.
    ASSERT_EQ(::symlink("loop-b", dir.join("loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", dir.join("loop-b").c_str()), 0);
    ASSERT_EQ(::symlink("b.txt", dir.join("to-b").c_str()), 0);
    ASSERT_EQ(::symlink("beta", dir.join("to-beta").c_str()), 0);

    const FolderListing listing = listing_of(dir.path());
    EXPECT_EQ(listing.folders, 2U);
    // Everything that is not itself a folder counts as a file: three regular files, five links,
    // the pipe and the socket. The link to beta is among them and is also listed after the real
    // folders.
    EXPECT_EQ(listing.files, 10U);
    // 1 byte for .hidden, 0 for A.txt and 5 for b.txt. The 5 bytes that to-b shows belong to its
    // target and are not added again.
    EXPECT_EQ(listing.total_size, 6U);

    const nlohmann::json rows = nlohmann::json::parse(folder_rows_json(listing, 0, 100))["rows"];
    std::vector<std::string> shown;
    for (const auto& row : rows) {
        // Flattens a row to name, kind, size, item count, an optional "hidden" and the note in
        // brackets. A -1 means that the value doesn't apply or isn't known, which keeps it apart
        // from a true 0 such as the size of A.txt or the items of beta.
        shown.push_back(row["name"].get<std::string>() + " " + row["kind"].get<std::string>() + " " +
                        std::to_string(row["size"].get<long>()) + " " + std::to_string(row["items"].get<long>()) +
                        (row["hidden"].get<bool>() ? " hidden" : "") + " [" + row["note"].get<std::string>() + "]");
    }
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Alpha folder -1 3 []",
                         "beta folder -1 0 []",
                         ".hidden file 1 -1 hidden []",
                         "A.txt file 0 -1 []",
                         "b.txt file 5 -1 []",
                         "dangling link -1 -1 [→ nowhere (missing)]",
                         "loop-a link -1 -1 [→ loop-b (a loop of links)]",
                         "loop-b link -1 -1 [→ loop-a (a loop of links)]",
                         "pipe fifo -1 -1 [named pipe, not opened]",
                         "socket socket -1 -1 [socket, not opened]",
                         "to-b link 5 -1 [→ b.txt]",
                         "to-beta link -1 -1 [→ beta (folder)]",
                     }));
}

TEST(FolderListing, StopsCountingAFullSubFolderAndSaysWhyOneCannotBeRead) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.join("full").c_str(), 0755), 0);
    // The loop runs up to and including the limit, so the folder holds one file more than is
    // counted and more_items has to be true.
    for (std::size_t i = 0; i <= folder_item_count_limit; ++i)
        dir.write("full/" + std::to_string(i), "");
    ASSERT_EQ(::mkdir(dir.join("locked").c_str(), 0000), 0);
    // Root can read a folder of mode 0000, so the listing is made without privileges; otherwise
    // "locked" would show 0 items and no reason. The rows come back as JSON text and are checked
    // outside.
    const result<std::string> rows = test::run_unprivileged([&] {
        const FolderListing listing = listing_of(dir.path());
        return folder_rows_json(listing, 0, 10);
    });
    ASSERT_TRUE(rows.ok()) << rows.message();
    const nlohmann::json parsed = nlohmann::json::parse(rows.value())["rows"];
    ASSERT_EQ(parsed.size(), 2U);
    EXPECT_EQ(parsed[0]["items"], folder_item_count_limit);
    EXPECT_EQ(parsed[0]["more_items"], true);
    // A folder that can't be read keeps its row, with -1 for the count and the reason in its note,
    // and doesn't make the whole listing fail.
    EXPECT_EQ(parsed[1]["items"], -1);
    EXPECT_EQ(parsed[1]["note"], "cannot be read: Permission denied (os error 13)");
}

TEST(FolderListing, ShowsNamesThatMisleadEscapedAndLeavesOutTheTotalOfALargeFolder) {
    TempDir dir;
    dir.write("line\nbreak", "");
    dir.write("bad\xFF", "");
    // With the two odd names, the folder has two entries more than the limit, so the total is left
    // unset and not given as a partial sum.
    for (std::size_t i = 0; i < folder_total_size_limit; ++i)
        dir.write("f" + std::to_string(i), "");
    const FolderListing listing = listing_of(dir.path());
    EXPECT_FALSE(listing.total_size.has_value());
    const nlohmann::json rows = nlohmann::json::parse(folder_rows_json(listing, 0, 2))["rows"];
    // The byte FF is not valid UTF-8 and can't stand in JSON as it is, so the name arrives as a
    // backslash followed by xFF.
    EXPECT_EQ(rows[0]["name"], "bad\\xFF");
    EXPECT_EQ(rows[1]["name"], "f0");
    // Five rows are asked for from the last index; the range is shortened to the one row that
    // exists.
    const nlohmann::json last = nlohmann::json::parse(folder_rows_json(listing, listing.entries.size() - 1, 5));
    ASSERT_EQ(last["rows"].size(), 1U);
    EXPECT_EQ(last["rows"][0]["name"], "line\\nbreak");
    EXPECT_EQ(last["rows"][0]["escaped"], true);
}

// The answer to a call, resolved or rejected.
class Answer : public Responder {
public:
    // Both outcomes end up in one string. Only a rejection gets the "rejected: " prefix, which no
    // JSON value can start with, so the test can tell them apart.
    void resolve(const std::string& json_value) override { text = json_value; }
    void reject(std::string message) override { text = "rejected: " + message; }
    std::string text;
};

// A range that runs past the end is shortened, and a start equal to the number of rows, 300, gives
// an empty list. A negative start, a missing argument and a start-up path that is a file are
// rejected.
TEST(GetFolderRows, AnswersRangesOfTheStartUpFolderAndRefusesEverythingElse) {
    TempDir dir;
    // Counting from 1000 gives every name four digits, so name order matches number order and row
    // 250 is n1250.
    for (int i = 0; i < 300; ++i)
        dir.write("n" + std::to_string(1000 + i), "");
    const std::string folder = dir.path();
    const std::string file = dir.join("n1000");
    const struct {
        const char* path;
        const char* args;
        std::string answer;
    } cases[] = {
        {folder.c_str(), R"({"start":250,"count":2})", "250 n1250 n1251"},
        {folder.c_str(), R"({"start":299,"count":50})", "299 n1299"},
        {folder.c_str(), R"({"start":300,"count":5})", "300"},
        {folder.c_str(), R"({"start":-1,"count":5})", "rejected: Rows -1+5 out of range"},
        {folder.c_str(), R"({"start":0})",
         "rejected: command `get_folder_rows` is missing the required argument `count`"},
        {file.c_str(), R"({"start":0,"count":5})", "rejected: No folder listed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.args);
        const char* args[] = {c.path};
        // Each case starts up anew, because the folder that the command answers for comes from the
        // start-up path and not from the call's arguments.
        const auto state = begin_startup(args);
        Answer answer;
        // The return value is true for rejected calls as well; the outcome is read from the
        // answer, which must have arrived by the time the call returns.
        ASSERT_TRUE(dispatch_command(*state, "get_folder_rows", c.args, answer));
        std::string shown = answer.text;
        if (!shown.starts_with("rejected: ")) {
            const nlohmann::json parsed = nlohmann::json::parse(answer.text);
            // The answer repeats the start it was asked for, so "300" alone stands for an accepted
            // range without rows.
            shown = std::to_string(parsed["start"].get<int>());
            for (const auto& row : parsed["rows"])
                shown += " " + row["name"].get<std::string>();
        }
        EXPECT_EQ(shown, c.answer);
    }
}

}  // namespace
}  // namespace brevora::core
