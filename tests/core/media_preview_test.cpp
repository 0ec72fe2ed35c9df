#include "core/preview/media_preview.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "core/preview/preview_builder.hpp"
#include "test_support.hpp"

namespace brevora::core {
namespace {

using namespace std::string_literals;
using brevora::test::TempDir;

constexpr const char* dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string read_whole(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string little32(std::uint32_t value) {
    return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
            static_cast<char>(value >> 24)};
}

// A second of silent 8 kHz mono 8-bit PCM, with a RIFF INFO title when title is not empty.
std::string wave(std::string_view title) {
    const std::string samples(8000, '\x80');
    std::string format = "fmt "s + little32(16) + "\x01\0\x01\0"s + little32(8000) + little32(8000) + "\x01\0\x08\0"s;
    std::string info;
    if (!title.empty()) {
        std::string name(title);
        name.push_back('\0');
        if (name.size() % 2 != 0)
            name.push_back('\0');
        const std::string entry = "INAM"s + little32(static_cast<std::uint32_t>(name.size())) + name;
        info = "LIST"s + little32(static_cast<std::uint32_t>(4 + entry.size())) + "INFO" + entry;
    }
    const std::string body = "WAVE"s + format + info + "data" + little32(8000) + samples;
    return "RIFF"s + little32(static_cast<std::uint32_t>(body.size())) + body;
}

nlohmann::json record_of(const std::string& path) {
    const result<std::string> built = preview_file(path);
    EXPECT_TRUE(built.ok()) << built.message();
    return built ? nlohmann::json::parse(built.value()) : nlohmann::json{};
}

TEST(MediaRecord, NamesTheVideoItPlaysByItsAbsoluteFileUrl) {
    const TempDir dir;
    const auto record = record_of(dir.write("my clip #1.bin",
                                            "\0\0\0\x18"
                                            "ftypisom"s +
                                                std::string(100, '\0')));
    EXPECT_EQ(record["file_type"], "video");
    const auto content = nlohmann::json::parse(record["content"].get<std::string>());
    EXPECT_EQ(content["source"], "file://" + dir.join("my%20clip%20%231.bin"));
}

TEST(MediaRecord, ReadsASongsTagsInTheHelperAndStillPlaysOneWithout) {
    const TempDir dir;
    const auto tagged = record_of(dir.write("tone.wav", wave("Tone <b>one</b>")));
    ASSERT_EQ(tagged["file_type"], "audio");
    const auto content = nlohmann::json::parse(tagged["content"].get<std::string>());
    EXPECT_EQ(content["title"], "Tone <b>one</b>");
    EXPECT_DOUBLE_EQ(content["duration"].get<double>(), 1.0);
    EXPECT_EQ(content["cover"], "");

    // A song whose tags cannot be read is still a song, with empty tags.
    const auto damaged = record_of(dir.write("damaged.mp3", "ID3\x03\0\0\x7F\x7F\x7F\x7F"s + std::string(64, '\xFF')));
    ASSERT_EQ(damaged["file_type"], "audio");
    const auto empty = nlohmann::json::parse(damaged["content"].get<std::string>());
    EXPECT_EQ(empty["title"], "");
    EXPECT_EQ(empty["source"], "file://" + dir.join("damaged.mp3"));
}

TEST(MediaRecord, DescribesAFontFromItsOwnTablesOrSaysWhyItCannot) {
    const std::string font = read_whole(dejavu);
    if (font.empty())
        GTEST_SKIP() << "fonts-dejavu-core holds the test font";
    const TempDir dir;
    const auto record = record_of(dir.write("face", font));
    ASSERT_EQ(record["file_type"], "font");
    const auto content = nlohmann::json::parse(record["content"].get<std::string>());
    EXPECT_EQ(content["faces"], 1);
    const auto& face = content["list"].at(0);
    EXPECT_EQ(face["family"], "DejaVu Sans");
    EXPECT_EQ(face["style"], "Book");
    EXPECT_EQ(face["version"], "Version 2.37");
    EXPECT_GT(face["glyphs"].get<int>(), 5000);
    EXPECT_NE(face["scripts"].get<std::string>().find("Latin, Greek, Cyrillic"), std::string::npos);
    EXPECT_FALSE(face["licence"].get<std::string>().empty());

    for (const std::string& broken : {font.substr(0, 200), "\0\x01\0\0"s + std::string(60, '\xEE')}) {
        const auto card = record_of(dir.write("broken.ttf", broken));
        EXPECT_EQ(card["file_type"], "unsupported");
        EXPECT_TRUE(card["content"].get<std::string>().starts_with("Error: Cannot read font: ")) << card["content"];
    }
}

TEST(FontPicture, DrawsTheSampleAndGlyphTilesOfTheFontAlone) {
    const std::string font = read_whole(dejavu);
    if (font.empty())
        GTEST_SKIP() << "fonts-dejavu-core holds the test font";
    const TempDir dir;
    const std::string path = dir.write("face.ttf", font);
    for (const char* address : {"sample?face=0&width=300&scale=2", "glyphs?face=0&first=64&width=300&scale=2"}) {
        SCOPED_TRACE(address);
        const result<Picture> picture = font_picture_for_page(path, font_picture_request(address).value());
        ASSERT_TRUE(picture.ok()) << picture.message();
        EXPECT_EQ(picture->mime_type, "image/png");
        // 300 CSS pixels at two device pixels each: the sample is 600 wide, the tile four cells of 128.
        const auto width =
            static_cast<unsigned char>(picture->bytes[18]) << 8 | static_cast<unsigned char>(picture->bytes[19]);
        EXPECT_EQ(width, std::string_view(address).starts_with("sample") ? 600 : 512);
    }
    const result<Picture> beyond =
        font_picture_for_page(path, font_picture_request("sample?face=3&width=300&scale=1").value());
    EXPECT_FALSE(beyond.ok());
    // The font host draws only a font: any other previewed file is refused before a helper starts.
    const result<Picture> other = font_picture_for_page(dir.write("notes.txt", "text\n"),
                                                        font_picture_request("sample?face=0&width=9&scale=1").value());
    ASSERT_FALSE(other.ok());
    EXPECT_NE(other.message().find("is not a font"), std::string::npos);
}

TEST(FontPictureRequest, TakesExactlyItsOwnDecimalParameters) {
    static const struct {
        const char* address;
        bool valid;
        helper::Mode mode;
        std::vector<std::string> arguments;
    } cases[] = {
        {"sample?face=0&width=736&scale=1", true, helper::Mode::FontSample, {"0", "736", "1"}},
        {"sample?scale=2&width=736&face=1", true, helper::Mode::FontSample, {"1", "736", "2"}},
        {"glyphs?face=0&first=128&width=736&scale=1", true, helper::Mode::FontGlyphs, {"0", "128", "736", "1"}},
        {"sample?face=0&width=736", false, {}, {}},
        {"sample?face=0&width=736&scale=1&face=1", false, {}, {}},
        {"sample?face=0&width=736&scale=1&x=1", false, {}, {}},
        {"sample?face=-1&width=736&scale=1", false, {}, {}},
        {"sample?face=0&width=7e2&scale=1", false, {}, {}},
        {"sample?face=0&width=9999999999&scale=1", false, {}, {}},
        {"sample?face=0&width=&scale=1", false, {}, {}},
        {"sample", false, {}, {}},
        {"../etc/passwd?face=0&width=1&scale=1", false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const result<FontPictureRequest> request = font_picture_request(c.address);
        ASSERT_EQ(request.ok(), c.valid);
        if (c.valid) {
            EXPECT_EQ(request->mode, c.mode);
            EXPECT_EQ(request->arguments, c.arguments);
        }
    }
}

}  // namespace
}  // namespace brevora::core
