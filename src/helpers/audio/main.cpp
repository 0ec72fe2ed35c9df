// brevora-audio audio-tags FORMAT, the song on the standard input
// Reads the song's title, artist, album and length, and its embedded cover, with TagLib. FORMAT, the MIME type the
// viewer classified the file as, picks the tag reader. The answer is a fields answer (core/helper/protocol.hpp):
// the fields "title", "artist", "album" and "duration" (milliseconds), each only when the file has it, and the
// cover, decoded and drawn anew as a JPEG (cover.hpp), as its picture. On failure one line of reason goes to the
// standard error and the exit status is 1. The viewer starts this program with resource limits already set.

#include <taglib/tdebuglistener.h>
#include <taglib/tfilestream.h>

#include <optional>
#include <string>
#include <string_view>

#include "confinement/confinement.hpp"
#include "core/helper/helper_output.hpp"
#include "core/helper/protocol.hpp"
#include "helpers/audio/tags.hpp"

int main(int argc, char** argv) {
    namespace helper = brevora::core::helper;
    using brevora::core::helper::fail;
    if (argc != 3 || std::string_view(argv[1]) != helper::mode_word(helper::Mode::AudioTags))
        return fail("usage: brevora-audio audio-tags MIME-TYPE < FILE");
    if (!brevora::decoder::confine_process())
        return fail("the tag reader could not restrict itself");
    brevora::audio::quiet_listener listener;
    TagLib::setDebugListener(&listener);

    TagLib::FileStream stream(helper::input_path, true);
    if (!stream.isOpen())
        return fail("cannot open the file");
    const std::optional<std::string> answer = brevora::audio::tags_answer(&stream, argv[2]);
    if (!answer)
        return fail("not a song that the tag reader knows");
    return brevora::core::helper::answer(*answer);
}
