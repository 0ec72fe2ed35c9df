/*
 * Builds the text that describes a font file's faces. faces_answer opens the font once to learn
 * how many faces it claims, then opens them one at a time and appends what face_fields gathers for
 * each. Names come from the sfnt name table, where sfnt_name ranks the competing records and
 * name_text turns the chosen one into UTF-8. Where that table has nothing, some fields fall back
 * to FreeType's own strings or to Type 1 font information.
 */
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TYPE1_TABLES_H

#include <algorithm>
#include <string>

#include "core/helper/protocol.hpp"
#include "helpers/font/font.hpp"

namespace brevora::font {
namespace {

namespace helper = core::helper;

// Longest name text sent; a licence description may run to pages.
constexpr std::size_t max_name_bytes = 400;

// A name record's text as UTF-8: UTF-16BE for the Unicode and Windows platforms (a lone surrogate becomes U+FFFD),
// else single bytes, of which only ASCII is kept. Control characters become spaces.
std::string name_text(const FT_SfntName& name) {
    std::string text;
    const bool utf16 = name.platform_id == TT_PLATFORM_APPLE_UNICODE || name.platform_id == TT_PLATFORM_MICROSOFT;
    const auto* bytes = name.string;
    const auto push = [&text](char32_t point) { append_utf8(text, point < 0x20 || point == 0x7F ? U' ' : point); };
    if (utf16) {
        // The length is tested before each character, so the text may pass max_name_bytes by up to
        // three bytes but never ends inside a character. An odd last byte is ignored.
        for (FT_UInt i = 0; i + 1 < name.string_len && text.size() < max_name_bytes; i += 2) {
            char32_t unit = static_cast<char32_t>(bytes[i] << 8 | bytes[i + 1]);
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < name.string_len) {
                const auto low = static_cast<char32_t>(bytes[i + 2] << 8 | bytes[i + 3]);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
                    // extra step of 2 keeps the low surrogate from being read again as a lone one.
                    push(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                    i += 2;
                    continue;
                }
            }
            push(unit >= 0xD800 && unit <= 0xDFFF ? U'\uFFFD' : unit);
        }
    } else {
        for (FT_UInt i = 0; i < name.string_len && text.size() < max_name_bytes; ++i)
            push(bytes[i] < 0x80 ? bytes[i] : U'\uFFFD');
    }
    // A name made only of blanks or control characters ends up empty here, which sfnt_name treats
    // as no name.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The text of name id: in US English on the Windows platform if there, else in any language of a Unicode platform,
// else on any platform.
std::string sfnt_name(FT_Face face, FT_UShort id) {
    std::string best;
    int best_rank = 0;
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name;
        if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != id)
            continue;
        const int rank =
            name.platform_id == TT_PLATFORM_MICROSOFT && name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 3
            : name.platform_id == TT_PLATFORM_MICROSOFT || name.platform_id == TT_PLATFORM_APPLE_UNICODE        ? 2
                                                                                                                : 1;
        // A record of equal rank does not replace the one held, so the first in table order wins.
        if (rank <= best_rank)
            continue;
        std::string text = name_text(name);
        // The rank rises only with usable text, so a blank US English record cannot displace or
        // block a lower-ranked name.
        if (!text.empty()) {
            best = std::move(text);
            best_rank = rank;
        }
    }
    return best;
}

// Leaves the field out altogether when there is no value, so callers can pass whatever they found.
void add(std::string& fields, std::string_view name, std::string_view value) {
    if (!value.empty())
        fields += helper::field_line(name, value);
}

}  // namespace

std::string face_fields(FT_Face face, long index) {
    std::string fields = helper::field_line("face", std::to_string(index));
    // The typographic names are preferred because the older family name often carries the weight
    // or width as well.
    std::string family = sfnt_name(face, TT_NAME_ID_TYPOGRAPHIC_FAMILY);
    std::string style = sfnt_name(face, TT_NAME_ID_TYPOGRAPHIC_SUBFAMILY);
    add(fields, "family", !family.empty() ? family : face->family_name != nullptr ? face->family_name : "");
    add(fields, "style", !style.empty() ? style : face->style_name != nullptr ? face->style_name : "");
    std::string version = sfnt_name(face, TT_NAME_ID_VERSION_STRING);
    std::string licence = sfnt_name(face, TT_NAME_ID_LICENSE);
    std::string copyright = sfnt_name(face, TT_NAME_ID_COPYRIGHT);
    // A Type 1 font keeps its version and notice in its font information instead.
    PS_FontInfoRec info;
    if (FT_Get_PS_Font_Info(face, &info) == 0) {
        // Fills only what the name table left empty; either pointer may be null even when the call
        // succeeds.
        if (version.empty() && info.version != nullptr)
            version = std::string(info.version).substr(0, max_name_bytes);
        if (copyright.empty() && info.notice != nullptr)
            copyright = std::string(info.notice).substr(0, max_name_bytes);
    }
    // A licence's address stands in only when the font carries no licence text.
    if (licence.empty())
        licence = sfnt_name(face, TT_NAME_ID_LICENSE_URL);
    add(fields, "version", version);
    add(fields, "licence", licence);
    add(fields, "copyright", copyright);
    const char* format = FT_Get_Font_Format(face);
    add(fields, "format", format != nullptr ? format : "");
    // Written directly, like the face index, so both appear for every face described, while fields
    // passed to add may be missing.
    fields += helper::field_line("glyphs", std::to_string(face->num_glyphs));
    std::string scripts;
    for (const script_sample* sample : covered_scripts(face)) {
        if (!scripts.empty())
            scripts += ", ";
        scripts += sample->name;
    }
    add(fields, "scripts", scripts);
    return fields;
}

// A failed open gives a null face_ptr, whose deleter is then not run. The library must outlive the
// result, since FT_Done_FreeType also destroys the faces still open in it.
face_ptr open_face(FT_Library library, const FT_Open_Args& font, long index) {
    FT_Face face = nullptr;
    if (FT_Open_Face(library, &font, index, &face) != 0)
        face = nullptr;
    return face_ptr(face, FT_Done_Face);
}

std::optional<std::string> faces_answer(FT_Library library, const FT_Open_Args& font) {
    const face_ptr probe = open_face(library, font, -1);
    if (!probe)
        return std::nullopt;
    // Bounds the work by max_faces: a header claiming 5000 faces gets 64 described, though the
    // "faces" field still says 5000. A count below 1 still tries face 0.
    const long faces = std::clamp<long>(probe->num_faces, 1, max_faces);
    std::string answer = helper::answer_line(helper::fields_type);
    answer += helper::field_line("faces", std::to_string(probe->num_faces));
    for (long index = 0; index < faces; ++index) {
        // A face that cannot be opened is skipped without failing the answer; the others stay
        // identifiable by the index in their "face" field. Each face is closed before the next is
        // opened.
        if (const face_ptr face = open_face(library, font, index))
            answer += face_fields(face.get(), index);
    }
    return answer;
}

}  // namespace brevora::font
