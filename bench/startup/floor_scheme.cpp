// Floor B: what a previewer cannot do without. The file is read before the window exists; the page comes through a
// custom URI scheme and draws the file after one JS -> native call answered with a reply: its text in a <pre>, or,
// for a .jpg, .jpeg or .png file, the image from its Base64 text as a data: URL, fitted into the window as a
// previewer shows it.
//
// usage: floor_scheme FILE
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "floor_page.hpp"

namespace {

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    const auto& file = *static_cast<floor_page::File*>(data);
    JSCContext* context = jsc_value_get_context(message);
    JSCValue* value = jsc_value_new_object(context, nullptr, nullptr);
    JSCValue* content = jsc_value_new_string(context, file.content.c_str());
    JSCValue* image = jsc_value_new_boolean(context, file.mime != nullptr);
    JSCValue* mime = jsc_value_new_string(context, file.mime != nullptr ? file.mime : "");
    jsc_value_object_set_property(value, "content", content);
    jsc_value_object_set_property(value, "image", image);
    jsc_value_object_set_property(value, "mime", mime);
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(mime);
    g_object_unref(image);
    g_object_unref(content);
    g_object_unref(value);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    const floor_page::File file = argc > 1 ? floor_page::read_file(argv[1]) : floor_page::File{};
    const std::string page = std::string(floor_page::head) +
                             "window.webkit.messageHandlers.floor.postMessage('file').then(show);"
                             "</script></body></html>";
    gtk_init(nullptr, nullptr);
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "floor", floor_page::serve_page, const_cast<std::string*>(&page),
                                           nullptr);
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    g_signal_connect(manager, "script-message-with-reply-received::floor", G_CALLBACK(on_message),
                     const_cast<floor_page::File*>(&file));
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "floor", nullptr);

    GtkWidget* view = nullptr;
    GtkWidget* window = floor_page::make_window(manager, &view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://page/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
