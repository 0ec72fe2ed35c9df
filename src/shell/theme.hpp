#pragma once
// The native side of the page's dark look: the colour the window and the web view show before the page paints, and
// the web view's context menu in the page's colours rather than the desktop theme's.

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

namespace brevora::shell {

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;

    [[nodiscard]] constexpr GdkRGBA gdk() const noexcept { return {red / 255.0, green / 255.0, blue / 255.0, 1.0}; }
    // "#rrggbb", as CSS writes it.
    [[nodiscard]] std::string css() const;
};

// The page's own background (--bg in page/css/styles.css), #1a1a1a.
inline constexpr Rgb page_background{0x1a, 0x1a, 0x1a};

// Paints window's own background in page_background, so that nothing light shows before the page has painted.
void set_dark_background(GtkWindow* window);

// Gives every menu on the widget's screen (the web view's context menu, and the list of a <select> element) the
// page's colours. The style is added once per screen; later calls for the same screen do nothing.
void use_dark_menus(GtkWidget* on_screen_of);

}  // namespace brevora::shell
