#pragma once
// A song's tags as the audio helper answers them: title, artist, album, length and cover, read with TagLib.

#include <taglib/tdebuglistener.h>
#include <taglib/tiostream.h>

#include <optional>
#include <string>
#include <string_view>

namespace brevora::audio {

// TagLib reports damaged tags on the standard error; the one line of reason there is the helper's own.
class quiet_listener final : public TagLib::DebugListener {
public:
    void printMessage(const TagLib::String&) override {}
};

// The audio-tags answer for the song that stream reads (format, its MIME type, picks the tag reader): a fields
// answer of "title", "artist", "album" and "duration" (milliseconds), each only when the song has it, and its
// cover drawn anew (cover.hpp) as its picture. Nothing when no tag reader reads the song.
[[nodiscard]] std::optional<std::string> tags_answer(TagLib::IOStream* stream, std::string_view format);

}  // namespace brevora::audio
