/*
 * Decides which scripts a face can show and supplies the text its sample is drawn from.
 * covered_scripts decodes each sample line with code_points and looks every letter up in the
 * face's character map. When no script passes, draw_sample turns to symbol_line, which encodes the
 * face's first mapped characters with append_utf8.
 */
#include <algorithm>

#include "helpers/font/font.hpp"

namespace brevora::font {

const std::vector<script_sample>& script_samples() {
    // Built once and kept for the whole run, because covered_scripts hands out pointers into it.
    // Order matters: draw_sample shows the first covered script at several sizes and later ones on
    // a single line each. Every character but the space is required, so adding one to a line
    // narrows which faces qualify.
    static const std::vector<script_sample> samples = {
        {"Latin", "The quick brown fox jumps over the lazy dog 0123456789"},
        {"Greek", "Ταχίστη αλώπηξ βαφής ψημένη γη"},
        {"Cyrillic", "Съешь же ещё этих мягких французских булок"},
        {"Armenian", "Բարեւ աշխարհ"},
        {"Hebrew", "דג סקרן שט בים מאוכזב"},
        {"Arabic", "نص حكيم له سر قاطع وذو شأن عظيم"},
        {"Devanagari", "नमस्ते दुनिया"},
        {"Bengali", "আমি বাংলায় গান গাই"},
        {"Tamil", "வணக்கம் உலகம்"},
        {"Thai", "เป็นมนุษย์สุดประเสริฐเลิศคุณค่า"},
        {"Georgian", "გამარჯობა მსოფლიო"},
        {"Ethiopic", "ሰላም ለዓለም"},
        {"Hangul", "다람쥐 헌 쳇바퀴에 타고파"},
        {"Kana", "いろはにほへと ちりぬるを"},
        {"Han", "天地玄黄 宇宙洪荒 日月盈昃"},
    };
    return samples;
}

std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start
        // one, such as a stray continuation byte.
        const std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) {
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload. For CE B1, 0xCE & 0x1F is 0x0E, and shifting in
        // 0x31 gives 0x3B1.
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k)
            point = point << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        points.push_back(point);
        i += length;
    }
    return points;
}

std::vector<const script_sample*> covered_scripts(FT_Face face) {
    std::vector<const script_sample*> covered;
    for (const script_sample& sample : script_samples()) {
        const auto points = code_points(sample.text);
        // Glyph index 0 means the character is unmapped. Spaces are exempt, so a face without one
        // can still qualify.
        const bool all = std::ranges::all_of(
            points, [face](char32_t point) { return point == U' ' || FT_Get_Char_Index(face, point) != 0; });
        if (all)
            covered.push_back(&sample);
    }
    return covered;
}

void append_utf8(std::string& out, char32_t point) {
    // Expects a point up to 0x10FFFF that is no surrogate; the callers filter for this. U+20AC,
    // for example, takes the three-byte branch and becomes E2 82 AC.
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | point >> 6);
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | point >> 12);
        out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | point >> 18);
        out += static_cast<char>(0x80 | (point >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

std::string symbol_line(FT_Face face) {
    constexpr int symbols = 24;
    std::string line;
    // FreeType sets this to 0 when the map has no further character, which ends the loop; a face
    // with nothing mapped yields an empty line.
    FT_UInt glyph = 0;
    int count = 0;
    // A looping or enormous character map ends after the symbols wanted.
    for (FT_ULong point = FT_Get_First_Char(face, &glyph); glyph != 0 && count < symbols;
         point = FT_Get_Next_Char(face, point, &glyph)) {
        // Drops controls, the space, surrogates and values beyond Unicode, none of which count
        // towards the 24.
        if (point > 0x20 && point < 0x110000 && (point < 0xD800 || point > 0xDFFF)) {
            append_utf8(line, static_cast<char32_t>(point));
            ++count;
        }
    }
    return line;
}

}  // namespace brevora::font
