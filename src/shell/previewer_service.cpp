/*
 * Lets file managers on the session bus ask for previews and reports back what is shown. A call
 * passes the filter on_incoming, is matched by GDBus against the introspection data and reaches
 * on_method, which turns either interface's arguments into one PreviewerRequest for the handlers.
 * In the other direction, set_shown and send_selection_event emit signals. The object's callbacks
 * and the file monitor share one State; the filter runs on another thread and is given none.
 */
#include "shell/previewer_service.hpp"

#include <gio/gio.h>

#include <cstring>
#include <exception>
#include <utility>

#include "core/desktop/parent_handle.hpp"
#include "shell/glib_handles.hpp"

namespace brevora::shell {
namespace {

constexpr const char* current_interface = "org.gnome.NautilusPreviewer2";
// Nemo calls the first form of the interface, with the parent as an X11 window id, and listens for SelectionEvent
// on the current one.
constexpr const char* nemo_interface = "org.gnome.NautilusPreviewer";

// ShowFile takes the activation token as its fourth argument since the GNOME file manager 44; version 43 (Debian 12)
// sends the first three. The bus allows one signature per method, so a three-argument call is given an empty token
// before it is dispatched (on_incoming).
constexpr const char* introspection_xml = R"xml(
<node>
  <interface name="org.gnome.NautilusPreviewer2">
    <method name="ShowFile">
      <arg type="s" name="Uri" direction="in"/>
      <arg type="s" name="WindowHandle" direction="in"/>
      <arg type="b" name="CloseIfShown" direction="in"/>
      <arg type="s" name="ActivationToken" direction="in"/>
    </method>
    <method name="Close"/>
    <property name="Visible" type="b" access="read"/>
    <property name="ParentHandle" type="s" access="read"/>
    <signal name="SelectionEvent">
      <arg type="u" name="Direction"/>
    </signal>
  </interface>
  <interface name="org.gnome.NautilusPreviewer">
    <method name="ShowFile">
      <arg type="s" name="Uri" direction="in"/>
      <arg type="i" name="Xid" direction="in"/>
      <arg type="b" name="CloseIfShown" direction="in"/>
    </method>
    <method name="Close"/>
  </interface>
</node>
)xml";

}  // namespace

// Lives on the heap, so the address that the callbacks receive as self stays the same when
// PreviewerService takes it over. Nothing here is locked: GDBus runs the object's callbacks in the
// main context of the thread that called start, so set_shown belongs on that thread too.
struct PreviewerService::State {
    PreviewerHandlers handlers;
    gobject_ptr<GDBusConnection> connection;
    std::unique_ptr<GDBusNodeInfo, decltype(&g_dbus_node_info_unref)> node{nullptr, g_dbus_node_info_unref};
    guint filter = 0;
    std::vector<guint> registrations;
    guint owner = 0;
    gobject_ptr<GFileMonitor> monitor;
    bool visible = false;
    std::string parent_handle;

    void own(bool wanted);
    void announce();

    static GDBusMessage* on_incoming(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) noexcept;
    static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) noexcept;
    static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                     GError** error, gpointer self) noexcept;
    static void on_service_file(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer self) noexcept;
};

// With the default data directory this is ~/.local/share/dbus-1/services/ plus the bus name and
// ".service", a place where the session bus looks for programs it can start.
std::string enabled_service_file() {
    gchar_ptr path(g_build_filename(g_get_user_data_dir(), "dbus-1", "services", nullptr));
    return std::string(path.get()) + "/" + previewer_bus_name + ".service";
}

// Asking twice for the same thing changes nothing, as owner is 0 exactly while no request for the
// name stands. So on_service_file can call this on every event, and the destructor without knowing
// whether the name was ever wanted.
void PreviewerService::State::own(bool wanted) {
    if (wanted && owner == 0) {
        // Queued behind another owner rather than refused: the name comes to this process when that one lets go.
        owner = g_bus_own_name_on_connection(connection.get(), previewer_bus_name, G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                             nullptr, nullptr, nullptr);
    } else if (!wanted && owner != 0) {
        g_bus_unown_name(owner);
        owner = 0;
    }
}

// Reads the stored values, so they must be set beforehand, and sends both even if one changed.
// g_variant_new consumes the builder, and the null after it stands for an empty list of
// invalidated properties.
void PreviewerService::State::announce() {
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", "Visible", g_variant_new_boolean(visible));
    g_variant_builder_add(&changed, "{sv}", "ParentHandle", g_variant_new_string(parent_handle.c_str()));
    g_dbus_connection_emit_signal(connection.get(), nullptr, previewer_object_path, "org.freedesktop.DBus.Properties",
                                  "PropertiesChanged",
                                  g_variant_new("(sa{sv}as)", current_interface, &changed, nullptr), nullptr);
}

// Runs on the bus's worker thread, before the method is matched against the interface.
GDBusMessage* PreviewerService::State::on_incoming(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                                   gpointer) noexcept {
    // Only the exact signature "ssb" on the current interface is rewritten; Nemo's "sib" and a
    // complete "ssbs" pass through untouched.
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
        g_strcmp0(g_dbus_message_get_path(message), previewer_object_path) != 0 ||
        g_strcmp0(g_dbus_message_get_interface(message), current_interface) != 0 ||
        g_strcmp0(g_dbus_message_get_member(message), "ShowFile") != 0 ||
        g_strcmp0(g_dbus_message_get_signature(message), "ssb") != 0) {
        return message;
    }
    // GDBus locks a message before its filters see it, so the body is replaced on a copy, which
    // keeps the serial and sender that the reply needs. If copying fails, the original goes on and
    // GDBus refuses it for its signature.
    GDBusMessage* widened = g_dbus_message_copy(message, nullptr);
    if (widened == nullptr)
        return message;
    const gchar* uri = nullptr;
    const gchar* handle = nullptr;
    gboolean close_if_shown = FALSE;
    g_variant_get(g_dbus_message_get_body(message), "(&s&sb)", &uri, &handle, &close_if_shown);
    g_dbus_message_set_body(widened, g_variant_new("(ssbs)", uri, handle, close_if_shown, ""));
    // Released only now, because uri and handle point into this message's body until g_variant_new
    // has copied them. The filter owns the message it was given and passes on ownership of the one
    // it returns.
    g_object_unref(message);
    return widened;
}

void PreviewerService::State::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                                        const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                                        gpointer self) noexcept {
    auto& state = *static_cast<State*>(self);
    // The file manager does not wait for the window: the call is answered at once.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    try {
        if (std::strcmp(method, "Close") == 0) {
            if (state.handlers.close)
                state.handlers.close();
            return;
        }
        PreviewerRequest request;
        gboolean close_if_shown = FALSE;
        if (std::strcmp(interface, nemo_interface) == 0) {
            const gchar* uri = nullptr;
            gint32 window = 0;
            g_variant_get(parameters, "(&sib)", &uri, &window, &close_if_shown);
            request.uri = uri;
            // The id arrives as a signed number and the cast keeps its bits (-1 would become
            // 4294967295). Converting it here lets both interfaces fill the same field.
            request.parent_handle = core::x11_parent_handle(static_cast<std::uint32_t>(window));
        } else {
            const gchar* uri = nullptr;
            const gchar* handle = nullptr;
            const gchar* token = nullptr;
            // GDBus has checked the signature by now, so four arguments are certain; a call
            // widened by on_incoming has an empty token.
            g_variant_get(parameters, "(&s&sb&s)", &uri, &handle, &close_if_shown, &token);
            request.uri = uri;
            request.parent_handle = handle;
            request.activation_token = token;
        }
        request.close_if_shown = close_if_shown != FALSE;
        if (state.handlers.show)
            state.handlers.show(std::move(request));
    } catch (const std::exception&) {
        // A request that cannot be served (out of memory) shows nothing; the instance goes on.
    }
}

GVariant* PreviewerService::State::on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                                   const gchar* name, GError** error, gpointer self) noexcept {
    auto& state = *static_cast<State*>(self);
    if (std::strcmp(name, "Visible") == 0)
        return g_variant_new_boolean(state.visible);
    if (std::strcmp(name, "ParentHandle") == 0)
        return g_variant_new_string(state.parent_handle.c_str());
    // A null return must come with error set, as GDBus answers the caller with it.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
    return nullptr;
}

void PreviewerService::State::on_service_file(GFileMonitor*, GFile* file, GFile*, GFileMonitorEvent,
                                              gpointer self) noexcept {
    // The kind of event is ignored and the disk is asked instead, so creation, replacement and
    // deletion all lead to what is there now. A file without a local path counts as absent.
    auto& state = *static_cast<State*>(self);
    gchar_ptr path(g_file_get_path(file));
    state.own(path && g_file_test(path.get(), G_FILE_TEST_EXISTS));
}

std::unique_ptr<PreviewerService> PreviewerService::start(PreviewerHandlers handlers, bool activated) {
    auto state = std::make_unique<State>();
    state->handlers = std::move(handlers);
    state->connection = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!state->connection)
        return nullptr;
    state->node.reset(g_dbus_node_info_new_for_xml(introspection_xml, nullptr));
    if (!state->node)
        return nullptr;
    static const GDBusInterfaceVTable vtable{State::on_method, State::on_get_property, nullptr, {}};
    // The objects and the filter come before the request for the name: calls can arrive as soon as
    // the name is owned, among them the one for which the bus started the program.
    for (const char* name : {current_interface, nemo_interface}) {
        GDBusInterfaceInfo* info = g_dbus_node_info_lookup_interface(state->node.get(), name);
        guint id = g_dbus_connection_register_object(state->connection.get(), previewer_object_path, info, &vtable,
                                                     state.get(), nullptr, nullptr);
        if (id == 0)
            return nullptr;
        state->registrations.push_back(id);
    }
    state->filter = g_dbus_connection_add_filter(state->connection.get(), State::on_incoming, nullptr, nullptr);

    // Enabling and disabling take effect at once, also for an instance that is already running.
    const std::string service_file = enabled_service_file();
    const bool enabled = g_file_test(service_file.c_str(), G_FILE_TEST_EXISTS);
    // Without the service file, an activated instance takes the name and watches nothing, so no
    // file event makes it let go. One started otherwise watches, and takes the name when the file
    // appears. With the file present, both take the name and give it up when the file is removed.
    if (!activated || enabled) {
        auto file = adopt(g_file_new_for_path(service_file.c_str()));
        state->monitor = adopt(g_file_monitor_file(file.get(), G_FILE_MONITOR_NONE, nullptr, nullptr));
        if (state->monitor)
            g_signal_connect(state->monitor.get(), "changed", G_CALLBACK(State::on_service_file), state.get());
    }
    state->own(activated || enabled);
    return std::unique_ptr<PreviewerService>(new PreviewerService(std::move(state)));
}

PreviewerService::PreviewerService(std::unique_ptr<State> state) : m_state(std::move(state)) {}

PreviewerService::~PreviewerService() {
    auto& state = *m_state;
    if (state.monitor) {
        // Done first, so that no late file event can ask for the name again after it has been
        // given up below.
        g_signal_handlers_disconnect_by_data(state.monitor.get(), &state);
        g_file_monitor_cancel(state.monitor.get());
    }
    state.own(false);
    // The registered callbacks hold the address of state, and the session connection is shared
    // within the process and may outlive it, so the objects must leave it before state is freed.
    for (guint id : state.registrations) {
        g_dbus_connection_unregister_object(state.connection.get(), id);
    }
    // A call of the filter may still be running on the worker thread; it holds no pointer to this
    // object, so it can outlast it.
    if (state.filter != 0)
        g_dbus_connection_remove_filter(state.connection.get(), state.filter);
    // What is still queued for the bus goes out before the instance ends.
    g_dbus_connection_flush_sync(state.connection.get(), nullptr, nullptr);
}

void PreviewerService::set_shown(bool visible, const std::string& parent_handle) {
    auto& state = *m_state;
    // Repeating the same values sends no signal; nor does a first call with false and an empty
    // handle, which is the initial state.
    if (state.visible == visible && state.parent_handle == parent_handle)
        return;
    state.visible = visible;
    state.parent_handle = parent_handle;
    state.announce();
}

// Broadcast, as no destination is named. The number sent is GTK's own: GTK_DIR_UP travels as 2 and
// GTK_DIR_RIGHT as 5.
void PreviewerService::send_selection_event(GtkDirectionType direction) {
    g_dbus_connection_emit_signal(m_state->connection.get(), nullptr, previewer_object_path, current_interface,
                                  "SelectionEvent", g_variant_new("(u)", static_cast<guint32>(direction)), nullptr);
}

}  // namespace brevora::shell
