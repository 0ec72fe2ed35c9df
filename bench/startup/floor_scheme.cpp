// Floor B: what a previewer cannot do without. The file is read before the window exists; the page comes through a
// custom URI scheme and draws the file after one JS -> native call answered with a reply: its text in a <pre>, or,
// for a .jpg, .jpeg or .png file, the image from its Base64 text as a data: URL, fitted into the window as a
// previewer shows it.
//
// usage: floor_scheme FILE
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr char page[] =
    "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"><style>"
    "html,body{margin:0;height:100%;background:#1a1a1a;color:#ddd;font-family:sans-serif}"
    "#view{display:flex;align-items:center;justify-content:center;height:100%;overflow:auto}"
    "#view.text{display:block}"
    "img{max-width:100%;max-height:100%;object-fit:contain}"
    "</style></head><body><div id=\"view\"></div><script>"
    "window.webkit.messageHandlers.floor.postMessage('file').then((file) => {"
    "  const view = document.getElementById('view');"
    "  if (file.image) {"
    "    const image = document.createElement('img');"
    "    image.src = `data:${file.mime};base64,${file.content}`;"
    "    view.appendChild(image);"
    "  } else {"
    "    const text = document.createElement('pre');"
    "    text.textContent = file.content;"
    "    view.className = 'text';"
    "    view.appendChild(text);"
    "  }"
    "});"
    "</script></body></html>";

struct File {
    std::string content;         // the text, or the Base64 of an image's bytes
    const char* mime = nullptr;  // set for an image
};

void on_request(WebKitURISchemeRequest* request, gpointer) {
    GInputStream* stream = g_memory_input_stream_new_from_data(page, sizeof page - 1, nullptr);
    webkit_uri_scheme_request_finish(request, stream, sizeof page - 1, "text/html");
    g_object_unref(stream);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    const auto& file = *static_cast<File*>(data);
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

const char* image_type(const std::string& path) {
    auto ends_with = [&path](const std::string& suffix) {
        return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (ends_with(".jpg") || ends_with(".jpeg")) {
        return "image/jpeg";
    }
    if (ends_with(".png")) {
        return "image/png";
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    File file;
    if (argc > 1) {
        std::ifstream input(argv[1], std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(input), (std::istreambuf_iterator<char>()));
        file.mime = image_type(argv[1]);
        if (file.mime != nullptr) {
            gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
            file.content = encoded;
            g_free(encoded);
        } else {
            file.content = std::move(bytes);
        }
    }
    gtk_init(nullptr, nullptr);
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "floor", on_request, nullptr, nullptr);
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    g_signal_connect(manager, "script-message-with-reply-received::floor", G_CALLBACK(on_message), &file);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "floor", nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
    // Composited as brevora's window is: on the CPU, so that the first paint does not wait for GL.
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://page/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
