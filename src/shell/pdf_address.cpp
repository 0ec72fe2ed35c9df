/*
 * Takes an address apart from front to back: prefix, kind, page number and, for a drawn page, its
 * width. Each piece is cut off the view once recognised, so anything left over at the end makes
 * the address invalid.
 */
#include "shell/pdf_address.hpp"

#include "core/helper/protocol.hpp"

namespace brevora::shell {
namespace {

// A decimal number of at most nine digits without a leading zero, taken from the front of text.
std::optional<std::uint32_t> take_number(std::string_view& text) noexcept {
    std::size_t digits = 0;
    std::uint32_t value = 0;
    // A tenth digit is read only so that the number is refused: "1234567890" gives nothing, while
    // nine digits always fit 32 bits.
    while (digits < text.size() && digits < 10 && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + static_cast<std::uint32_t>(text[digits] - '0');
        ++digits;
    }
    if (digits == 0 || digits > 9 || text[0] == '0')
        return std::nullopt;
    text.remove_prefix(digits);
    return value;
}

}  // namespace

std::optional<PdfPart> pdf_part(std::string_view uri) noexcept {
    if (!uri.starts_with(pdf_prefix))
        return std::nullopt;
    uri.remove_prefix(pdf_prefix.size());
    PdfPart part;
    if (uri.starts_with("page/")) {
        uri.remove_prefix(5);
    } else if (uri.starts_with("text/")) {
        part.kind = PdfPart::Kind::Text;
        uri.remove_prefix(5);
    } else {
        return std::nullopt;
    }
    const auto page = take_number(uri);
    if (!page)
        return std::nullopt;
    part.page = *page;
    // Words take no query: "text/3" is accepted and "text/3?width=800" is not, while
    // "page/3?width=800" gives page 3 and width 800.
    if (part.kind == PdfPart::Kind::Text)
        return uri.empty() ? std::optional(part) : std::nullopt;
    if (!uri.starts_with("?width="))
        return std::nullopt;
    uri.remove_prefix(7);
    const auto width = take_number(uri);
    if (!width || !uri.empty() || *width > core::helper::max_picture_side)
        return std::nullopt;
    part.width = *width;
    return part;
}

}  // namespace brevora::shell
