#pragma once
// The previewer that file managers call over the session bus when the user presses Space: the GNOME file manager
// through org.gnome.NautilusPreviewer2, Nemo through the older org.gnome.NautilusPreviewer, both on one object
// under one bus name. The warm instance serves it; the name is taken only while the user has enabled it.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

namespace brevora::shell {

inline constexpr const char* previewer_bus_name = "org.gnome.NautilusPreviewer";
inline constexpr const char* previewer_object_path = "/org/gnome/NautilusPreviewer";
// The value of the warm instance's marker variable with which the bus's service file starts it.
inline constexpr const char* activated_instance_marker = "file-manager";

struct PreviewerRequest {
    std::string uri;               // the file to show, as the file manager names it
    std::string parent_handle;     // "x11:XID", "wayland:HANDLE", or anything else for none
    bool close_if_shown = false;   // Space again on the file shown: close instead
    std::string activation_token;  // the launcher's token or startup id, or empty
};

struct PreviewerHandlers {
    std::function<void(PreviewerRequest)> show;
    std::function<void()> close;
};

class PreviewerService {
public:
    // Serves the previewer object on the session bus, calling handlers on the main thread. The bus name is owned
    // while the user's service file (enabled_service_file) exists, followed as it comes and goes; activated: the bus
    // started this process for the name, which it then owns from the start whatever the file says. Null when there
    // is no session bus.
    [[nodiscard]] static std::unique_ptr<PreviewerService> start(PreviewerHandlers handlers, bool activated);

    PreviewerService(const PreviewerService&) = delete;
    PreviewerService& operator=(const PreviewerService&) = delete;
    ~PreviewerService();

    // What the Visible and ParentHandle properties say; a change is announced to the file managers.
    void set_shown(bool visible, const std::string& parent_handle);
    // Asks the file manager to move its selection (and so the preview) one step in direction.
    void send_selection_event(GtkDirectionType direction);

    struct State;

private:
    explicit PreviewerService(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// The user's service file that the enable command writes: $XDG_DATA_HOME/dbus-1/services/<bus name>.service.
[[nodiscard]] std::string enabled_service_file();

}  // namespace brevora::shell
