/*
 * Turns a parent window's text into a ParentHandle by choosing a parser from its prefix, and
 * builds the X11 form of that text; whatever a parser refuses comes back as the default
 * Kind::none.
 */
#include "core/desktop/parent_handle.hpp"

#include <charconv>

namespace brevora::core {
namespace {

constexpr std::string_view x11_prefix = "x11:";
constexpr std::string_view wayland_prefix = "wayland:";
// An exported handle is a short token; anything far longer is not one.
constexpr std::size_t wayland_handle_limit = 512;

ParentHandle parse_x11(std::string_view digits) {
    // In base 16 from_chars knows no "0x": "0x3a" would read as 0 and stop at the x.
    if (digits.starts_with("0x") || digits.starts_with("0X"))
        digits.remove_prefix(2);
    std::uint32_t window = 0;
    const char* end = digits.data() + digits.size();
    auto [stop, failure] = std::from_chars(digits.data(), end, window, 16);
    // Trailing text is refused too: "1g" yields 1 but stops before the end.
    if (digits.empty() || failure != std::errc{} || stop != end || window == 0)
        return {};
    return {ParentHandle::Kind::x11, window, {}};
}

ParentHandle parse_wayland(std::string_view handle) {
    if (handle.empty() || handle.size() > wayland_handle_limit)
        return {};
    // Unsigned, since bytes from 0x80 up would be negative in a signed char and fail as control
    // bytes.
    for (unsigned char byte : handle) {
        if (byte <= ' ' || byte == 0x7f)
            return {};
    }
    return {ParentHandle::Kind::wayland, 0, std::string(handle)};
}

}  // namespace

ParentHandle parse_parent_handle(std::string_view text) {
    if (text.starts_with(x11_prefix))
        return parse_x11(text.substr(x11_prefix.size()));
    if (text.starts_with(wayland_prefix))
        return parse_wayland(text.substr(wayland_prefix.size()));
    return {};
}

std::string x11_parent_handle(std::uint32_t window) {
    if (window == 0)
        return {};
    char digits[8];
    auto [end, failure] = std::to_chars(digits, digits + sizeof(digits), window, 16);
    (void)failure;  // eight hex digits always hold 32 bits
    // to_chars writes no terminator, so end bounds the digits: 58 gives "x11:3a".
    return std::string(x11_prefix) + std::string(digits, end);
}

}  // namespace brevora::core
