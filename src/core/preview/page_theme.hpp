#pragma once
// The page's background colour, for the native surfaces that show before the page paints (the window and the web
// view): the page style sheet's --bg has the same value, so the window never flashes another colour.

#include <cstdint>
#include <string_view>

namespace brevora::core {

struct rgb8 {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

inline constexpr rgb8 page_background{0x1a, 0x1a, 0x1a};
// The same colour as CSS text.
inline constexpr std::string_view page_background_css = "#1a1a1a";

namespace detail {
constexpr int hex_digit(char c) noexcept { return c <= '9' ? c - '0' : c - 'a' + 10; }
constexpr bool same_colour(rgb8 colour, std::string_view css) noexcept {
    const auto byte = [css](std::size_t at) { return hex_digit(css[at]) * 16 + hex_digit(css[at + 1]); };
    return css.size() == 7 && css[0] == '#' && byte(1) == colour.red && byte(3) == colour.green &&
           byte(5) == colour.blue;
}
}  // namespace detail
static_assert(detail::same_colour(page_background, page_background_css));

}  // namespace brevora::core
