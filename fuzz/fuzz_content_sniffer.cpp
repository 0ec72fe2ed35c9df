// The content sniffer over a file's first bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/preview/content_sniffer.hpp"
#include "fuzz_check.hpp"

using namespace brevora;
using brevora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view head(reinterpret_cast<const char*>(data), size);
    const auto sniffed = core::sniff_mime_type(head);
    if (sniffed)
        check(!sniffed->empty() && sniffed->find('/') != std::string_view::npos, "a sniffed type is a MIME type");
    // Only the window counts: what follows it never changes the answer.
    if (head.size() >= core::sniff_window) {
        check(core::sniff_mime_type(head.substr(0, core::sniff_window)) == sniffed, "bytes past the window count");
    } else {
        const std::string padded = std::string(head) + std::string(core::sniff_window, '\xFF') + "<html>";
        const auto longer = core::sniff_mime_type(padded);
        // A longer file can match a signature that needs more bytes; one that matched stays matched.
        if (sniffed && sniffed->starts_with("image/"))
            check(longer == sniffed, "an image signature stays matched when more bytes follow");
    }
    return 0;
}
