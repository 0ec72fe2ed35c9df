#include "core/text/text_case.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <cassert>
#include <cstdint>
#include <limits>

#include "core/text/utf8_decode.hpp"

namespace brevora::core {
namespace {

constexpr bool is_continuation(unsigned char byte) noexcept {
    return (byte & 0xC0) == 0x80;
}

// Lower-cases with the root locale's rules, so that a Turkish or Lithuanian user locale changes nothing.
void append_lowered(std::string_view text, std::string& out) {
    icu::StringByteSink<std::string> sink(&out, static_cast<std::int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower(icu::Locale::getRoot().getName(), 0,
                              icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())), sink, nullptr,
                              status);
    if (U_FAILURE(status)) {
        // Only exhausted memory gets here; keep the text rather than lose it.
        out.append(text);
    }
}

}  // namespace

std::string to_lower_unicode(std::string_view text) {
    assert(is_valid_utf8(text));
    const std::size_t ascii = ascii_prefix_length(text);

    std::string out;
    if (ascii == text.size()) {
        // The common case (extensions, file names): no need to go through the case mapping tables.
        out.resize(text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
            out[i] = ascii_lower(text[i]);
        return out;
    }

    out.reserve(text.size());
    // The case mapping takes 32-bit lengths; longer text is mapped in pieces cut before a lead byte.
    constexpr auto piece_limit = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    while (text.size() > piece_limit) {
        std::size_t cut = piece_limit;
        while (cut > 0 && is_continuation(static_cast<unsigned char>(text[cut])))
            --cut;
        append_lowered(text.substr(0, cut), out);
        text.remove_prefix(cut);
    }
    append_lowered(text, out);
    return out;
}

}  // namespace brevora::core
