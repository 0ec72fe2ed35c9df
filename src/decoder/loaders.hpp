#pragma once
// Which of the image library's loaders may read a file: the one its classified type names, and no other. The
// library would otherwise pick a loader by content from every one installed (a document reader, a general-purpose
// converter, scientific formats), so a rename would put any of them in front of a hostile file.

#include <optional>
#include <string_view>

namespace brevora::decoder {

struct Loader {
    // The image library's loader class for the format: its file, buffer and source loaders are all below it.
    std::string_view family;
    // The loader's operation name, whose content check tells the format; empty for a converter coder.
    std::string_view operation;
    // For the general-purpose converter: the coder that reads the format, forced by name, never guessed.
    std::string_view coder;
    // The format as its users call it, with its article, for the reason given when a file is not one: "a TIFF".
    std::string_view name;
};

// The loader for a picture of mime_type (as classification gives it); nothing when no loader may read it.
[[nodiscard]] std::optional<Loader> loader_for(std::string_view mime_type) noexcept;

// Blocks every loader the library considers unsafe for untrusted input, then every loader at all, then lets only
// loader's family run again. Call after the library has started and before any file is opened.
void allow_only(const Loader& loader);

// The loader that camera RAW files' embedded previews are read with.
[[nodiscard]] Loader embedded_jpeg_loader() noexcept;

}  // namespace brevora::decoder
