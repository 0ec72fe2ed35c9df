#include "core/text/excerpt.hpp"

#include "core/text/utf8_decode.hpp"

namespace brevora::core {

std::string excerpt(std::string_view text) {
    if (text.size() <= excerpt_limit)
        return decode_utf8_lossy(text);
    std::size_t cut = excerpt_limit;
    // Back up over continuation bytes to the start of the character that the limit splits (at most three).
    while (cut > excerpt_limit - 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return decode_utf8_lossy(text.substr(0, cut)) + "\u2026 (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace brevora::core
