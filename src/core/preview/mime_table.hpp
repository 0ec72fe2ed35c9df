#pragma once
// The extension-to-MIME table compiled into the program, so that every machine classifies a file alike.

#include <optional>
#include <string_view>

namespace brevora::core {

// The first MIME type that the table lists for extension (without its dot), in ASCII lower case; nullopt when
// the table has no row for it. Case does not matter: the extension is lower-cased by the Unicode rules first,
// and an extension that is not valid UTF-8 has no row. The returned text is static.
[[nodiscard]] std::optional<std::string_view> mime_type_for_extension(std::string_view extension);

}  // namespace brevora::core
