#pragma once
// Lossy UTF-8 decoding for bytes that the caller hands over. decode_utf8_lossy (text_case.hpp) is the same
// decoding for borrowed bytes.

#include <string>

namespace brevora::core {

// decode_utf8_lossy(bytes), reusing bytes' storage: well-formed text, the common case, is returned as it is,
// without a copy.
[[nodiscard]] std::string decode_utf8_lossy_owned(std::string&& bytes);

}  // namespace brevora::core
