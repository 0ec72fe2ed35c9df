#pragma once
// The records of videos, songs and fonts, and the pictures of a font that the page asks for as it shows them. A
// video or a song plays in the web view's media element from its file: URL (the engine's media back-end plays no
// scheme of a program's own); a song's tags and cover and a font's names and pictures come from the confined
// helpers, never from the web view parsing them.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/helper/protocol.hpp"
#include "core/opened_file.hpp"
#include "core/picture.hpp"
#include "core/preview/classification.hpp"
#include "core/preview/file_preview.hpp"
#include "core/result.hpp"

namespace brevora::core {

// The file: URL of path, made absolute (from the working folder) and percent-encoded: RFC 3986's unreserved
// characters and "/" stay as they are, every other byte is escaped.
[[nodiscard]] std::string file_url(const std::string& path);
// The addresses of the previewed font's pictures: font_picture_prefix, then "sample?face=F&width=W&scale=S" or
// "glyphs?face=F&first=G&width=W&scale=S" (decimal numbers; W in CSS pixels, S device pixels per CSS pixel).
inline constexpr std::string_view font_picture_prefix = "brevora://font/";

// Fills preview.content for a video, song or font file (kind Video, Audio or Font), as JSON text that the page
// reads:
//   video: {"source": the file's file_url}
//   audio: {"source", "title", "artist", "album", "duration" (seconds, 0 when unknown), "cover" (an address or "")}
//   font:  {"faces": count in the file, "list": [{"face", "family", "style", "version", "licence", "copyright",
//           "format", "glyphs", "scripts"}]}
// A song's cover goes to delivery.keep_picture, whose address the record names; without one the song has none. A
// song whose tags cannot be read still plays, without them. A font that the helper cannot read turns the record
// into an "unsupported" one whose content says why ("Error: Cannot read font: …").
void fill_media_content(FilePreview& preview, OpenedFile& file, PreviewKind kind,
                        const std::function<std::string(Picture)>& keep_picture);

// The helper's arguments for a font picture address's part after font_picture_prefix ("sample?..." or "glyphs?..."):
// the mode and its words in order; fails for any other text, a missing or repeated parameter, or a number that is not
// plain decimal digits.
struct FontPictureRequest {
    helper::Mode mode = helper::Mode::FontSample;
    std::vector<std::string> arguments;
    bool operator==(const FontPictureRequest&) const = default;
};
[[nodiscard]] result<FontPictureRequest> font_picture_request(std::string_view address_rest);

// The picture that the font helper draws, as request asks, of the font file at path (the previewed file). Fails with
// a short reason when path is not a font or the helper fails. May take a moment: never call it on the page's thread.
[[nodiscard]] result<Picture> font_picture_for_page(const std::string& path, const FontPictureRequest& request);

}  // namespace brevora::core
