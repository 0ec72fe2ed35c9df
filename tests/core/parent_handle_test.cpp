/*
 * Checks how the text naming a parent window is turned into a kind plus either an X11 window
 * number or a Wayland handle, and how an X11 number is turned back into text. Text that is not
 * accepted gives Kind::none with both values empty, not an error.
 */
#include "core/desktop/parent_handle.hpp"

#include <gtest/gtest.h>

namespace brevora::core {
namespace {

using Kind = ParentHandle::Kind;

// X11 numbers are hexadecimal, with or without 0x, and must fit 32 bits: ffffffff is the largest
// accepted and 100000000 is one too many. Signs, blanks and trailing characters refuse the whole
// text, and the prefix is case-sensitive.
TEST(ParentHandle, ReadsTheX11AndWaylandFormsAndRefusesEverythingElse) {
    static const struct {
        const char* text;
        Kind kind;
        std::uint32_t window;
        const char* handle;
    } cases[] = {
        {"x11:3a00007", Kind::x11, 0x3a00007, ""},
        {"x11:0x3A00007", Kind::x11, 0x3a00007, ""},
        {"x11:ffffffff", Kind::x11, 0xffffffff, ""},
        {"wayland:6b8f0e0c-8b1a-4d1e", Kind::wayland, 0, "6b8f0e0c-8b1a-4d1e"},
        // The fallback a file manager sends when it could not export its window.
        {"x11:0", Kind::none, 0, ""},
        {"x11:100000000", Kind::none, 0, ""},
        {"x11:", Kind::none, 0, ""},
        {"x11:0x", Kind::none, 0, ""},
        {"x11:12g", Kind::none, 0, ""},
        {"x11:-1", Kind::none, 0, ""},
        {"x11: 12", Kind::none, 0, ""},
        {"wayland:", Kind::none, 0, ""},
        {"wayland:two words", Kind::none, 0, ""},
        {"wayland:line\nbreak", Kind::none, 0, ""},
        {"X11:12", Kind::none, 0, ""},
        {"12", Kind::none, 0, ""},
        {"", Kind::none, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ParentHandle parent = parse_parent_handle(c.text);
        EXPECT_EQ(parent.kind, c.kind);
        EXPECT_EQ(parent.x11_window, c.window);
        EXPECT_EQ(parent.wayland_handle, c.handle);
    }
}

TEST(ParentHandle, AnX11WindowIdRoundTripsThroughItsHandleText) {
    for (std::uint32_t window : {1u, 0x3a00007u, 0xffffffffu}) {
        SCOPED_TRACE(window);
        ParentHandle parent = parse_parent_handle(x11_parent_handle(window));
        EXPECT_EQ(parent.kind, Kind::x11);
        EXPECT_EQ(parent.x11_window, window);
    }
    // Window 0 stands for no parent, so it gives empty text, which the parser above also reads as
    // Kind::none.
    EXPECT_EQ(x11_parent_handle(0), "");
}

}  // namespace
}  // namespace brevora::core
