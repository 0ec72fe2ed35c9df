// Which file an image reference of a Markdown document names, and the address under which the page asks for it:
// the input's first line is the document's path, the rest the reference as the document wrote it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/preview/local_image.hpp"
#include "core/text/path_text.hpp"
#include "fuzz_check.hpp"
#include "shell/local_image_address.hpp"

using namespace brevora;
using brevora::fuzz::check;

namespace {

// Every byte of bytes as a %XX escape, as a URL may carry any byte.
std::string percent_encoded(std::string_view bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += hex[byte >> 4];
        out += hex[byte & 0xF];
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view document = fuzz::take_line(input);
    const std::string_view reference = input;

    const auto path = core::local_image_path(document, reference);
    if (path) {
        check(!path->empty(), "a reference names a path");
        check(path->find('\0') == std::string::npos, "a path holds no zero byte");
        const std::string_view directory = core::directory_of_path(document).value_or("");
        check(path->starts_with('/') || directory.empty() || path->starts_with(directory),
              "a relative reference is taken from the document's directory");
    }

    const std::string decoded = core::decode_percent_escapes(reference);
    check(decoded.size() <= reference.size(), "decoding never lengthens");
    check(core::decode_percent_escapes(percent_encoded(reference)) == reference, "every byte can be escaped");

    const std::string address = std::string(shell::local_image_prefix) + std::string(reference);
    const auto carried = shell::local_image_reference(address);
    const std::string_view source = reference.substr(0, reference.find_first_of("?#"));
    check(carried ? *carried == core::decode_percent_escapes(source) : source.empty(),
          "the address carries the reference up to its query or fragment");
    check(!shell::local_image_reference(std::string(shell::first_screen_address) + std::string(reference)),
          "another host's address carries no reference");
    return 0;
}
