#pragma once
// The addresses under which the page asks for the previewed PDF's pages and their words. Nothing here touches GTK or
// WebKit.

#include <cstdint>
#include <optional>
#include <string_view>

namespace brevora::shell {

// brevora://pdf/page/N?width=W: page N (from 1) drawn W pixels wide; brevora://pdf/text/N: its words.
inline constexpr std::string_view pdf_prefix = "brevora://pdf/";

struct PdfPart {
    enum class Kind { Page, Text };
    Kind kind = Kind::Page;
    std::uint32_t page = 1;
    std::uint32_t width = 0;  // pixels, for a page; 0 for words

    bool operator==(const PdfPart&) const = default;
};

// The part that uri names, or nullopt for any other address: another host or kind, a page of 0 or with signs or
// leading zeros, a page without a width or with a width outside 1 to core::helper::max_picture_side.
[[nodiscard]] std::optional<PdfPart> pdf_part(std::string_view uri) noexcept;

}  // namespace brevora::shell
