// Floor W: what a resident previewer cannot do without. A server keeps a hidden window whose web view has the
// scheme floor's page loaded; `floor_ask SOCKET FILE` hands it a file's path over a Unix socket and waits.
// The server reads the file, shows the window and has the page draw the file (one script call); when the asking
// process ends (its connection closes) it destroys the window and makes the next one ready, as a warm instance
// does; its hidden page lays out a line of text once while it waits. No hand-off checks, no record, no renderers:
// the time from a process start to content that a warm web view itself takes.
//
// usage: floor_warm serve SOCKET
#include <gio/gunixsocketaddress.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "floor_page.hpp"

namespace {

struct Server {
    std::string page;
    GtkWidget* window = nullptr;  // the ready window, hidden until a request comes
    GtkWidget* view = nullptr;
    GtkWidget* shown = nullptr;  // the window of the request being answered
    GSocketConnection* asker = nullptr;
};

void make_ready(Server& server) {
    server.window = floor_page::make_window(nullptr, &server.view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(server.view), "floor://page/index.html");
}

gboolean on_asker_gone(GSocket*, GIOCondition, gpointer data) {
    auto& server = *static_cast<Server*>(data);
    gtk_widget_destroy(server.shown);
    server.shown = nullptr;
    g_clear_object(&server.asker);
    return G_SOURCE_REMOVE;
}

// A page that cannot draw the file would leave the clock waiting for content: say why.
void on_drawn(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (error != nullptr) {
        std::fprintf(stderr, "floor_warm: the page did not draw the file: %s\n", error->message);
        g_error_free(error);
    }
    g_clear_object(&value);
}

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
    auto& server = *static_cast<Server*>(data);
    if (server.shown != nullptr)
        return FALSE;  // one request at a time: the next one's connection is dropped
    char path[4096] = {};
    GSocket* socket = g_socket_connection_get_socket(connection);
    const gssize length = g_socket_receive(socket, path, sizeof path - 1, nullptr, nullptr);
    if (length <= 0)
        return FALSE;
    const floor_page::File file = floor_page::read_file(std::string(path, static_cast<std::size_t>(length)));

    server.shown = server.window;
    gtk_widget_show(server.shown);
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "content", "s", file.content.c_str());
    g_variant_dict_insert(&arguments, "mime", "s", file.mime != nullptr ? file.mime : "");
    webkit_web_view_call_async_javascript_function(
        WEBKIT_WEB_VIEW(server.view), "show({content, image: mime !== '', mime})", -1, g_variant_dict_end(&arguments),
        nullptr, nullptr, nullptr, on_drawn, nullptr);
    server.asker = G_SOCKET_CONNECTION(g_object_ref(connection));
    GSource* gone = g_socket_create_source(socket, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
    g_source_set_callback(gone, G_SOURCE_FUNC(on_asker_gone), &server, nullptr);
    g_source_attach(gone, nullptr);
    g_source_unref(gone);
    // The next window gets ready while this one shows, as a warm instance's next page does.
    make_ready(server);
    return TRUE;
}

int serve(const char* socket_path) {
    gtk_init(nullptr, nullptr);
    Server server;
    // The hidden page lays out a line of text once, as a warm instance's page warms up, so that the first preview
    // does not pay for the process's first font lookups.
    server.page = std::string(floor_page::head) +
                  "const sample = document.createElement('pre');"
                  "sample.textContent = 'Warm-up: 0123456789 abcdefghijklmnopqrstuvwxyz';"
                  "document.body.appendChild(sample);"
                  "void sample.offsetHeight;"
                  "sample.remove();"
                  "</script></body></html>";
    webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "floor", floor_page::serve_page,
                                           &server.page, nullptr);
    make_ready(server);
    ::unlink(socket_path);
    GSocketService* service = g_socket_service_new();
    GSocketAddress* address = g_unix_socket_address_new(socket_path);
    GError* error = nullptr;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error)) {
        std::fprintf(stderr, "floor_warm: %s\n", error->message);
        return 1;
    }
    g_object_unref(address);
    g_signal_connect(service, "incoming", G_CALLBACK(on_incoming), &server);
    g_socket_service_start(service);
    gtk_main();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "serve") == 0)
        return serve(argv[2]);
    std::fprintf(stderr, "usage: floor_warm serve SOCKET\n");
    return 2;
}
