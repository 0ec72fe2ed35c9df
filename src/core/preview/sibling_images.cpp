/*
 * Writes a sibling listing as compact JSON in two passes: the first adds up sizes to reserve the
 * buffer, the second appends the text.
 */
#include "core/preview/sibling_images.hpp"

#include "core/text/json_writer.hpp"

namespace brevora::core {

std::string to_json(const SiblingImages& siblings) {
    std::string out;
    // One byte per name covers the commas, of which n names need n - 1; a low total would only
    // cost a reallocation.
    std::size_t size = 48 + siblings.files.size() + json_string_size(siblings.directory);
    for (const std::string& name : siblings.files)
        size += json_string_size(name);
    out.reserve(size);

    out += '{';
    append_json_key(out, "files");
    out += '[';
    for (std::size_t i = 0; i < siblings.files.size(); ++i) {
        // The comma precedes each name but the first, so no names give [] and three names give two
        // commas.
        if (i > 0)
            out += ',';
        append_json_string(out, siblings.files[i]);
    }
    out += "],";
    append_json_key(out, "current_index");
    append_json_int(out, siblings.current_index);
    out += ',';
    append_json_key(out, "directory");
    append_json_string(out, siblings.directory);
    out += '}';
    return out;
}

}  // namespace brevora::core
