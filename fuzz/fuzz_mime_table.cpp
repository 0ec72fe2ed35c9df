// The extension-to-MIME table and the language table over arbitrary names: the input is a file name (a path's
// last component, or a whole path).

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/preview/classification.hpp"
#include "core/preview/mime_table.hpp"
#include "core/text/path_text.hpp"
#include "core/text/text_case.hpp"
#include "core/text/utf8_decode.hpp"
#include "fuzz_check.hpp"

using namespace brevora;
using brevora::fuzz::check;

// Uses the same bytes twice: whole, as an extension looked up in the MIME table, and as a path
// whose split name and extension feed the language lookup and the shown name. Absent results are
// accepted, but the two texts meant for display must be valid UTF-8 whatever the input, even when
// it is empty.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto found = core::mime_type_for_extension(text);
    if (found) {
        check(core::is_valid_utf8(text), "only a UTF-8 extension has a row");
        // Checked only after a hit: if "PNG" has a row, "png" must give the same type.
        check(core::mime_type_for_extension(core::to_lower_unicode(text)) == found, "case does not matter");
        for (const char c : *found)
            check(!(c >= 'A' && c <= 'Z'), "a type is in lower case");
    }
    const core::PathName parts = core::path_name(text);
    if (parts.name) {
        check(core::is_valid_utf8(*parts.name), "a name is UTF-8");
        check(parts.name->find('/') == std::string_view::npos, "a name holds no slash");
    }
    if (parts.extension)
        check(core::is_valid_utf8(*parts.extension), "an extension is UTF-8");
    const std::string language = core::language_for_extension(parts);
    // Holds one way only: an extension without a known language may give an empty string.
    check(language.empty() || parts.extension, "only an extension gives a language");
    const std::string shown = core::display_file_name(parts);
    // Must hold even when the split found no name, so the function needs text of its own for that
    // case.
    check(!shown.empty() && core::is_valid_utf8(shown), "a file name for the record is UTF-8 text");
    check(core::is_valid_utf8(core::display_path(text)), "a path shown in a message is UTF-8 text");
    return 0;
}
