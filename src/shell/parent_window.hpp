#pragma once
// A preview window placed over the file manager's window that asked for it: transient for it, so the desktop keeps
// it above that window and on its workspace.

#include <gdk/gdk.h>

#include "core/desktop/parent_handle.hpp"
#include "shell/glib_handles.hpp"

namespace brevora::shell {

// Makes the realized window transient for parent: an X11 window of the same display, or a Wayland surface that its
// owner exported (xdg-foreign). Returns what must stay alive as long as the window does (the X11 parent's foreign
// window), or null. A parent of another windowing system than window's, or one that is gone, is ignored.
[[nodiscard]] gobject_ptr<GdkWindow> set_transient_parent(GdkWindow* window, const core::ParentHandle& parent);

}  // namespace brevora::shell
