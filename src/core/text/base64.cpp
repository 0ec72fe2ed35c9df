#include "core/text/base64.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brevora::core {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each 12-bit group of input becomes two output characters: one lookup per two characters.
using char_pair = std::array<char, 2>;
constexpr std::array<char_pair, 4096> pair_table = [] {
    std::array<char_pair, 4096> table{};
    for (unsigned group = 0; group < 4096; ++group)
        table[group] = {alphabet[group >> 6], alphabet[group & 63]};
    return table;
}();

inline void put_pair(char* out, std::uint32_t group) noexcept {
    std::memcpy(out, pair_table[group].data(), 2);
}

inline std::uint32_t load24(const unsigned char* in) noexcept {
    return std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | std::uint32_t{in[2]};
}

inline std::uint64_t load64_big_endian(const unsigned char* in) noexcept {
    std::uint64_t word;
    std::memcpy(&word, in, sizeof word);
    if constexpr (std::endian::native == std::endian::little)
        word = __builtin_bswap64(word);
    return word;
}

// Encodes whole three-byte groups: count is a multiple of 3. Returns the end of the written characters.
char* encode_groups(const unsigned char* in, std::size_t count, char* out) noexcept {
    const unsigned char* const end = in + count;
    // Twelve bytes per round from two eight-byte loads, of which the first six bytes count: four independent
    // lookups each, so the loop is bound by loads and stores rather than by one long chain.
    while (end - in >= 14) {
        const std::uint64_t first = load64_big_endian(in);
        const std::uint64_t second = load64_big_endian(in + 6);
        put_pair(out, static_cast<std::uint32_t>(first >> 52));
        put_pair(out + 2, static_cast<std::uint32_t>(first >> 40) & 0xFFF);
        put_pair(out + 4, static_cast<std::uint32_t>(first >> 28) & 0xFFF);
        put_pair(out + 6, static_cast<std::uint32_t>(first >> 16) & 0xFFF);
        put_pair(out + 8, static_cast<std::uint32_t>(second >> 52));
        put_pair(out + 10, static_cast<std::uint32_t>(second >> 40) & 0xFFF);
        put_pair(out + 12, static_cast<std::uint32_t>(second >> 28) & 0xFFF);
        put_pair(out + 14, static_cast<std::uint32_t>(second >> 16) & 0xFFF);
        in += 12;
        out += 16;
    }
    while (in != end) {
        const std::uint32_t group = load24(in);
        put_pair(out, group >> 12);
        put_pair(out + 2, group & 0xFFF);
        in += 3;
        out += 4;
    }
    return out;
}

// The last one or two bytes, padded to four characters.
char* encode_tail(const unsigned char* in, std::size_t count, char* out) noexcept {
    const std::uint32_t group = std::uint32_t{in[0]} << 16 | (count == 2 ? std::uint32_t{in[1]} << 8 : 0);
    out[0] = alphabet[group >> 18];
    out[1] = alphabet[(group >> 12) & 63];
    out[2] = count == 2 ? alphabet[(group >> 6) & 63] : '=';
    out[3] = '=';
    return out + 4;
}

}  // namespace

void append_base64(std::string& out, std::string_view bytes) {
    const std::size_t needed = out.size() + base64_size(bytes.size());
    // Geometric growth: callers that encode a file block by block append many times.
    if (needed > out.capacity())
        out.reserve(std::max(needed, out.capacity() * 2));
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    // Encode through a small buffer and append it whole: resizing out first would zero-fill the whole result
    // (tens of megabytes for a large image) only to overwrite it.
    constexpr std::size_t block_bytes = std::size_t{3} * 2048;
    char block[base64_size(block_bytes)];
    while (left >= 3) {
        const std::size_t take = std::min(left - left % 3, block_bytes);
        const char* written = encode_groups(in, take, block);
        out.append(block, static_cast<std::size_t>(written - block));
        in += take;
        left -= take;
    }
    if (left != 0) {
        const char* written = encode_tail(in, left, block);
        out.append(block, static_cast<std::size_t>(written - block));
    }
}

std::string base64_encode(std::string_view bytes) {
    std::string out;
    append_base64(out, bytes);
    return out;
}

}  // namespace brevora::core
