// The document helper's own pieces: where a relationship's target leads, how the document's text is escaped as
// Markdown, and what the XML reader refuses.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "helpers/document/markdown.hpp"
#include "helpers/document/parts.hpp"
#include "helpers/document/xml.hpp"

namespace brevora::document {
namespace {

// A relative target starts from its source's folder: for ppt/slides/slide1.xml, "../media/a b.png"
// first drops slide1.xml, then slides, and gives ppt/media/a b.png. A leading slash starts from
// the root instead. A target that climbs past the root or carries a scheme of its own must name no
// part.
TEST(ResolveTarget, StaysInsideTheDocument) {
    static const struct {
        std::string_view source;
        std::string_view target;
        std::string_view part;
    } cases[] = {
        {"word/document.xml", "media/image1.png", "word/media/image1.png"},
        {"ppt/slides/slide1.xml", "../media/a b.png", "ppt/media/a b.png"},
        {"xl/workbook.xml", "/xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"", "Pictures/./1.png", "Pictures/1.png"},
        {"word/document.xml", "../../../etc/passwd", ""},
        {"word/document.xml", "http://example.invalid/a.png", ""},
        {"word/document.xml", "file:///etc/passwd", ""},
    };
    for (const auto& test : cases) {
        // The targets differ from row to row, while several rows share word/document.xml as their
        // source.
        SCOPED_TRACE(test.target);
        EXPECT_EQ(resolve_target(test.source, test.target), test.part);
    }
}

// Markdown punctuation takes a backslash, while <, > and & become entities, since Markdown lets
// raw HTML through. The dot of "1." is escaped because it would begin a list; the one in b.png is
// left alone. Emphasis marks go inside the outer spaces, as ** before a space opens nothing. Text
// that already reads &amp; is escaped again, so that it shows as typed.
TEST(ParagraphText, WritesTheDocumentsTextAsTextWithItsEmphasis) {
    static const struct {
        std::string_view text;
        bool bold;
        bool italic;
        std::string_view markdown;
    } cases[] = {
        {"<script>alert(1)</script>", false, false, "&lt;script&gt;alert\\(1\\)&lt;/script&gt;"},
        {"![x](http://a/b.png) [l](javascript:x)", false, false,
         "\\!\\[x\\]\\(http://a/b.png\\) \\[l\\]\\(javascript:x\\)"},
        {"# not a heading | *or* `code`", false, false, "\\# not a heading \\| \\*or\\* \\`code\\`"},
        {"1. not a list", false, false, "1\\. not a list"},
        {" bold words ", true, false, " **bold words** "},
        {"both", true, true, "***both***"},
        {"&amp;", false, true, "*&amp;amp;*"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        // A new paragraph for each case, so that no text or emphasis carries over.
        paragraph_text paragraph;
        paragraph.add(test.text, test.bold, test.italic);
        EXPECT_EQ(paragraph.markdown(), test.markdown);
    }
}

// The letters need no escaping, so 2000 blocks of 1000 make 2,000,000 bytes before any separators.
// The test needs markdown_limit_bytes to stay below what is written here: a higher limit calls for
// more blocks.
TEST(MarkdownWriter, CutsTheTextAtItsLimit) {
    markdown_writer out;
    paragraph_text paragraph;
    paragraph.add(std::string(1000, 'a'), false, false);
    for (int block = 0; block < 2000; ++block)
        out.paragraph(paragraph);
    EXPECT_TRUE(out.cut());
    EXPECT_LE(out.take().size(), markdown_limit_bytes);
}

// Only the predefined entity passes. The third case puts a tag inside a comment before the
// document type, so a search that took that tag for the root element would stop too early. The
// last is refused for its nesting alone: b is still open when a closes.
TEST(XmlReader, RefusesDocumentTypesAndEntityReferences) {
    static const struct {
        std::string_view xml;
        bool refused;
    } cases[] = {
        {"<?xml version=\"1.0\"?><!-- c --><a>&amp;</a>", false},
        {"<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>", true},
        {"<!-- <a> --><!DOCTYPE a SYSTEM \"http://example.invalid/a.dtd\"><a/>", true},
        {"<a><b>text</a>", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.xml);
        // The callback ignores the nodes, because the result of the whole walk is what counts.
        const auto read = each_node(test.xml, "part", [](xml_reader&) {});
        EXPECT_EQ(!read, test.refused);
    }
}

TEST(XmlReader, ReadsStreamedXmlAndRefusesADocumentTypeInItsFirstBlock) {
    // Declared before the reader, whose callback returns a view into this string.
    const std::string bomb = "<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>";
    bool given = false;
    xml_reader reader([&]() -> std::string_view {
        // The second call returns an empty block, which ends the stream; otherwise the same block
        // would come again.
        if (given)
            return {};
        given = true;
        return bomb;
    });
    // The nodes are of no interest, but reading has to go on until next() gives false before the
    // failure is looked at.
    while (reader.next()) {
    }
    ASSERT_TRUE(reader.failure());
    EXPECT_EQ(*reader.failure(), "the XML declares a document type, which office documents never do");
}

// The helper's standard error carries its one line of reason: a part that does not decode in the encoding it
// declares fails without libxml2's own messages there.
TEST(XmlReader, FailsOnAPartThatDoesNotDecodeWithoutWritingToTheStandardError) {
    // In EUC-JP the byte 0xEE opens a longer character, and 0x73, a plain ASCII letter, cannot
    // continue it.
    const std::string xml = "<?xml version=\"1.0\" encoding=\"EUC-JP\"?><a>\xEE\x73:r</a>";
    testing::internal::CaptureStderr();
    const auto read = each_node(xml, "part", [](xml_reader&) {});
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(read);
    EXPECT_EQ(written, "");
}

// Blocks as a part's stream hands them on, an empty one at the end (an empty part is only that).
TEST(XmlReader, ReadsAStreamedPartToItsEnd) {
    static const struct {
        std::vector<std::string_view> blocks;
        int elements;
        bool failed;
    } cases[] = {
        {{}, 0, true},
        {{"<a><b/>", "<b/></a>"}, 3, false},
    };
    for (const auto& test : cases) {
        std::size_t given = 0;
        // Past the last block this keeps returning an empty one, however often the reader asks.
        xml_reader reader([&]() -> std::string_view { return given < test.blocks.size() ? test.blocks[given++] : ""; });
        int elements = 0;
        // Passing the node's own name back makes is_start true for a start tag of whatever name.
        // The second case counts a, b and b, which is 3, and not the closing tag of a.
        while (reader.next())
            elements += reader.is_start(reader.local_name()) ? 1 : 0;
        EXPECT_EQ(elements, test.elements);
        EXPECT_EQ(reader.failure().has_value(), test.failed);
    }
}

}  // namespace
}  // namespace brevora::document
