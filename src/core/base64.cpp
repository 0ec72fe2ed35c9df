#include "core/base64.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace brevora::core {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each 12-bit group of input becomes two output characters: one lookup per two characters.
using char_pair = std::array<char, 2>;
constexpr std::array<char_pair, 4096> pair_table = [] {
    std::array<char_pair, 4096> table{};
    for (unsigned group = 0; group < 4096; ++group) table[group] = {alphabet[group >> 6], alphabet[group & 63]};
    return table;
}();

inline void put_pair(char* out, std::uint32_t group) noexcept { std::memcpy(out, pair_table[group].data(), 2); }

inline std::uint32_t load24(const unsigned char* in) noexcept {
    return std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | std::uint32_t{in[2]};
}

// Encodes whole three-byte groups: count is a multiple of 3. Returns the end of the written characters.
char* encode_groups(const unsigned char* in, std::size_t count, char* out) noexcept {
    const unsigned char* const end = in + count;
    // Six bytes per round: two independent 24-bit groups keep more lookups in flight.
    while (end - in >= 6) {
        const std::uint32_t first = load24(in);
        const std::uint32_t second = load24(in + 3);
        put_pair(out, first >> 12);
        put_pair(out + 2, first & 0xFFF);
        put_pair(out + 4, second >> 12);
        put_pair(out + 6, second & 0xFFF);
        in += 6;
        out += 8;
    }
    if (in != end) {
        const std::uint32_t group = load24(in);
        put_pair(out, group >> 12);
        put_pair(out + 2, group & 0xFFF);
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
    out.reserve(out.size() + base64_size(bytes.size()));
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    // Encode through a small buffer and append it whole: resizing out first would zero-fill the whole result
    // (tens of megabytes for a large image) only to overwrite it.
    constexpr std::size_t block_bytes = 3 * 2048;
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
