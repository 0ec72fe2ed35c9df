// Floor B: what a previewer cannot do without. The file is read before the window exists; the page comes through a
// custom URI scheme and draws the file's text after one JS -> native call answered with a reply.
//
// usage: floor_scheme FILE
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr char page[] =
    "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"></head>"
    "<body style=\"background:#1a1a1a;color:#ddd;font-family:sans-serif\"><pre id=\"text\"></pre><script>"
    "window.webkit.messageHandlers.floor.postMessage('text').then((text) => {"
    "  document.getElementById('text').textContent = text; });"
    "</script></body></html>";

void on_request(WebKitURISchemeRequest* request, gpointer) {
    GInputStream* stream = g_memory_input_stream_new_from_data(page, sizeof page - 1, nullptr);
    webkit_uri_scheme_request_finish(request, stream, sizeof page - 1, "text/html");
    g_object_unref(stream);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer text) {
    JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), static_cast<std::string*>(text)->c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    std::string text;
    if (argc > 1) {
        std::ifstream file(argv[1], std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    gtk_init(nullptr, nullptr);
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "floor", on_request, nullptr, nullptr);
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    g_signal_connect(manager, "script-message-with-reply-received::floor", G_CALLBACK(on_message), &text);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "floor", nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://page/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
