// String escaping has an AVX2 form because it pays for a whole preview at the text limit; the plain loop (the
// portable form) serves other processors.

#include "core/text/json_writer.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>

#include "core/text/cpu_features.hpp"
#include "core/text/simd_fallbacks.hpp"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define BREVORA_JSON_AVX2 1
#endif

namespace brevora::core {
namespace {

constexpr bool needs_escape(unsigned char byte) noexcept {
    return byte < 0x20 || byte == '"' || byte == '\\';
}

struct alignas(16) escape {
    char text[8];  // eight bytes, so that the fast paths copy a fixed amount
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

// Escapes the bytes in [at, end) one at a time; for the short tails of the AVX2 loops.
char* write_escaped_bytewise(const char* at, const char* end, char* out) noexcept {
    for (; at != end; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if (!needs_escape(byte)) {
            *out++ = *at;
            continue;
        }
        std::memcpy(out, escapes[byte].text, escapes[byte].size);
        out += escapes[byte].size;
    }
    return out;
}

std::size_t growth_bytewise(const char* at, const char* end) noexcept {
    std::size_t growth = 0;
    for (; at != end; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if (needs_escape(byte))
            growth += escapes[byte].size - 1U;
    }
    return growth;
}

#ifdef BREVORA_JSON_AVX2

// Bit i is set when byte i of the 32 in bytes needs escaping.
__attribute__((target("avx2"))) inline std::uint32_t escape_mask32(__m256i bytes) {
    const __m256i control = _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, _mm256_set1_epi8(0x1F)), bytes);
    const __m256i quote = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('"'));
    const __m256i backslash = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\\'));
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_or_si256(control, _mm256_or_si256(quote, backslash))));
}

__attribute__((target("avx2"))) inline __m256i load32(const char* data) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
}

__attribute__((target("avx2"))) inline void copy32(char* out, const char* data) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), load32(data));
}

// Bit i is set when byte i of the 32 in bytes is a control character written as \u00XX: the controls from 0x10
// up and, below, all but \b \t \n \f \r.
__attribute__((target("avx2"))) inline std::uint32_t long_escape_mask32(__m256i bytes) {
    // 0xFF for the controls below 0x10 that have a two-byte escape, by their low nibble.
    const __m256i short_controls = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, 0, -1, -1, 0, 0, 0, 0, 0, 0, 0,
                                                    0, 0, 0, -1, -1, -1, 0, -1, -1, 0, 0);
    const __m256i control = _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, _mm256_set1_epi8(0x1F)), bytes);
    const __m256i below_16 = _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, _mm256_set1_epi8(0x0F)), bytes);
    const __m256i is_short = _mm256_and_si256(_mm256_shuffle_epi8(short_controls, bytes), below_16);
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(is_short, control)));
}

// Each escaped byte adds one byte, and each \u00XX escape four more.
__attribute__((target("avx2"))) std::size_t growth_avx2(std::string_view text) {
    const char* at = text.data();
    const char* const end = at + text.size();
    std::size_t growth = 0;
    // Text whose first 4 KiB need no escape, Base64 above all, is likely to need none further on: skip clean
    // blocks on a branch, which is then rarely mispredicted. Other text, prose with a line break every few
    // blocks, is counted without a branch, which there costs less than the mispredictions would.
    constexpr std::ptrdiff_t sample_bytes = 4096;
    bool mostly_clean = end - at >= sample_bytes;
    for (std::ptrdiff_t offset = 0; mostly_clean && offset < sample_bytes; offset += 32) {
        mostly_clean = escape_mask32(load32(at + offset)) == 0;
    }
    if (mostly_clean) {
        for (; end - at >= 32; at += 32) {
            const __m256i bytes = load32(at);
            const std::uint32_t mask = escape_mask32(bytes);
            if (mask == 0)
                continue;
            growth += static_cast<std::size_t>(std::popcount(mask)) +
                      4 * static_cast<std::size_t>(std::popcount(long_escape_mask32(bytes)));
        }
    } else {
        for (; end - at >= 32; at += 32) {
            const __m256i bytes = load32(at);
            growth += static_cast<std::size_t>(std::popcount(escape_mask32(bytes))) +
                      4 * static_cast<std::size_t>(std::popcount(long_escape_mask32(bytes)));
        }
    }
    return growth + growth_bytewise(at, end);
}

__attribute__((target("avx2"))) char* write_escaped_avx2(std::string_view text, char* out) {
    const char* at = text.data();
    const char* const end = at + text.size();
    // 64 bytes per block. Copies are made 32 bytes at a time from wherever a run starts, so they may read up to
    // 129 bytes past the block's start and write past the run; the loop keeps 160 bytes of input in reach, and
    // the output always has room for at least as many bytes as are left to read. Bytes written past the run
    // are written again, correctly, by the next block.
    // Where the output goes next depends only on the masks, never on a table read, so that one block's writes
    // need not wait for the previous block's lookups.
    while (end - at >= 160) {
        const __m256i low = load32(at);
        const __m256i high = load32(at + 32);
        std::uint64_t mask = escape_mask32(low) | std::uint64_t{escape_mask32(high)} << 32;
        if (std::popcount(mask) <= 1) {
            // No escape or one, without a branch on which: in prose most blocks hold at most one line break,
            // and a branch on their varying positions would be mispredicted about as often as taken.
            const auto next = static_cast<std::size_t>(std::countr_zero(mask));  // 64 when there is none
            const std::size_t found = mask != 0 ? 1 : 0;
            const std::size_t is_long = (long_escape_mask32(low) | long_escape_mask32(high)) != 0 ? 1 : 0;
            const std::size_t length = found * 2 + is_long * 4;
            copy32(out, at);
            copy32(out + 32, at + 32);
            std::memcpy(out + next, escapes[static_cast<unsigned char>(at[next])].text, 8);
            copy32(out + next + length, at + next + 1);
            copy32(out + next + length + 32, at + next + 33);
            out += 64 + length - found;
            at += 64;
            continue;
        }
        const std::uint64_t long_mask = long_escape_mask32(low) | std::uint64_t{long_escape_mask32(high)} << 32;
        std::size_t run = 0;  // start of the bytes in the block not yet written
        do {
            const auto next = static_cast<std::size_t>(std::countr_zero(mask));
            copy32(out, at + run);
            if (next - run > 32)
                copy32(out + 32, at + run + 32);
            out += next - run;
            std::memcpy(out, escapes[static_cast<unsigned char>(at[next])].text, 8);
            out += 2 + 4 * ((long_mask >> next) & 1);
            run = next + 1;
            mask &= mask - 1;
        } while (mask != 0);
        copy32(out, at + run);
        if (64 - run > 32)
            copy32(out + 32, at + run + 32);
        out += 64 - run;
        at += 64;
    }
    return write_escaped_bytewise(at, end, out);
}

#endif

std::size_t escape_growth(std::string_view text) noexcept {
#ifdef BREVORA_JSON_AVX2
    if (cpu_has_avx2())
        return growth_avx2(text);
#endif
    return portable::json_escape_growth(text);
}

// Writes text escaped to out, which has room for its escaped size, and returns the end of what it wrote.
char* write_escaped(std::string_view text, char* out) noexcept {
#ifdef BREVORA_JSON_AVX2
    if (cpu_has_avx2())
        return write_escaped_avx2(text, out);
#endif
    return portable::write_json_escaped(text, out);
}

}  // namespace

namespace portable {

std::size_t json_escape_growth(std::string_view text) noexcept {
    return growth_bytewise(text.data(), text.data() + text.size());
}

char* write_json_escaped(std::string_view text, char* out) noexcept {
    const char* at = text.data();
    const char* const end = at + text.size();
    // Runs of bytes that need no escape are copied whole.
    while (at != end) {
        const char* run_end = at;
        while (run_end != end && !needs_escape(static_cast<unsigned char>(*run_end)))
            ++run_end;
        std::memcpy(out, at, static_cast<std::size_t>(run_end - at));
        out += run_end - at;
        if (run_end == end)
            break;
        const escape& replacement = escapes[static_cast<unsigned char>(*run_end)];
        std::memcpy(out, replacement.text, replacement.size);
        out += replacement.size;
        at = run_end + 1;
    }
    return out;
}

}  // namespace portable

measured_json_string measure_json_string(std::string_view utf8) noexcept {
    return {utf8, utf8.size() + escape_growth(utf8) + 2};
}

std::size_t json_string_size(std::string_view utf8) noexcept {
    return measure_json_string(utf8).literal_size;
}

void append_json_string(std::string& out, const measured_json_string& measured) {
    const std::string_view text = measured.text;
    out += '"';
    if (measured.literal_size == text.size() + 2) {
        // Nothing to escape: one copy, and no zero-filling of the room first.
        out.append(text);
    } else {
        const std::size_t start = out.size();
        out.resize(start + measured.literal_size - 2);
        write_escaped(text, out.data() + start);
    }
    out += '"';
}

void append_json_string(std::string& out, std::string_view utf8) {
    append_json_string(out, measure_json_string(utf8));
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
    auto* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void append_json_int(std::string& out, std::int64_t value) {
    char digits[20];
    auto* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void append_json_bool(std::string& out, bool value) {
    out += value ? "true" : "false";
}

void append_json_key(std::string& out, std::string_view name) {
    append_json_string(out, name);
    out += ':';
}

std::string json_string(std::string_view utf8) {
    const measured_json_string measured = measure_json_string(utf8);
    std::string out;
    out.reserve(measured.literal_size);
    append_json_string(out, measured);
    return out;
}

}  // namespace brevora::core
