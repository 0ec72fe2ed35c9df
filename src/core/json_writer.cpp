#include "core/json_writer.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brevora::core {
namespace {

constexpr bool needs_escape(unsigned char byte) noexcept { return byte < 0x20 || byte == '"' || byte == '\\'; }

struct escape {
    char text[8];  // eight bytes, so that the fast path copies a fixed amount
    unsigned char size;
};

constexpr std::array<escape, 256> escapes = [] {
    std::array<escape, 256> table{};
    constexpr char hex[] = "0123456789abcdef";
    for (unsigned code = 0; code < 0x20; ++code) {
        table[code] = escape{{'\\', 'u', '0', '0', hex[code >> 4], hex[code & 0xF], 0, 0}, 6};
    }
    table['\b'] = escape{"\\b", 2};
    table['\f'] = escape{"\\f", 2};
    table['\n'] = escape{"\\n", 2};
    table['\r'] = escape{"\\r", 2};
    table['\t'] = escape{"\\t", 2};
    table['"'] = escape{"\\\"", 2};
    table['\\'] = escape{"\\\\", 2};
    return table;
}();

// Bit i is set when byte i of the sixteen at data needs escaping. Texts are scanned sixteen bytes per step:
// long runs that need nothing, an image's Base64 above all, cost a compare and a branch per step.
#if defined(__SSE2__)
inline std::uint32_t escape_mask16(const char* data) noexcept {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
    const __m128i quote = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quote, backslash))));
}
#else
// Per-byte flags in the high bits, exact for each byte: no carry crosses from one byte into the next.
inline std::uint64_t escape_flags8(const char* data) noexcept {
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    std::uint64_t word;
    std::memcpy(&word, data, sizeof word);
    const auto is_zero = [](std::uint64_t bytes) { return ~(((bytes & low7) + low7) | bytes); };
    const std::uint64_t control = ~(((word & low7) + ones * (0x80 - 0x20)) | word);
    return (control | is_zero(word ^ (ones * '"')) | is_zero(word ^ (ones * '\\'))) & ~low7;
}

// The high bit of each byte of flags, gathered into bits 0-7 in memory order.
inline std::uint32_t gather_high_bits(std::uint64_t flags) noexcept {
    if constexpr (std::endian::native == std::endian::big) flags = __builtin_bswap64(flags);
    return static_cast<std::uint32_t>(((flags >> 7) * 0x0102040810204080ull) >> 56);
}

inline std::uint32_t escape_mask16(const char* data) noexcept {
    return gather_high_bits(escape_flags8(data)) | gather_high_bits(escape_flags8(data + 8)) << 8;
}
#endif

// Bytes that the escapes of text add to its length.
std::size_t escape_growth(std::string_view text) noexcept {
    const char* at = text.data();
    const char* const end = at + text.size();
    std::size_t growth = 0;
    for (; end - at >= 16; at += 16) {
        for (std::uint32_t mask = escape_mask16(at); mask != 0; mask &= mask - 1) {
            growth += escapes[static_cast<unsigned char>(at[std::countr_zero(mask)])].size - 1U;
        }
    }
    for (; at != end; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if (needs_escape(byte)) growth += escapes[byte].size - 1U;
    }
    return growth;
}

// Writes the escaped text to out, which has room for exactly escaped_size bytes.
void write_escaped(std::string_view text, char* out) noexcept {
    const char* at = text.data();
    const char* const end = at + text.size();
    // Sixteen bytes are stored at a time even when an escape lies among them: the output has room for at least
    // as many bytes as are left to read, and the bytes after the escape are written again on the next step.
    while (end - at >= 16) {
        std::memcpy(out, at, 16);
        const std::uint32_t mask = escape_mask16(at);
        if (mask == 0) {
            at += 16;
            out += 16;
            continue;
        }
        const auto skip = static_cast<std::size_t>(std::countr_zero(mask));
        at += skip;
        out += skip;
        // At least fifteen bytes follow, each taking at least one byte of output: all eight fit.
        const escape& replacement = escapes[static_cast<unsigned char>(*at)];
        std::memcpy(out, replacement.text, sizeof replacement.text);
        out += replacement.size;
        ++at;
    }
    for (; at != end; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if (!needs_escape(byte)) {
            *out++ = *at;
            continue;
        }
        std::memcpy(out, escapes[byte].text, escapes[byte].size);
        out += escapes[byte].size;
    }
}

}  // namespace

std::size_t json_string_size(std::string_view utf8) noexcept { return utf8.size() + escape_growth(utf8) + 2; }

void append_json_string(std::string& out, std::string_view utf8) {
    const std::size_t growth = escape_growth(utf8);
    out += '"';
    if (growth == 0) {
        // Nothing to escape: one copy, and no zero-filling of the room first.
        out.append(utf8);
    } else {
        const std::size_t start = out.size();
        out.resize(start + utf8.size() + growth);
        write_escaped(utf8, out.data() + start);
    }
    out += '"';
}

std::size_t json_uint_size(std::uint64_t value) noexcept {
    std::size_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

void append_json_uint(std::string& out, std::uint64_t value) {
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void append_json_int(std::string& out, std::int64_t value) {
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void append_json_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

void append_json_key(std::string& out, std::string_view name) {
    append_json_string(out, name);
    out += ':';
}

std::string json_string(std::string_view utf8) {
    std::string out;
    out.reserve(json_string_size(utf8));
    append_json_string(out, utf8);
    return out;
}

}  // namespace brevora::core
