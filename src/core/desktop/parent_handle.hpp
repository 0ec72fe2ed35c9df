#pragma once
// The window that a file manager names as the parent of a preview: "x11:" and the window's id in hexadecimal, or
// "wayland:" and a handle its compositor exported (xdg-foreign).

#include <cstdint>
#include <string>
#include <string_view>

namespace brevora::core {

struct ParentHandle {
    enum class Kind { none, x11, wayland };
    Kind kind = Kind::none;
    std::uint32_t x11_window = 0;  // Kind::x11: the window's id, never 0
    std::string wayland_handle;    // Kind::wayland: the exported handle, never empty
};

// The parent that text names. Anything else (empty text, an unknown prefix, window id 0, an id that is not hex or
// exceeds 32 bits, a Wayland handle that is empty or holds a control byte or a space) is Kind::none: the preview
// then opens on its own, as if no parent had been given.
[[nodiscard]] ParentHandle parse_parent_handle(std::string_view text);

// The handle text of an X11 window id as file managers write it ("x11:" and lower-case hex); empty for id 0.
[[nodiscard]] std::string x11_parent_handle(std::uint32_t window);

}  // namespace brevora::core
