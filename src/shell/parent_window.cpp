#include "shell/parent_window.hpp"

#include <string>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace brevora::shell {

gobject_ptr<GdkWindow> set_transient_parent(GdkWindow* window, const core::ParentHandle& parent) {
    if (window == nullptr)
        return nullptr;
#ifdef GDK_WINDOWING_X11
    if (parent.kind == core::ParentHandle::Kind::x11 && GDK_IS_X11_WINDOW(window)) {
        // Null for a window id that names no window (GDK traps the X error).
        auto foreign = adopt(gdk_x11_window_foreign_new_for_display(gdk_window_get_display(window), parent.x11_window));
        if (foreign)
            gdk_window_set_transient_for(window, foreign.get());
        return foreign;
    }
#endif
#ifdef GDK_WINDOWING_WAYLAND
    if (parent.kind == core::ParentHandle::Kind::wayland && GDK_IS_WAYLAND_WINDOW(window)) {
        // GDK takes a copy of the handle; it fails quietly where the compositor offers no xdg-foreign.
        std::string handle = parent.wayland_handle;
        gdk_wayland_window_set_transient_for_exported(window, handle.data());
    }
#endif
    return nullptr;
}

}  // namespace brevora::shell
