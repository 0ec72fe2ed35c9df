/*
 * Checks the preview commands at two levels: dispatch_command called in process, and the inspect
 * tool started through run_inspect. An in-process test builds a PreviewState from start-up
 * arguments, sends a command name with JSON text, and compares the recorded answer with an
 * expected one, in many cases byte for byte. The state is const and shared by the calls of a test,
 * so a later answer can be held against an earlier one to show that nothing moved. The tool tests
 * compare exit status, standard output and standard error for the same kinds of request.
 */
#include "core/preview/commands.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "core/preview/startup.hpp"
#include "test_support.hpp"

namespace brevora::core {
namespace {

using test::run_inspect;
using test::TempDir;
using test::ToolRun;

// The flag decides how text is to be read. A default Answer, which call() returns when nothing was
// recorded, therefore looks like a rejection with an empty message.
struct Answer {
    bool resolved = false;
    std::string text;  // the JSON value when resolved, the rejection message otherwise
};

// Keeps the answers in order of arrival instead of overwriting the last one, so a command that
// answers twice, or not at all, shows up in the size of the vector.
class RecordingResponder : public Responder {
public:
    void resolve(const std::string& json_value) override { answers.push_back({true, json_value}); }
    void reject(std::string message) override { answers.push_back({false, std::move(message)}); }
    std::vector<Answer> answers;
};

// An empty list stands for a start without a file. The pointers borrow the buffers of args, which
// must stay alive and unchanged until prepare_startup returns.
std::shared_ptr<const PreviewState> start(const std::vector<std::string>& args) {
    std::vector<const char*> pointers;
    // The loop variable has to be a reference: c_str() of a per-iteration copy would dangle as
    // soon as that iteration ended.
    for (const std::string& arg : args)
        pointers.push_back(arg.c_str());
    return prepare_startup(pointers);
}

// Sends one call and checks that it was handled and answered exactly once.
Answer call(const PreviewState& state, std::string_view name, std::string_view args = "{}") {
    RecordingResponder responder;
    // These checks are EXPECT and not ASSERT because the fatal macros return without a value,
    // which does not compile in a function returning Answer.
    EXPECT_TRUE(dispatch_command(state, name, args, responder)) << name;
    EXPECT_EQ(responder.answers.size(), 1u) << name;
    // front() on an empty vector is undefined, so a missing answer, already reported by the size
    // check, is replaced with a default one.
    return responder.answers.empty() ? Answer{} : responder.answers.front();
}

// If the command resolves after all, the failure prints the JSON it gave, and that JSON is
// returned, so the caller's text comparison normally fails too.
std::string rejection(const PreviewState& state, std::string_view name, std::string_view args = "{}") {
    const Answer answer = call(state, name, args);
    EXPECT_FALSE(answer.resolved) << answer.text;
    return answer.text;
}

// Holds the part shared by the wrong-type and out-of-range messages, so that a case spells out
// just its reason. A missing index has a different sentence and does not go through here.
std::string invalid_index(const std::string& reason) {
    return "invalid argument `index` for command `load_image_by_index`: expected a signed 32-bit integer, " + reason;
}

TEST(Dispatcher, AnswersEveryFailureWithItsExactText) {
    TempDir dir;
    for (const char* name : {"a.png", "b.png", "c.png"})
        dir.write(name, "x");
    // The link's target does not exist, yet the link is expected to count as a sibling. The list
    // is a.png, album.jpg, b.png, c.png, which gives the range 0-3, and index 1 is the entry whose
    // metadata cannot be read.
    ASSERT_EQ(::symlink("nowhere", dir.join("album.jpg").c_str()), 0);
    // This folder is never created, so both commands that list it fail with error 2, each under
    // its own wording.
    const std::string missing_dir = dir.join("missing");
    const std::string missing_index = "command `load_image_by_index` is missing the required argument `index`";

    // The rows also pin which check comes first. With no file stored, a missing or mistyped index
    // is reported ahead of the missing path, while a valid index 0 gets as far as "No file path
    // stored". The indexes sit on the edges: -1 and 4 lie just outside 0-3, and 2147483648 is one
    // more than a signed 32-bit integer can hold. An empty argument text counts as invalid JSON,
    // not as an empty object.
    const struct {
        std::vector<std::string> start_up_args;
        const char* command;
        const char* args;
        std::string message;
    } cases[] = {
        {{}, "get_file_preview", "{}", "No file loaded"},
        {{}, "get_sibling_images", "{}", "No file path stored"},
        {{}, "load_image_by_index", R"({"index":0})", "No file path stored"},
        // The argument is decoded before the stored path is read.
        {{}, "load_image_by_index", "{}", missing_index},
        {{}, "load_image_by_index", R"({"index":"3"})", invalid_index("got the string \"3\"")},
        {{"/"}, "get_sibling_images", "{}", "File '/' has no parent directory"},
        {{"/"}, "load_image_by_index", R"({"index":0})", "File has no parent directory"},
        {{missing_dir + "/b.png"},
         "get_sibling_images",
         "{}",
         "Cannot read dir '" + missing_dir + "': No such file or directory (os error 2)"},
        {{missing_dir + "/b.png"},
         "load_image_by_index",
         R"({"index":0})",
         "ReadDir failed for '" + missing_dir + "': No such file or directory (os error 2)"},
        {{dir.join("b.png")}, "load_image_by_index", R"({"index":-1})", "Index -1 out of range (0-3)"},
        {{dir.join("b.png")}, "load_image_by_index", R"({"index":4})", "Index 4 out of range (0-3)"},
        {{dir.join("b.png")},
         "load_image_by_index",
         R"({"index":1})",
         "Cannot read file metadata: No such file or directory (os error 2)"},
        {{dir.join("b.png")}, "load_image_by_index", R"({})", missing_index},
        {{dir.join("b.png")},
         "load_image_by_index",
         R"({"index":1.5})",
         invalid_index("got the number 1.5, written with a fraction or exponent")},
        {{dir.join("b.png")}, "load_image_by_index", R"({"index":true})", invalid_index("got the boolean true")},
        {{dir.join("b.png")},
         "load_image_by_index",
         R"({"index":2147483648})",
         invalid_index("got 2147483648, outside the range -2147483648 to 2147483647")},
        {{dir.join("b.png")},
         "load_image_by_index",
         R"([0])",
         "invalid arguments for command `load_image_by_index`: expected a JSON object, got array"},
        {{dir.join("b.png")},
         "get_file_preview",
         "null",
         "invalid arguments for command `get_file_preview`: expected a JSON object, got null"},
        {{dir.join("b.png")},
         "get_sibling_images",
         R"({"index":)",
         "invalid arguments for command `get_sibling_images`: not valid JSON"},
        {{dir.join("b.png")},
         "get_sibling_images",
         "",
         "invalid arguments for command `get_sibling_images`: not valid JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args + " after " +
                     (c.start_up_args.empty() ? "no argument" : c.start_up_args.front()));
        // Each row gets a fresh state, since the start-up arguments are part of what varies.
        const std::shared_ptr<const PreviewState> state = start(c.start_up_args);
        EXPECT_EQ(rejection(*state, c.command, c.args), c.message);
    }
}

// An unknown name is told apart from a failed command: dispatch_command returns false and leaves
// the responder unused, so call(), which demands true and one answer, cannot be used here.
TEST(Dispatcher, GivesUpNamesThatAreNotExactlyOneOfTheThree) {
    const std::shared_ptr<const PreviewState> state = start({"/tmp"});
    // The last two views carry explicit lengths because building one from a plain literal stops at
    // the first NUL. "get_file_preview" has 16 characters, so 17 takes in a trailing NUL and 18
    // also the x behind it. A comparison that stopped at the NUL would wrongly accept both.
    for (const std::string_view name :
         {std::string_view("Get_File_Preview"), std::string_view("GET_SIBLING_IMAGES"),
          std::string_view("load_image_by_Index"), std::string_view("get_file_preview "), std::string_view(""),
          std::string_view("get_file_previews"), std::string_view("get_file_preview\0", 17),
          std::string_view("get_file_preview\0x", 18)}) {
        SCOPED_TRACE(name);
        RecordingResponder responder;
        EXPECT_FALSE(dispatch_command(*state, name, "{}", responder));
        EXPECT_TRUE(responder.answers.empty());
    }
}

TEST(Dispatcher, KeepsRejectionsShortWhateverSizeTheCallerSent) {
    TempDir dir;
    dir.write("a.png", "x");
    const std::shared_ptr<const PreviewState> state = start({dir.join("a.png")});
    // An arguments object of exactly the limit is parsed; one byte more is refused unread.
    const auto padded = [](std::size_t size) {
        std::string args = R"({"index":5,"pad":")";
        // The opening text is 18 characters and the closing quote and brace are 2, so a size of
        // 1048576 gets 1048556 letters. The size must be at least 20, or the unsigned subtraction
        // wraps round.
        args.append(size - args.size() - 2, 'p');
        return args + "\"}";
    };
    // Wrapped as a JSON string this comes to 500012 bytes, under the arguments limit, so it is
    // parsed and then refused for its type. The message quotes the first 200 digits and gives the
    // full length.
    const std::string long_index(500'000, '7');
    // In the first row the padded object reaches the range check, where index 5 misses the single
    // sibling, hence "0-0". One byte more is turned away on size alone.
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {padded(arguments_limit_bytes), "Index 5 out of range (0-0)"},
        {padded(arguments_limit_bytes + 1),
         "invalid arguments for command `load_image_by_index`: 1048577 bytes, "
         "more than the 1048576-byte limit for arguments"},
        {R"({"index":")" + long_index + "\"}",
         invalid_index("got the string \"" + long_index.substr(0, 200) + "\u2026 (500000 bytes)\"")},
    };
    for (const auto& c : cases) {
        // The trace is cut to 40 characters because the arguments run to more than a megabyte.
        SCOPED_TRACE(c.args.substr(0, 40));
        EXPECT_EQ(rejection(*state, "load_image_by_index", c.args), c.message);
    }
    // The NUL in the name has to survive into the message. The prefix is 17 characters and the
    // name 18, which makes the 35 given for the expected string.
    EXPECT_EQ(unknown_command_message(std::string_view("get_file_preview\0x", 18)),
              std::string("unknown command: get_file_preview\0x", 35));
    EXPECT_EQ(unknown_command_message(std::string(100'000, 'n')),
              "unknown command: " + std::string(200, 'n') + "\u2026 (100000 bytes)");
}

TEST(Dispatcher, AnswersTheStartUpRecordUnchangedAfterTheFileIsGoneAndAfterNavigation) {
    TempDir dir;
    const std::string notes = dir.write("notes.md", "# Title\n");
    dir.write("a.png", "A");
    dir.write("b.png", "BB");
    const std::shared_ptr<const PreviewState> state = start({notes});

    // This first answer is the reference for the one taken at the end, so the test stops here if
    // it is not a record.
    const Answer first = call(*state, "get_file_preview");
    ASSERT_TRUE(first.resolved) << first.text;
    EXPECT_EQ(first.text, R"({"file_type":"markdown","content":"# Title\n","mime_type":"text/markdown",)"
                          R"("file_name":"notes.md","file_size":8,"language":"markdown","truncated":false})");

    // notes.md is not listed among the images, so index 1 is b.png. Loading it must not replace
    // the stored start-up record.
    ASSERT_TRUE(call(*state, "load_image_by_index", R"({"index":1})").resolved);
    // With the file gone, reading it again could not yield the same content. Equal text afterwards
    // shows that the answer came from what was kept at start-up.
    ASSERT_EQ(::unlink(notes.c_str()), 0);
    const Answer after = call(*state, "get_file_preview");
    EXPECT_TRUE(after.resolved);
    EXPECT_EQ(after.text, first.text);
}

TEST(Dispatcher, StepsThroughTheSiblingsInListedOrderUnderTheirListedNames) {
    TempDir dir;
    dir.write("c.PNG", "\x89PNG\r\n\x1a\n");
    dir.write("A.gif", "GIF89a");
    dir.write("b.Jpg", "\xff\xd8\xff");
    dir.write("notes.txt", "text");
    // The files were written in the order c, A, b, so the sorted listing cannot be mere creation
    // order. Of the two paths passed, the first one sets the position: b.Jpg is at index 1.
    const std::shared_ptr<const PreviewState> state = start({dir.join("b.Jpg"), dir.join("notes.txt")});

    const Answer siblings = call(*state, "get_sibling_images");
    ASSERT_TRUE(siblings.resolved) << siblings.text;
    EXPECT_EQ(siblings.text,
              R"({"files":["A.gif","b.Jpg","c.PNG"],"current_index":1,"directory":")" + dir.path() + R"("})");

    // The content is Base64 of the bytes written above: the six of GIF89a give eight characters
    // without padding, the three of the JPEG give four, and the eight of the PNG give twelve,
    // ending in one "=".
    static const struct {
        const char* file_name;
        const char* mime_type;
        const char* content;
    } expected[] = {
        {"A.gif", "image/gif", "R0lGODlh"},
        {"b.Jpg", "image/jpeg", "/9j/"},
        {"c.PNG", "image/png", "iVBORw0KGgo="},
    };
    for (std::size_t index = 0; index < std::size(expected); ++index) {
        SCOPED_TRACE(index);
        const Answer loaded = call(*state, "load_image_by_index", R"({"index":)" + std::to_string(index) + "}");
        ASSERT_TRUE(loaded.resolved) << loaded.text;
        // The record is parsed so that single fields can be compared without fixing the field
        // order or the fields left unchecked.
        const nlohmann::json record = nlohmann::json::parse(loaded.text);
        EXPECT_EQ(record["file_type"], "image");
        EXPECT_EQ(record["file_name"], expected[index].file_name);
        EXPECT_EQ(record["mime_type"], expected[index].mime_type);
        EXPECT_EQ(record["content"], expected[index].content);
    }

    // Navigation stores nothing: the start-up file keeps its position.
    EXPECT_EQ(call(*state, "get_sibling_images").text, siblings.text);
}

// A relative path handed over with another folder (the warm instance's caller's) is found there, not in the working
// folder, while the record, the listing and the messages show it as passed.
TEST(Dispatcher, TakesARelativePathFromTheFolderItCameWith) {
    TempDir caller;
    TempDir elsewhere;
    ASSERT_EQ(::mkdir(caller.join("pictures").c_str(), 0755), 0);
    caller.write("pictures/a.png", "\x89PNG\r\n\x1a\n");
    caller.write("pictures/b.gif", "GIF89a");
    // The working folder gets a pictures folder of its own, so a lookup in the wrong place would
    // find something and list decoy.png instead of failing plainly.
    ASSERT_EQ(::mkdir(elsewhere.join("pictures").c_str(), 0755), 0);
    elsewhere.write("pictures/decoy.png", "\x89PNG\r\n\x1a\n");
    // Must be declared after elsewhere: locals are destroyed in reverse order, so this object goes
    // before the directory it was given.
    const test::WorkingDirectory inside(elsewhere.path());

    // prepare_startup is called directly because start() has no way to pass the folder that
    // relative paths belong to.
    const char* const found[] = {"pictures/b.gif"};
    const std::shared_ptr<const PreviewState> state = prepare_startup(found, caller.path());
    const nlohmann::json record = nlohmann::json::parse(call(*state, "get_file_preview").text);
    EXPECT_EQ(record["file_type"], "image");
    EXPECT_EQ(record["file_name"], "b.gif");
    EXPECT_EQ(call(*state, "get_sibling_images").text,
              R"({"files":["a.png","b.gif"],"current_index":1,"directory":"pictures"})");
    const Answer first = call(*state, "load_image_by_index", R"({"index":0})");
    ASSERT_TRUE(first.resolved) << first.text;
    EXPECT_EQ(nlohmann::json::parse(first.text)["file_name"], "a.png");

    // This path exists under the working folder but not under the caller's, so it must come out as
    // not found. The record then carries the whole path as passed, whereas a file that was found
    // shows its last component.
    const char* const missing[] = {"pictures/decoy.png"};
    const std::shared_ptr<const PreviewState> gone = prepare_startup(missing, caller.path());
    EXPECT_EQ(call(*gone, "get_file_preview").text,
              R"({"file_type":"unsupported","content":"","mime_type":"","file_name":"pictures/decoy.png",)"
              R"("file_size":0,"language":"","truncated":false})");
}

TEST(InspectCommands, SendsOneCommandThroughTheDispatcherAsThePageWould) {
    TempDir dir;
    dir.write("a.png", "A");
    const std::string b = dir.write("b.png", "BB");
    const std::string missing = dir.join("gone.md");
    // A file that cannot be found is still a normal answer: the tool prints this record and exits
    // with 0.
    const std::string not_found_record = R"({"file_type":"unsupported","content":"","mime_type":"","file_name":")" +
                                         missing + R"(","file_size":0,"language":"","truncated":false})";

    // Status 0 goes with JSON on standard output and status 1 with a message on standard error,
    // each ended by a newline, the other stream staying empty. Without --command the tool asks for
    // the file preview. After "--" the first path counts and the second has no effect. "QkI=" and
    // "QQ==" are Base64 for "BB" and "A", so the content shows which file was read.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{b},
         0,
         R"({"file_type":"image","content":"QkI=","mime_type":"image/png","file_name":"b.png","file_size":2,)"
         R"("language":"","truncated":false})"
         "\n",
         ""},
        {{missing}, 0, not_found_record + "\n", ""},
        {{"--command", "get_file_preview", "--args", "{}", "--", missing, "ignored"}, 0, not_found_record + "\n", ""},
        {{}, 1, "", "No file loaded\n"},
        {{"--command", "get_sibling_images", b},
         0,
         R"({"files":["a.png","b.png"],"current_index":1,"directory":")" + dir.path() + "\"}\n",
         ""},
        {{"--command", "load_image_by_index", "--args", R"({"index":0})", b},
         0,
         R"({"file_type":"image","content":"QQ==","mime_type":"image/png","file_name":"a.png","file_size":1,)"
         R"("language":"","truncated":false})"
         "\n",
         ""},
        {{"--command", "load_image_by_index", "--args", R"({"index":5})", b}, 1, "", "Index 5 out of range (0-1)\n"},
        {{"--command", "load_image_by_index", "--args", R"({"index":"3"})"},
         1,
         "",
         invalid_index("got the string \"3\"") + "\n"},
        {{"--command", "get_sibling_images"}, 1, "", "No file path stored\n"},
        {{"--command", "Get_File_Preview", b}, 1, "", "command `Get_File_Preview` not found\n"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args)
            shown += arg + " ";
        SCOPED_TRACE(shown);
        const ToolRun run = run_inspect(dir, c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

// Bad JSON is a usage error of the tool with its own status 2, apart from the 1 of a rejected
// command. No path is given either, so the JSON check must win over "No file path stored".
TEST(InspectCommands, RefusesMalformedArgumentsJsonWithStatusTwo) {
    TempDir dir;
    for (const char* args : {"{", "{\"index\":}", ""}) {
        SCOPED_TRACE(args);
        const ToolRun run = run_inspect(dir, {"--command", "load_image_by_index", "--args", args});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // Just the prefix is compared, since the rest of the message describes the particular
        // parse error.
        EXPECT_TRUE(run.err.starts_with("brevora-inspect: --args is not valid JSON: ")) << run.err;
    }
}

}  // namespace
}  // namespace brevora::core
