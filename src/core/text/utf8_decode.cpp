// decode_utf8_lossy: the decoder behind every text preview. It copies well-formed runs whole and replaces each
// maximal subpart of an ill-formed sequence with one U+FFFD, the practice that the Unicode Standard recommends
// (chapter 3, "U+FFFD Substitution of Maximal Subparts"), so a character cut at the end of a truncated text leaves
// exactly one replacement character.
//
// Well-formed text, the common case, is checked by simdjson's validator (SIMD, chosen for the running processor)
// in chunks of 64 KiB; only a chunk in which it finds a fault is decoded byte by byte.

#include "core/text/utf8_decode.hpp"

#include <simdjson.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/text/simd_fallbacks.hpp"

namespace brevora::core {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";
constexpr std::uint64_t high_bits = 0x8080808080808080ULL;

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
    for (unsigned lead = 0xC2; lead <= 0xDF; ++lead)
        rules[lead] = {2, 0x80, 0xBF};
    for (unsigned lead = 0xE0; lead <= 0xEF; ++lead)
        rules[lead] = {3, 0x80, 0xBF};
    for (unsigned lead = 0xF0; lead <= 0xF4; ++lead)
        rules[lead] = {4, 0x80, 0xBF};
    rules[0xE0].second_low = 0xA0;   // no overlong three-byte forms
    rules[0xED].second_high = 0x9F;  // no surrogates
    rules[0xF0].second_low = 0x90;   // no overlong four-byte forms
    rules[0xF4].second_high = 0x8F;  // nothing above U+10FFFF
    return rules;
}();

constexpr bool is_continuation(unsigned char byte) noexcept {
    return (byte & 0xC0) == 0x80;
}

// Examines the sequence that starts with a non-ASCII byte at data[0], with size bytes available. Returns its
// length when it is well-formed; otherwise the length of its maximal subpart (at least 1) as a negative number.
inline int measure_sequence(const unsigned char* data, std::size_t size) noexcept {
    const lead_rule rule = lead_rules[data[0]];
    if (rule.length == 0)
        return -1;
    if (size < 2 || data[1] < rule.second_low || data[1] > rule.second_high)
        return -1;
    if (rule.length == 2)
        return 2;
    if (size < 3 || !is_continuation(data[2]))
        return -2;
    if (rule.length == 3)
        return 3;
    if (size < 4 || !is_continuation(data[3]))
        return -3;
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

// Decodes bytes onto the end of out. Well-formed bytes are not copied one by one but remembered as a run and
// appended whole when a replacement interrupts it or the text ends.
class lossy_decoder {
public:
    lossy_decoder(std::string_view bytes, std::string& out)
        : m_data(reinterpret_cast<const unsigned char*>(bytes.data())), m_size(bytes.size()), m_out(out) {
        // Well-formed text needs exactly its own size; each replacement may grow it further.
        m_out.reserve(m_out.size() + m_size);
    }

    // Decodes sequence by sequence from at, a sequence start, until reaching stop or beyond. Returns where it
    // stopped, again a sequence start.
    std::size_t decode_bytewise(std::size_t at, std::size_t stop) {
        while (at < stop) {
            // ASCII sixteen bytes at a time; on a mixed block, step straight to its first non-ASCII byte.
            if (m_size - at >= 16) {
                std::uint64_t words[2];
                std::memcpy(words, m_data + at, sizeof words);
                const std::uint64_t first = words[0] & high_bits;
                const std::uint64_t second = words[1] & high_bits;
                if ((first | second) == 0) {
                    at += 16;
                    continue;
                }
                at += first != 0 ? first_flagged_byte(first) : 8 + first_flagged_byte(second);
            } else if (m_data[at] < 0x80) {
                ++at;
                continue;
            }
            const int length = measure_sequence(m_data + at, m_size - at);
            if (length > 0) {
                at += static_cast<std::size_t>(length);
            } else {
                replace(at, static_cast<std::size_t>(-length));
                at += static_cast<std::size_t>(-length);
            }
        }
        return at;
    }

    void finish() { m_out.append(reinterpret_cast<const char*>(m_data) + m_run_start, m_size - m_run_start); }

    [[nodiscard]] const unsigned char* data() const noexcept { return m_data; }
    [[nodiscard]] std::size_t size() const noexcept { return m_size; }

private:
    void replace(std::size_t at, std::size_t length) {
        m_out.append(reinterpret_cast<const char*>(m_data) + m_run_start, at - m_run_start);
        m_out += replacement;
        m_run_start = at + length;
    }

    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_run_start = 0;  // start of the well-formed bytes not yet appended
    std::string& m_out;
};

// Where a chunk that starts at a sequence start may end: at limit or the nearest byte before it that is not a
// continuation, so that no well-formed character is cut; at limit when the four bytes there are all
// continuations, which are ill-formed anyway.
std::size_t chunk_end(const unsigned char* data, std::size_t size, std::size_t limit) noexcept {
    if (limit >= size)
        return size;
    for (std::size_t at = limit; at + 3 >= limit && at > 0; --at) {
        if (!is_continuation(data[at]))
            return at;
    }
    return limit;
}

constexpr std::size_t chunk_bytes = std::size_t{64} * 1024;

// Decodes bytes onto the end of out: chunk by chunk, the well-formed ones (checked by simdjson) appended whole
// and only the others decoded byte by byte.
void decode_onto(std::string_view bytes, std::string& out) {
    lossy_decoder decoder(bytes, out);
    const unsigned char* data = decoder.data();
    std::size_t at = 0;
    while (at < decoder.size()) {
        const std::size_t end = chunk_end(data, decoder.size(), at + chunk_bytes);
        const bool well_formed = simdjson::validate_utf8(reinterpret_cast<const char*>(data) + at, end - at);
        at = well_formed ? end : decoder.decode_bytewise(at, end);
    }
    decoder.finish();
}

}  // namespace

namespace portable {

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    lossy_decoder decoder(bytes, out);
    decoder.decode_bytewise(0, decoder.size());
    decoder.finish();
    return out;
}

}  // namespace portable

std::size_t ascii_prefix_length(std::string_view text) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t at = 0;
    for (; text.size() - at >= sizeof(std::uint64_t); at += sizeof(std::uint64_t)) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, sizeof word);
        if ((word & high_bits) != 0)
            break;
    }
    while (at < text.size() && bytes[at] < 0x80)
        ++at;
    return at;
}

bool is_valid_utf8(std::string_view text) noexcept {
    // The usual text is a name or an extension: a few bytes, mostly ASCII, which a plain scan settles sooner
    // than a call through simdjson's choice of implementation.
    const std::size_t ascii = ascii_prefix_length(text);
    return ascii == text.size() || simdjson::validate_utf8(text.data() + ascii, text.size() - ascii);
}

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    decode_onto(bytes, out);
    return out;
}

// The start of the last character of bytes: the last byte that is not a continuation, looked for among the last
// four. size when there is none there (then the bytes are ill-formed anyway).
std::size_t last_character_start(const unsigned char* data, std::size_t size) noexcept {
    for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
        if (!is_continuation(data[size - back]))
            return size - back;
    }
    return size;
}

std::string decode_utf8_lossy_owned(std::string&& bytes) {
    // The usual fault is a character cut by the text limit: check the text before its last character, then that
    // character, so that only it needs decoding when it is cut.
    const std::size_t last = last_character_start(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (!simdjson::validate_utf8(bytes.data(), last)) {
        std::string out;
        decode_onto(bytes, out);
        return out;
    }
    if (simdjson::validate_utf8(bytes.data() + last, bytes.size() - last))
        return std::move(bytes);
    const std::string rest = bytes.substr(last);
    bytes.resize(last);
    decode_onto(rest, bytes);
    return std::move(bytes);
}

}  // namespace brevora::core
