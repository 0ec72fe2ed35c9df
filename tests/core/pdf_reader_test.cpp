/*
 * Checks the PDF layout, page pictures, page words and the preview record against small documents
 * that are assembled in memory and written to a temporary directory. pdf_of makes a document from
 * page sizes, and png_size reads the dimensions back from the pictures drawn. Since the page sizes
 * are known, the expected picture sizes follow from the aspect ratio. Failures are checked at two
 * levels: the reader's functions return an error, while build_preview turns a damaged document
 * into a card.
 */
#include "core/preview/pdf_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/opened_file.hpp"
#include "core/preview/preview_builder.hpp"
#include "test_support.hpp"

namespace brevora::core {
namespace {

// A PDF of pages of the given sizes in points, each showing text, with a correct cross-reference table.
std::string pdf_of(const std::vector<std::pair<int, int>>& sizes, const std::string& text = "Hello PDF") {
    // An object's number is its index plus one. The second entry stays empty for now because the
    // page tree lists the pages, whose numbers are known only after the loop.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (const auto& [width, height] : sizes) {
        // The text starts 72 points from the left edge and 72 below the top. It goes into a PDF
        // string unescaped, so it must not hold backslashes or unbalanced parentheses.
        const std::string content = "BT /F1 24 Tf 72 " + std::to_string(height - 72) + " Td (" + text + ") Tj ET";
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
        // The size is read before this page is added, so it is the number of the content stream
        // just pushed. For the first page the stream is object 4 and the page object 5.
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
                          std::to_string(height) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                          std::to_string(objects.size()) + " 0 R >>");
        kids += std::to_string(objects.size()) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Count " + std::to_string(sizes.size()) + " /Kids [" + kids + "] >>";
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset has to be taken before the object is appended, since the table points at the
        // first byte of "N 0 obj".
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // The count is one higher than the number of objects because entry 0, the head of the free
    // list, is part of the table.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        std::string number = std::to_string(offset);
        // A table entry is exactly 20 bytes: ten digits, a space, five digits, a space, the
        // letter, a space and the newline. Offsets must therefore have at most ten digits.
        out += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Width and height from a PNG's header.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& png) {
    // PNG numbers are big-endian. The cast through unsigned char keeps bytes from 0x80 up from
    // being sign-extended into the higher bits.
    const auto word = [&png](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(png[at])) << 24 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 3]));
    };
    // The 8-byte signature, the 4-byte chunk length and the 4-byte chunk type put the width at
    // byte 16 and the height at 20, so 24 bytes are needed. Anything else gives 0 by 0, which
    // matches no expected size.
    return png.size() >= 24 && png.starts_with("\x89PNG") ? std::pair{word(16), word(20)} : std::pair{0U, 0U};
}

class PdfReader : public testing::Test {
protected:
    test::TempDir dir;
    // Members are initialized in the order of their declaration, so dir has to stay above
    // document.
    std::string document = dir.write("two pages.pdf", pdf_of({{612, 792}, {792, 612}}));
};

TEST_F(PdfReader, ReadsTheLayoutAndDrawsTheFirstPageInTheSameRun) {
    OpenedFile file = OpenedFile::open(document);
    Picture first;
    // The callback receives the first page while the layout is being read; moving it out keeps it
    // for the checks after the call.
    const auto layout = read_pdf_layout(file, [&first](Picture page) { first = std::move(page); });
    ASSERT_TRUE(layout.ok()) << layout.message();
    EXPECT_EQ(layout.value(), R"({"pages":2,"sizes":[[612.0,792.0],[792.0,612.0]]})");
    EXPECT_EQ(first.mime_type, "image/png");
    EXPECT_EQ(png_size(first.bytes), (std::pair{pdf_first_page_width, 996U}));
}

TEST_F(PdfReader, DrawsEachPageAtTheWidthAskedWithinThePixelBounds) {
    const std::string tall = dir.write("tall.pdf", pdf_of({{100, 20000}}));
    // Heights follow the page's ratio and are rounded: 300 x 612 / 792 is 231.8, so 232, and 1600
    // x 792 / 612 is 2070.6, so 2071. For the tall page the height is held at 8192 and the width
    // becomes 8192 x 100 / 20000 = 40.96, so 41.
    static const struct {
        std::uint32_t page;
        std::uint32_t width;
        bool tall;
        std::pair<std::uint32_t, std::uint32_t> size;
    } cases[] = {
        {2, 300, false, {300, 232}},
        {1, 1600, false, {1600, 2071}},
        // 800 pixels wide it would be 160,000 high: the longest side the page takes is the limit.
        {1, 800, true, {41, 8192}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " at " << c.width);
        const auto picture = pdf_page_picture(c.tall ? tall : document, c.page, c.width);
        ASSERT_TRUE(picture.ok()) << picture.message();
        EXPECT_EQ(png_size(picture->bytes), c.size);
    }
}

TEST_F(PdfReader, GivesAPagesWordsWithTheirBoxesInPoints) {
    const auto words = pdf_page_words(document, 1);
    ASSERT_TRUE(words.ok()) << words.message();
    // The first number of a word is its left edge, the 72 points at which pdf_of starts the text.
    // The other box values are left unchecked.
    EXPECT_TRUE(words->starts_with(R"({"height":792.0,"width":612.0,"words":[[72.0,)")) << words.value();
    EXPECT_NE(words->find(R"("Hello"],[)"), std::string::npos) << words.value();
    EXPECT_NE(words->find(R"("PDF"]]})"), std::string::npos) << words.value();
}

TEST_F(PdfReader, SaysWhyAPageCannotBeHad) {
    const std::string text = dir.write("notes.txt", "%PDF-1.7 but a text file\n");
    const std::string broken = dir.write("broken.pdf", "%PDF-1.7\nnothing else\n");
    // A file that begins with "%PDF-1.7" can still fail in two ways: the text file is refused as
    // no PDF at all, while the one with a proper header line but no objects counts as a damaged
    // PDF.
    static const struct {
        std::string path;
        std::uint32_t page;
        std::string reason;
    } cases[] = {
        {document, 3, "the document has no page 3"},
        {text, 1, "is not a PDF document"},
        {broken, 1, "the document cannot be read: PDF document is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto picture = pdf_page_picture(c.path, c.page, 800);
        ASSERT_FALSE(picture.ok());
        EXPECT_NE(picture.message().find(c.reason), std::string::npos) << picture.message();
    }
}

TEST_F(PdfReader, MakesARecordOfTheLayoutOrACardThatSaysWhy) {
    const auto record = build_preview(document, PreviewKind::Pdf, "application/pdf");
    ASSERT_TRUE(record.ok()) << record.message();
    EXPECT_EQ(record->file_type, "pdf");
    EXPECT_EQ(record->content, R"({"pages":2,"sizes":[[612.0,792.0],[792.0,612.0]]})");

    const std::string broken = dir.write("broken.pdf", "%PDF-1.7\nnothing else\n");
    // A damaged document still gives a successful result. The card keeps the MIME type it was
    // asked for and carries the reason in its content, so callers must look at file_type and not
    // only at ok().
    const auto card = build_preview(broken, PreviewKind::Pdf, "application/pdf");
    ASSERT_TRUE(card.ok()) << card.message();
    EXPECT_EQ(card->file_type, "unsupported");
    EXPECT_EQ(card->mime_type, "application/pdf");
    EXPECT_EQ(card->content, "Error: Cannot open PDF: the document cannot be read: PDF document is damaged");
}

}  // namespace
}  // namespace brevora::core
