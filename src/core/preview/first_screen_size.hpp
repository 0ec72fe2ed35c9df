#pragma once
// How much smaller than its picture a first screen is. Shared by the first-screen helper, which reads the JPEG at
// that reduction, the decoder helper, which makes one for a picture that a reduction would pay for, and the viewer,
// which does not start the first-screen helper for a picture that no reduction pays for.

#include <algorithm>

namespace brevora::core {

// A first screen must cover this many pixels on its longer and its shorter side: the window the page fits it into.
inline constexpr unsigned first_screen_long_side = 800;
inline constexpr unsigned first_screen_short_side = 600;

// The largest reduction (8, 4 or 2, those the JPEG format decodes cheaply) after which a width x height picture
// still covers the window; 1 when none does.
[[nodiscard]] constexpr unsigned first_screen_reduction(unsigned width, unsigned height) noexcept {
    const unsigned longer = std::max(width, height);
    const unsigned shorter = std::min(width, height);
    for (unsigned factor : {8U, 4U, 2U}) {
        if (longer / factor >= first_screen_long_side && shorter / factor >= first_screen_short_side)
            return factor;
    }
    return 1;
}

// Whether the decoder helper makes a first screen for a width x height picture: when a quarter of its width and
// height still covers the window. Below that (about 8 megapixels) the page shows the whole picture about as soon as
// a first screen, and the extra step delays the whole picture more than the copy brings it forward.
[[nodiscard]] constexpr bool decoded_first_screen_pays(unsigned width, unsigned height) noexcept {
    return first_screen_reduction(width, height) >= 4;
}

// The scale that shrinks a width x height picture until it just covers the window, for pictures that are not
// limited to the JPEG format's reductions.
[[nodiscard]] constexpr double first_screen_scale(unsigned width, unsigned height) noexcept {
    const double longer = std::max(width, height);
    const double shorter = std::min(width, height);
    return std::max(first_screen_long_side / longer, first_screen_short_side / shorter);
}

}  // namespace brevora::core
