#pragma once
// The portable forms of the loops that have a faster SIMD form, named so that tests can check the two against
// each other on the same inputs. Everything else calls the public functions, which choose the form to run.

#include <cstddef>
#include <string>
#include <string_view>

namespace brevora::core::portable {

// Bytes that JSON escapes add to text's length.
[[nodiscard]] std::size_t json_escape_growth(std::string_view text) noexcept;

// Writes text escaped for a JSON string literal, without quotes, to out, which has room for at least
// text.size() + json_escape_growth(text) bytes, and returns the end of what it wrote.
char* write_json_escaped(std::string_view text, char* out) noexcept;

// decode_utf8_lossy decoding byte by byte throughout.
[[nodiscard]] std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace brevora::core::portable
