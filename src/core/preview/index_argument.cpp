#include "core/preview/index_argument.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "core/text/excerpt.hpp"

namespace brevora::core {
namespace {

constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();

// The value as JSON text; never throws, whatever the string holds. A long string is quoted in part only.
std::string shown(const nlohmann::json& value) {
    constexpr auto replace = nlohmann::json::error_handler_t::replace;
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text.size() > excerpt_limit)
            return nlohmann::json(excerpt(text)).dump(-1, ' ', false, replace);
    }
    return value.dump(-1, ' ', false, replace);
}

std::string out_of_range(const std::string& value) {
    return "got " + value + ", outside the range " + std::to_string(lowest) + " to " + std::to_string(highest);
}

// Why value is not a signed 32-bit integer, or the empty text when it is one.
std::string reason_against(const nlohmann::json& value) {
    using kind = nlohmann::json::value_t;
    switch (value.type()) {
    case kind::number_integer: {
        const auto number = value.get<std::int64_t>();
        return number < lowest || number > highest ? out_of_range(shown(value)) : std::string();
    }
    case kind::number_unsigned:
        return value.get<std::uint64_t>() > static_cast<std::uint64_t>(highest) ? out_of_range(shown(value))
                                                                                : std::string();
    case kind::number_float: {
        // The parser keeps integers too long for 64 bits as floating point, so a large one reads as out of range
        // rather than as a fraction.
        const double number = value.get<double>();
        if (std::fabs(number) > static_cast<double>(highest) + 1.0)
            return out_of_range(shown(value));
        return "got the number " + shown(value) + ", written with a fraction or exponent";
    }
    case kind::string:
        return "got the string " + shown(value);
    case kind::boolean:
        return "got the boolean " + shown(value);
    case kind::null:
        return "got null";
    case kind::array:
        return "got an array";
    case kind::object:
        return "got an object";
    case kind::binary:
    case kind::discarded:
        break;
    }
    return "got a value that is not a number";
}

}  // namespace

result<std::int32_t> decode_i32_argument(const nlohmann::json& args, std::string_view command, std::string_view key) {
    const auto found = args.is_object() ? args.find(key) : args.end();
    if (!args.is_object() || found == args.end()) {
        return error{"command `" + std::string(command) + "` is missing the required argument `" + std::string(key) +
                     "`"};
    }
    const std::string reason = reason_against(*found);
    if (!reason.empty()) {
        return error{"invalid argument `" + std::string(key) + "` for command `" + std::string(command) +
                     "`: expected a signed 32-bit integer, " + reason};
    }
    return static_cast<std::int32_t>(found->get<std::int64_t>());
}

}  // namespace brevora::core
