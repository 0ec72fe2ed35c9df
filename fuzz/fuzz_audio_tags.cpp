// The audio helper's tag reader over any bytes: the first line is the MIME type that picks the tag reader (as the
// viewer's classification does), the rest the song, read from memory where the helper reads its input file. The
// answer, cover included, must be one that the viewer reads.

#include <taglib/tbytevectorstream.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/helper/protocol.hpp"
#include "fuzz_check.hpp"
#include "helpers/audio/tags.hpp"

using brevora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static brevora::audio::quiet_listener listener;
    static const bool quiet = (TagLib::setDebugListener(&listener), true);
    (void)quiet;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string format(brevora::fuzz::take_line(input));
    TagLib::ByteVectorStream stream(TagLib::ByteVector(input.data(), static_cast<unsigned>(input.size())));
    const std::optional<std::string> answer = brevora::audio::tags_answer(&stream, format);
    if (answer)
        check(brevora::core::helper::fields_answer(*answer).has_value(), "the viewer reads the tags answer");
    return 0;
}
