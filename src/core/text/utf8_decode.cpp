// decode_utf8_lossy: the decoder behind every text preview. It copies well-formed runs whole and replaces each
// maximal subpart of an ill-formed sequence with one U+FFFD, the practice that the Unicode Standard recommends
// (chapter 3, "U+FFFD Substitution of Maximal Subparts"), so a character cut at the end of a truncated text leaves
// exactly one replacement character.
//
// Well-formed text, the common case, is checked 32 bytes at a time where the processor has AVX2, with the
// lookup-table method of Keiser and Lemire ("Validating UTF-8 In Less Than One Instruction Per Byte", 2021).
// A block in which that check finds a fault is decoded byte by byte from the last character start before it,
// which is also how the whole text is decoded on processors without AVX2.

#include "core/text/utf8_decode.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/text/cpu_features.hpp"
#include "core/text/portable_paths.hpp"
#include "core/text/text_case.hpp"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define BREVORA_UTF8_AVX2 1
#endif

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

#ifdef BREVORA_UTF8_AVX2

// Error bits of the lookup method: a pair of bytes (the previous byte, the current byte) is ill-formed when the
// three tables, indexed by the previous byte's high and low nibble and the current byte's high nibble, share a bit.
constexpr std::uint8_t too_short = 1 << 0;       // lead followed by a lead or ASCII
constexpr std::uint8_t too_long = 1 << 1;        // ASCII followed by a continuation
constexpr std::uint8_t overlong_3 = 1 << 2;      // E0 80..9F
constexpr std::uint8_t too_large = 1 << 3;       // F4 90..BF, F5..FF
constexpr std::uint8_t surrogate = 1 << 4;       // ED A0..BF
constexpr std::uint8_t overlong_2 = 1 << 5;      // C0, C1
constexpr std::uint8_t too_large_1000 = 1 << 6;  // F5..FF 80..8F
constexpr std::uint8_t overlong_4 = 1 << 6;      // F0 80..8F
constexpr std::uint8_t two_continuations = 1 << 7;
constexpr std::uint8_t carry = too_short | too_long | two_continuations;

struct simd_tables {
    std::array<std::uint8_t, 16> previous_high;
    std::array<std::uint8_t, 16> previous_low;
    std::array<std::uint8_t, 16> current_high;
};

constexpr simd_tables tables{
    {too_long, too_long, too_long, too_long, too_long, too_long, too_long, too_long, two_continuations,
     two_continuations, two_continuations, two_continuations, too_short | overlong_2, too_short,
     too_short | overlong_3 | surrogate, too_short | too_large | too_large_1000 | overlong_4},
    {carry | overlong_3 | overlong_2 | overlong_4, carry | overlong_2, carry, carry, carry | too_large,
     carry | too_large | too_large_1000, carry | too_large | too_large_1000, carry | too_large | too_large_1000,
     carry | too_large | too_large_1000, carry | too_large | too_large_1000, carry | too_large | too_large_1000,
     carry | too_large | too_large_1000, carry | too_large | too_large_1000,
     carry | too_large | too_large_1000 | surrogate, carry | too_large | too_large_1000,
     carry | too_large | too_large_1000},
    {too_short, too_short, too_short, too_short, too_short, too_short, too_short, too_short,
     too_long | overlong_2 | two_continuations | overlong_3 | too_large_1000 | overlong_4,
     too_long | overlong_2 | two_continuations | overlong_3 | too_large,
     too_long | overlong_2 | two_continuations | surrogate | too_large,
     too_long | overlong_2 | two_continuations | surrogate | too_large, too_short, too_short, too_short, too_short},
};

__attribute__((target("avx2"))) inline __m256i broadcast_table(const std::array<std::uint8_t, 16>& table) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data())));
}

// The input shifted by n bytes, with the last n bytes of the previous block in front.
template <int n>
__attribute__((target("avx2"))) inline __m256i previous_bytes(__m256i input, __m256i previous) {
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - n);
}

__attribute__((target("avx2"))) inline __m256i high_nibbles(__m256i bytes) {
    return _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(0x0F));
}

struct checked_prefix {
    std::size_t valid;    // [0, valid) is well-formed and valid is a sequence start
    std::size_t checked;  // the first fault lies before this position
};

// The state carried from one 32-byte block to the next.
struct block_checker {
    __m256i previous;
    __m256i previous_incomplete;
};

// Non-zero where the block, read after the previous one, is ill-formed.
__attribute__((target("avx2"))) inline __m256i check_block(block_checker& state, __m256i input) {
    if (_mm256_movemask_epi8(input) == 0) {
        // ASCII is well-formed unless it follows a cut sequence.
        const __m256i error = state.previous_incomplete;
        state.previous_incomplete = _mm256_setzero_si256();
        state.previous = input;
        return error;
    }
    const __m256i previous1 = previous_bytes<1>(input, state.previous);
    const __m256i special = _mm256_and_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(broadcast_table(tables.previous_high), high_nibbles(previous1)),
                         _mm256_shuffle_epi8(broadcast_table(tables.previous_low),
                                             _mm256_and_si256(previous1, _mm256_set1_epi8(0x0F)))),
        _mm256_shuffle_epi8(broadcast_table(tables.current_high), high_nibbles(input)));
    // A byte two after a three- or four-byte lead, or three after a four-byte lead, must be a continuation.
    const __m256i third = _mm256_subs_epu8(previous_bytes<2>(input, state.previous), _mm256_set1_epi8(0xE0 - 0x80));
    const __m256i fourth = _mm256_subs_epu8(previous_bytes<3>(input, state.previous), _mm256_set1_epi8(0xF0 - 0x80));
    const __m256i must_continue =
        _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
    // Subtracting these leaves a non-zero byte where the block ends inside a sequence (the last byte is a lead,
    // the one before it a three- or four-byte lead, the one before that a four-byte lead).
    const __m256i incomplete_limits = _mm256_setr_epi8(
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
        -1, static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
    state.previous_incomplete = _mm256_subs_epu8(input, incomplete_limits);
    state.previous = input;
    return _mm256_xor_si256(must_continue, special);
}

// Every fault before block would have shown in an earlier block, so the bytes up to any non-continuation byte
// before it are well-formed; one lies within the last four.
inline std::size_t sequence_start_before(const unsigned char* data, std::size_t block) noexcept {
    for (std::size_t back = 1; back <= 4 && back <= block; ++back) {
        if (!is_continuation(data[block - back]))
            return block - back;
    }
    return 0;
}

// Finds how far the text at data is well-formed, 32 bytes at a time. Returns {size, size} for well-formed
// text; otherwise the first fault lies in [valid, checked).
__attribute__((target("avx2"))) checked_prefix check_prefix_avx2(const unsigned char* data, std::size_t size) {
    block_checker state{_mm256_setzero_si256(), _mm256_setzero_si256()};
    std::size_t block = 0;
    for (; size - block >= 32; block += 32) {
        const __m256i error = check_block(state, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + block)));
        if (!_mm256_testz_si256(error, error))
            return {sequence_start_before(data, block), block + 32};
    }
    // The tail, padded with zero bytes: ASCII after a cut sequence shows the cut. Always checked, even when
    // empty, so that a sequence cut by the end of the text is found.
    alignas(32) unsigned char tail[32] = {};
    if (size > block)
        std::memcpy(tail, data + block, size - block);
    const __m256i error = check_block(state, _mm256_load_si256(reinterpret_cast<const __m256i*>(tail)));
    if (!_mm256_testz_si256(error, error))
        return {sequence_start_before(data, block), size};
    return {size, size};
}

#endif

// Decodes bytes onto the end of out, checking well-formed stretches 32 bytes at a time where it can.
void decode_onto(std::string_view bytes, std::string& out) {
    lossy_decoder decoder(bytes, out);
#ifdef BREVORA_UTF8_AVX2
    if (cpu_has_avx2()) {
        std::size_t at = 0;
        while (at < decoder.size()) {
            const checked_prefix prefix = check_prefix_avx2(decoder.data() + at, decoder.size() - at);
            if (prefix.valid == decoder.size() - at)
                break;
            // Decode the faulty stretch byte by byte, then check on from the sequence start that follows it.
            at = decoder.decode_bytewise(at + prefix.valid, at + prefix.checked);
        }
        decoder.finish();
        return;
    }
#endif
    decoder.decode_bytewise(0, decoder.size());
    decoder.finish();
}

// The length of the well-formed start of bytes, up to a sequence start: all of it for well-formed text.
std::size_t well_formed_prefix(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
#ifdef BREVORA_UTF8_AVX2
    if (cpu_has_avx2())
        return check_prefix_avx2(data, bytes.size()).valid;
#endif
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (data[at] < 0x80) {
            ++at;
            continue;
        }
        const int length = measure_sequence(data + at, bytes.size() - at);
        if (length < 0)
            break;
        at += static_cast<std::size_t>(length);
    }
    return at;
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

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    decode_onto(bytes, out);
    return out;
}

std::string decode_utf8_lossy_owned(std::string&& bytes) {
    const std::size_t valid = well_formed_prefix(bytes);
    if (valid == bytes.size())
        return std::move(bytes);
    // Keep the well-formed start where it is and decode only the rest onto it. The usual fault is a character
    // cut by the text limit, which leaves a rest of at most three bytes.
    const std::string rest = bytes.substr(valid);
    bytes.resize(valid);
    decode_onto(rest, bytes);
    return std::move(bytes);
}

}  // namespace brevora::core
