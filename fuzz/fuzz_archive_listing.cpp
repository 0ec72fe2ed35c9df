// Fuzz target (libFuzzer's entry point): the archive reader over any bytes, and the viewer's reading of its answer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/helper/listing_protocol.hpp"
#include "core/helper/protocol.hpp"
#include "core/preview/archive_preview.hpp"
#include "helpers/archive/archive_listing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace helper = brevora::core::helper;
    const std::string answer = brevora::archive::list_archive_bytes({reinterpret_cast<const char*>(data), size});
    const std::string line = helper::answer_line(helper::listing_type);
    if (answer.starts_with(line))
        (void)brevora::core::archive_content_json(brevora::core::parse_listing(answer.substr(line.size())), size);
    return 0;
}
