/*
 * Checks the JSON text written for a FilePreview, both by to_json, which returns a new string, and
 * by append_json, which adds to an existing one. Exact comparisons fix key order and spacing, and
 * parsing the text back shows that escaped values survive.
 */
#include "core/preview/file_preview.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <string>

namespace brevora::core {
namespace {

TEST(FilePreviewJson, WritesTheSevenKeysCompactlyInTheirFixedOrder) {
    // The fields are filled by position, so reordering the struct's members would break these
    // tests or mix up the strings.
    const FilePreview preview{"code", "fn main() {}\n", "text/x-rust", "main.rs", 13, "rust", false};
    EXPECT_EQ(to_json(preview),
              R"({"file_type":"code","content":"fn main() {}\n","mime_type":"text/x-rust","file_name":"main.rs",)"
              R"("file_size":13,"language":"rust","truncated":false})");
}

TEST(FilePreviewJson, WritesEmptyFieldsAsEmptyStringsAndLargeSizesAsPlainDigits) {
    const FilePreview preview{
        "unsupported", "", "application/octet-stream", "unknown", std::numeric_limits<std::uint64_t>::max(), "", true};
    // The largest 64-bit value is compared as text, because a detour through a double would round
    // it.
    EXPECT_EQ(to_json(preview),
              R"({"file_type":"unsupported","content":"","mime_type":"application/octet-stream",)"
              R"("file_name":"unknown","file_size":18446744073709551615,"language":"","truncated":true})");
}

TEST(FilePreviewJson, EscapesContentAndNameAndStillParses) {
    const FilePreview preview{
        "text", "say \"hi\"\\\t\x01\x1f\x7f caf\xC3\xA9\n", "text/plain", "we\"ird\\na\xE2\x80\xA8me.txt", 42, "",
        false};
    const std::string json = to_json(preview);
    // Control characters below 0x20 are escaped, while DEL and UTF-8 bytes pass through raw.
    EXPECT_NE(json.find(R"("content":"say \"hi\"\\\t\u0001\u001f)"
                        "\x7f"
                        " caf\xC3\xA9\\n\""),
              std::string::npos);
    // The name holds a backslash followed by the letter n; undoubled, it would be read back as a
    // newline.
    EXPECT_NE(json.find(R"("file_name":"we\"ird\\na)"
                        "\xE2\x80\xA8"
                        R"(me.txt")"),
              std::string::npos);

    const auto parsed = nlohmann::json::parse(json);
    EXPECT_EQ(parsed.at("content").get<std::string>(), preview.content);
    EXPECT_EQ(parsed.at("file_name").get<std::string>(), preview.file_name);
    EXPECT_EQ(parsed.at("file_size").get<std::uint64_t>(), 42u);
}

TEST(FilePreviewJson, AppendKeepsWhatIsAlreadyWritten) {
    const FilePreview preview{"image", "Zg==", "image/png", "a.png", 1, "", false};
    // Starting with a bracket shows that appending does not clear the string.
    std::string out = "[";
    append_json(out, preview);
    out += ",";
    append_json(out, preview);
    out += "]";
    EXPECT_EQ(out, "[" + to_json(preview) + "," + to_json(preview) + "]");
    EXPECT_EQ(nlohmann::json::parse(out).size(), 2u);
}

}  // namespace
}  // namespace brevora::core
