// decode_utf8_lossy: the decoder behind every text preview. It copies well-formed runs whole and replaces each
// maximal subpart of an ill-formed sequence with one U+FFFD, the practice that the Unicode Standard recommends
// (chapter 3, "U+FFFD Substitution of Maximal Subparts"), so a character cut at the end of a truncated text leaves
// exactly one replacement character.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/text_case.hpp"

namespace brevora::core {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";
constexpr std::uint64_t high_bits = 0x8080808080808080ull;

// For each lead byte: the length of the sequence it starts, and the range its second byte must fall in
// (Table 3-7 of the Unicode Standard). Length 0 marks bytes that start no sequence: ASCII is handled
// before the table is consulted, and 0x80-0xC1 and 0xF5-0xFF never lead.
struct lead_rule {
    std::uint8_t length = 0;
    std::uint8_t second_low = 0x80;
    std::uint8_t second_high = 0xBF;
};

constexpr std::array<lead_rule, 256> lead_rules = [] {
    std::array<lead_rule, 256> rules{};
    for (unsigned lead = 0xC2; lead <= 0xDF; ++lead) rules[lead] = {2, 0x80, 0xBF};
    for (unsigned lead = 0xE0; lead <= 0xEF; ++lead) rules[lead] = {3, 0x80, 0xBF};
    for (unsigned lead = 0xF0; lead <= 0xF4; ++lead) rules[lead] = {4, 0x80, 0xBF};
    rules[0xE0].second_low = 0xA0;   // no overlong three-byte forms
    rules[0xED].second_high = 0x9F;  // no surrogates
    rules[0xF0].second_low = 0x90;   // no overlong four-byte forms
    rules[0xF4].second_high = 0x8F;  // nothing above U+10FFFF
    return rules;
}();

constexpr bool is_continuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

// Examines the sequence that starts with a non-ASCII byte at data[0], with size bytes available. Returns its
// length when it is well-formed; otherwise the length of its maximal subpart (at least 1) as a negative number.
inline int measure_sequence(const unsigned char* data, std::size_t size) noexcept {
    const lead_rule rule = lead_rules[data[0]];
    if (rule.length == 0) return -1;
    if (size < 2 || data[1] < rule.second_low || data[1] > rule.second_high) return -1;
    if (rule.length == 2) return 2;
    if (size < 3 || !is_continuation(data[2])) return -2;
    if (rule.length == 3) return 3;
    if (size < 4 || !is_continuation(data[3])) return -3;
    return 4;
}

// Position in memory order of the first byte whose high bit is set in mask (mask != 0).
inline std::size_t first_flagged_byte(std::uint64_t mask) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(std::countr_zero(mask)) / 8;
    } else {
        return static_cast<std::size_t>(std::countl_zero(mask)) / 8;
    }
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
    const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::string out;
    // Well-formed text needs exactly its own size; each replacement may grow it further.
    out.reserve(size);

    std::size_t run_start = 0;  // start of the well-formed bytes not yet copied to out
    std::size_t at = 0;
    while (at < size) {
        // ASCII sixteen bytes at a time; on a mixed block, step straight to its first non-ASCII byte.
        if (size - at >= 16) {
            std::uint64_t words[2];
            std::memcpy(words, data + at, sizeof words);
            const std::uint64_t first = words[0] & high_bits;
            if ((first | (words[1] & high_bits)) == 0) {
                at += 16;
                continue;
            }
            if (first != 0) {
                at += first_flagged_byte(first);
            } else {
                at += 8 + first_flagged_byte(words[1] & high_bits);
            }
        } else if (data[at] < 0x80) {
            ++at;
            continue;
        }
        const int length = measure_sequence(data + at, size - at);
        if (length > 0) {
            at += static_cast<std::size_t>(length);
            continue;
        }
        out.append(bytes.data() + run_start, at - run_start);
        out += replacement;
        at += static_cast<std::size_t>(-length);
        run_start = at;
    }
    out.append(bytes.data() + run_start, size - run_start);
    return out;
}

}  // namespace brevora::core
