// The calling side of a file manager's Space, as light as it can be made: connects to the session bus, calls
// ShowFile(uri, "", false, "") on the previewer as the current GNOME file manager does (no introspection first), and
// then waits for a signal, so that the clock that started it can end it like the other rows' processes.
//
// usage: show_file_ask FILE
#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: show_file_ask FILE\n");
        return 2;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    GFile* file = g_file_new_for_commandline_arg(argv[1]);
    char* uri = g_file_get_uri(file);
    GVariant* reply = bus == nullptr
                          ? nullptr
                          : g_dbus_connection_call_sync(bus, "org.gnome.NautilusPreviewer",
                                                        "/org/gnome/NautilusPreviewer", "org.gnome.NautilusPreviewer2",
                                                        "ShowFile", g_variant_new("(ssbs)", uri, "", FALSE, ""),
                                                        nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply == nullptr) {
        std::fprintf(stderr, "show_file_ask: %s\n", error != nullptr ? error->message : "no reply");
        return 1;
    }
    g_variant_unref(reply);
    g_free(uri);
    g_object_unref(file);
    pause();
    return 0;
}
