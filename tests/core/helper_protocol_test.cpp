/*
 * These tests pin down the text protocol between a helper process and the viewer that reads its
 * output. Most of them build a string, by hand or with the protocol's own writers, and hand it to
 * the matching reader, which returns a state or an empty optional instead of a partial result.
 * Output with a first screen is read in two steps: first_screen_part measures the leading part,
 * and picture_answer takes what remains after that length.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/helper/protocol.hpp"

namespace brevora::core::helper {
namespace {

// Arriving means the bytes so far could still grow into a first screen, so "first-sc" waits, while
// "image/" already differs from the tag and is Absent. A header of 100 digits without a line end
// is Absent too, so a reader does not wait for it forever.
TEST(FirstScreenPart, ReadsTheFirstScreenAheadOfThePictureOnceAllOfItHasArrived) {
    using enum FirstScreenState;
    static const struct {
        const char* what;
        std::string out;
        FirstScreenState state;
        const char* mime_type;  // of a whole first screen
        const char* bytes;
        // Counts the header line and the picture together, and stays 0 unless the state is Whole.
        // For the JPEG row the header takes 26 bytes and the picture 5, so the answer starts at
        // offset 31.
        std::size_t length;
    } cases[] = {
        {"nothing yet", "", Arriving, "", "", 0},
        {"part of the tag", "first-sc", Arriving, "", "", 0},
        {"part of the header", "first-screen image/jp", Arriving, "", "", 0},
        {"part of the picture", "first-screen image/jpeg 5\nabc", Arriving, "", "", 0},
        {"all of it", "first-screen image/jpeg 5\nabcdeimage/jpeg\nxyz", Whole, "image/jpeg", "abcde", 31},
        {"a PNG", "first-screen image/png 2\nabimage/png\n", Whole, "image/png", "ab", 27},
        {"an empty picture", "first-screen image/jpeg 0\nimage/jpeg\n", Whole, "image/jpeg", "", 26},
        {"the picture alone", "image/jpeg\nabc", Absent, "", "", 0},
        {"a short answer", "image/", Absent, "", "", 0},
        {"another type", "first-screen text/html 3\n<p>", Absent, "", "", 0},
        {"no length", "first-screen image/jpeg\nabc", Absent, "", "", 0},
        {"a length that is not a number", "first-screen image/jpeg 1e3\nabc", Absent, "", "", 0},
        {"a header that never ends", "first-screen " + std::string(100, '9'), Absent, "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FirstScreenPart part = first_screen_part(c.out);
        EXPECT_EQ(part.state, c.state);
        EXPECT_EQ(part.picture.mime_type, c.mime_type);
        EXPECT_EQ(part.picture.bytes, c.bytes);
        EXPECT_EQ(part.length, c.length);
    }
}

// What a helper writes with the protocol's own lines, the viewer reads back: the first screen, then the answer.
TEST(HelperAnswer, ReadsBackWhatTheHelperWrote) {
    // Nothing separates "ab" from the answer line: only the length 2 in the header tells where the
    // picture ends. The explicit size 4 keeps the NUL byte, which a plain literal would lose.
    const std::string out =
        first_screen_line("image/png", 2) + "ab" + answer_line("image/jpeg") + std::string("\xFF\xD8\n\0", 4);
    const FirstScreenPart part = first_screen_part(out);
    // Must stop the test here, since the length used below to cut off the first screen is
    // meaningful only for a whole one.
    ASSERT_EQ(part.state, FirstScreenState::Whole);
    EXPECT_EQ(part.picture.mime_type, "image/png");
    EXPECT_EQ(part.picture.bytes, "ab");
    const std::optional<Picture> picture = picture_answer(Mode::Raster, out.substr(part.length));
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->mime_type, "image/jpeg");
    EXPECT_EQ(picture->bytes, std::string("\xFF\xD8\n\0", 4));

    for (const char* malformed : {"hello", "text/html\n<p>", "image/jpeg", "image/gif\nGIF89a"}) {
        SCOPED_TRACE(malformed);
        EXPECT_EQ(picture_answer(Mode::Raster, malformed).has_value(), false);
    }
}

// An answer is believed only in the types its route leads to: a picture decoder that answers SVG (a document the
// web view would parse) or an SVG check that answers a picture is refused.
TEST(HelperAnswer, TakesOnlyTheTypesOfItsMode) {
    // Each mode appears once refused and once taken. FirstScreen refuses PNG as its answer,
    // although a first screen sent ahead of a picture may be PNG.
    static const struct {
        Mode mode;
        const char* answer;
        bool taken;
    } cases[] = {
        {Mode::Raster, "image/svg+xml\n<svg/>", false},   {Mode::CameraRaw, "image/svg+xml\n<svg/>", false},
        {Mode::FirstScreen, "image/png\n\x89PNG", false}, {Mode::Svg, "image/png\n\x89PNG", false},
        {Mode::Raster, "image/png\n\x89PNG", true},       {Mode::CameraRaw, "image/jpeg\n\xFF\xD8", true},
        {Mode::Svg, "image/svg+xml\n<svg/>", true},       {Mode::FirstScreen, "image/jpeg\n\xFF\xD8", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // The same answer occurs under several modes, so the trace alone would not identify the
        // failing row.
        EXPECT_EQ(picture_answer(c.mode, c.answer).has_value(), c.taken) << mode_word(c.mode);
    }
}

// The PDF helper's request word: what the viewer writes, the helper reads back; anything else it refuses.
TEST(PdfRequest, ReadsBackTheWordTheViewerWritesAndRefusesAnyOther) {
    // These sit on the accepted limits: page from 1 to 4294967295, width from 0 to 8192.
    for (const PdfRequest request : {PdfRequest{1, 800}, PdfRequest{100000, 0}, PdfRequest{4294967295U, 8192}}) {
        const auto read = pdf_request(pdf_request_word(request));
        ASSERT_TRUE(read.has_value()) << pdf_request_word(request);
        EXPECT_EQ(read->page, request.page);
        EXPECT_EQ(read->width, request.width);
    }
    // Page 4294967296 would wrap to 0 in 32 bits, so it must be refused rather than truncated.
    // Order is fixed, and a trailing comma or a missing number is an error.
    for (const char* word : {"", "page=1", "page=0,width=800", "page=1,width=8193", "page=4294967296,width=1",
                             "page=1,width=800,", "width=800,page=1", "page=-1,width=800", "page=1,width="}) {
        SCOPED_TRACE(word);
        EXPECT_FALSE(pdf_request(word).has_value());
    }
}

// A fields answer comes back as written: text from the file cannot break its lines, and a picture after the fields
// keeps every byte (its own line breaks included).
TEST(FieldsAnswer, ReadsBackTheFieldsAndThePictureAHelperWrote) {
    // Holds two line breaks in a row, the same bytes as the blank line that ends the fields, so
    // the reader must split at the first one only.
    const std::string picture("\xFF\xD8\n\n\0\xFF", 6);
    const std::string out = answer_line(fields_type) + field_line("title", "two\nlines\tand\rtab") +
                            field_line("face", "0") + field_line("face", "1") + field_line("picture", "image/jpeg") +
                            "\n" + picture;
    const std::optional<Fields> fields = fields_answer(out);
    ASSERT_TRUE(fields.has_value());
    // Repeated names stay separate rows in written order, and the picture field is not among them.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"title", "two lines and tab"}, {"face", "0"}, {"face", "1"}};
    EXPECT_EQ(fields->rows, rows);
    ASSERT_TRUE(fields->picture.has_value());
    EXPECT_EQ(fields->picture->mime_type, "image/jpeg");
    EXPECT_EQ(fields->picture->bytes, picture);

    // The type line alone is a valid answer with no fields.
    const std::optional<Fields> bare = fields_answer(answer_line(fields_type));
    ASSERT_TRUE(bare.has_value());
    EXPECT_TRUE(bare->rows.empty());
    EXPECT_FALSE(bare->picture.has_value());

    const std::string head = answer_line(fields_type);
    // The last two rows announce a picture but lack the blank line or any bytes after it; unlike a
    // first screen, this picture may not be empty.
    for (const std::string& malformed :
         {std::string("image/png\nx"), head + "no tab\n", head + "picture\timage/svg+xml\n\n<svg/>",
          head + "picture\timage/png\n", head + "picture\timage/png\n\n"}) {
        SCOPED_TRACE(malformed);
        EXPECT_FALSE(fields_answer(malformed).has_value());
    }
}

}  // namespace
}  // namespace brevora::core::helper
