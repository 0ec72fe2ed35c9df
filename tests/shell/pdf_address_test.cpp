/*
 * Checks which addresses pdf_part reads as a page's picture or a page's words, comparing kind,
 * page and width at once, and which give nothing.
 */
#include "shell/pdf_address.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace brevora::shell {
namespace {

using Kind = PdfPart::Kind;

// Pages count from 1 and have one spelling, without sign or leading zero. 4294967297 is 2^32 + 1
// and would wrap round to page 1 in 32 bits. A picture needs a width, at most 8192 and not 0;
// words take none, and their part holds 0.
TEST(PdfPart, NamesAPageAndWidthOrAPagesWordsAndNothingElse) {
    static const struct {
        const char* uri;
        std::optional<PdfPart> expected;
    } cases[] = {
        {"brevora://pdf/page/1?width=800", PdfPart{Kind::Page, 1, 800}},
        {"brevora://pdf/page/120?width=8192", PdfPart{Kind::Page, 120, 8192}},
        {"brevora://pdf/text/7", PdfPart{Kind::Text, 7, 0}},
        {"brevora://pdf/page/1?width=8193", std::nullopt},
        {"brevora://pdf/page/1?width=0", std::nullopt},
        {"brevora://pdf/page/1", std::nullopt},
        {"brevora://pdf/page/0?width=800", std::nullopt},
        {"brevora://pdf/page/01?width=800", std::nullopt},
        {"brevora://pdf/page/-1?width=800", std::nullopt},
        {"brevora://pdf/page/4294967297?width=800", std::nullopt},
        {"brevora://pdf/page/1?width=800&x=1", std::nullopt},
        {"brevora://pdf/text/7?width=800", std::nullopt},
        {"brevora://pdf/file/1", std::nullopt},
        {"brevora://app/pdf/page/1?width=800", std::nullopt},
        {"https://pdf/page/1?width=800", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(pdf_part(c.uri), c.expected);
    }
}

}  // namespace
}  // namespace brevora::shell
