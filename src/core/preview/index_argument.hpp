#pragma once
// Decoding one named argument of a page call as a signed 32-bit integer, with the bridge's own error texts.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>

#include "core/result.hpp"

namespace brevora::core {

// The value of args[key] when it is a JSON integer written without fraction or exponent and lies within
// -2147483648 to 2147483647. Fails with a message naming command and key when the key is missing (or args is not
// an object), and with one naming the argument, the command and the reason for any other type or value.
[[nodiscard]] result<std::int32_t> decode_i32_argument(const nlohmann::json& args, std::string_view command,
                                                       std::string_view key);

}  // namespace brevora::core
