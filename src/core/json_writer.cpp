#include "core/json_writer.hpp"

#include <array>
#include <charconv>
#include <cstring>

namespace brevora::core {
namespace {

constexpr std::uint64_t ones = 0x0101010101010101ull;
constexpr std::uint64_t highs = 0x8080808080808080ull;

// Non-zero when any byte of word is below 0x20, a quote or a backslash. The classic "has zero byte" and
// "has byte less than" bit tricks are exact about whether such a byte exists, not about which one it is.
constexpr std::uint64_t needs_escape(std::uint64_t word) noexcept {
    const std::uint64_t control = (word - ones * 0x20) & ~word;
    const std::uint64_t quote = word ^ (ones * '"');
    const std::uint64_t backslash = word ^ (ones * '\\');
    return (control | ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash)) & highs;
}

constexpr bool needs_escape(unsigned char byte) noexcept { return byte < 0x20 || byte == '"' || byte == '\\'; }

// Index of the first byte at or after from that needs escaping, or text.size().
std::size_t next_escape(std::string_view text, std::size_t from) noexcept {
    const std::size_t size = text.size();
    const char* data = text.data();
    std::size_t at = from;
    // Whole words at a time: long runs of ordinary text (Base64 above all) are skipped eight bytes per step,
    // four words per round so that the compiler can keep several loads in flight.
    while (at + 32 <= size) {
        std::uint64_t words[4];
        std::memcpy(words, data + at, sizeof words);
        if ((needs_escape(words[0]) | needs_escape(words[1]) | needs_escape(words[2]) | needs_escape(words[3])) != 0) {
            break;
        }
        at += 32;
    }
    while (at + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, data + at, sizeof word);
        if (needs_escape(word) != 0) break;
        at += 8;
    }
    while (at < size && !needs_escape(static_cast<unsigned char>(data[at]))) ++at;
    return at;
}

struct escape {
    char text[7];
    unsigned char size;
};

constexpr std::array<escape, 0x20> control_escapes = [] {
    std::array<escape, 0x20> table{};
    constexpr char hex[] = "0123456789abcdef";
    for (unsigned code = 0; code < 0x20; ++code) {
        table[code] = escape{{'\\', 'u', '0', '0', hex[code >> 4], hex[code & 0xF], 0}, 6};
    }
    table['\b'] = escape{"\\b", 2};
    table['\f'] = escape{"\\f", 2};
    table['\n'] = escape{"\\n", 2};
    table['\r'] = escape{"\\r", 2};
    table['\t'] = escape{"\\t", 2};
    return table;
}();

std::string_view escape_of(unsigned char byte) noexcept {
    if (byte == '"') return "\\\"";
    if (byte == '\\') return "\\\\";
    const escape& entry = control_escapes[byte];
    return {entry.text, entry.size};
}

}  // namespace

std::size_t json_string_size(std::string_view utf8) noexcept {
    std::size_t total = utf8.size() + 2;
    for (std::size_t at = next_escape(utf8, 0); at < utf8.size(); at = next_escape(utf8, at + 1)) {
        total += escape_of(static_cast<unsigned char>(utf8[at])).size() - 1;
    }
    return total;
}

void append_json_string(std::string& out, std::string_view utf8) {
    out += '"';
    std::size_t start = 0;
    while (start < utf8.size()) {
        const std::size_t stop = next_escape(utf8, start);
        out.append(utf8.data() + start, stop - start);
        if (stop == utf8.size()) break;
        out += escape_of(static_cast<unsigned char>(utf8[stop]));
        start = stop + 1;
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
