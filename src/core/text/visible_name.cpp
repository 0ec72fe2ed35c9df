/*
 * Turns a name of arbitrary bytes into showable text by walking it from the front, one character
 * at a time. In each round visible_name has decode_one measure and decode the next sequence,
 * copies it or writes an escape for it, and drops the bytes it used. Only the growing result and
 * the rest of the name carry over between rounds.
 */
#include "core/text/visible_name.hpp"

#include <array>
#include <cstdint>
#include <cstdio>

namespace brevora::core {
namespace {

// The length of the well-formed UTF-8 sequence at the start of bytes and its code point; 0 when it is ill-formed.
std::size_t decode_one(std::string_view bytes, char32_t& code_point) noexcept {
    const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size test must come first: it keeps this line and the loop below from reading past the
    // end.
    if (bytes.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    // The mask leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2 80 AE
    // gives 2, then 0x80, then 0x202E.
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    code_point = value;
    return length;
}

// Characters that are not seen but change the text around them: they could make "gpj.exe" read "exe.jpg".
bool is_invisible_format(char32_t c) noexcept {
    return c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || c == 0x180E;
}

void append_hex(std::string& out, const char* format, unsigned value) {
    std::array<char, 16> text{};
    const int length = std::snprintf(text.data(), text.size(), format, value);
    out.append(text.data(), static_cast<std::size_t>(length));
}

}  // namespace

VisibleName visible_name(std::string_view name) {
    VisibleName shown;
    shown.text.reserve(name.size());
    while (!name.empty()) {
        char32_t c = 0;
        const std::size_t length = decode_one(name, c);
        if (length == 0) {
            // Only one byte is dropped, so a cut E2 80 comes out as \xE2\x80.
            append_hex(shown.text, "\\x%02X", static_cast<unsigned char>(name.front()));
            shown.altered = true;
            name.remove_prefix(1);
            continue;
        }
        // Doubling keeps a backslash followed by n distinct from an escaped line feed.
        if (c == '\\') {
            shown.text += "\\\\";
        } else if (c == '\n') {
            shown.text += "\\n";
        } else if (c == '\r') {
            shown.text += "\\r";
        } else if (c == '\t') {
            shown.text += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            append_hex(shown.text, "\\x%02X", static_cast<unsigned>(c));
        } else if ((c >= 0x80 && c <= 0x9F) || is_invisible_format(c)) {
            append_hex(shown.text, "\\u{%04X}", static_cast<unsigned>(c));
        } else {
            shown.text.append(name.substr(0, length));
            name.remove_prefix(length);
            continue;
        }
        // A doubled backslash alone leaves altered false.
        shown.altered = shown.altered || c != '\\';
        name.remove_prefix(length);
    }
    return shown;
}

}  // namespace brevora::core
