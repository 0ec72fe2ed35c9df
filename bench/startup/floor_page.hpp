#pragma once
// What the scheme floors share: their page, which draws a file as a previewer does (its text in a <pre>, or, for a
// .jpg, .jpeg or .png file, the image from its Base64 text as a data: URL, fitted into the window), and the file as
// the page's show() takes it.
#include <webkit2/webkit2.h>

#include <fstream>
#include <iterator>
#include <string>

namespace floor_page {

// The page up to its script's end; a floor adds the script that calls show(file), and the closing tags.
inline constexpr char head[] =
    "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"><style>"
    "html,body{margin:0;height:100%;background:#1a1a1a;color:#ddd;font-family:sans-serif}"
    "#view{display:flex;align-items:center;justify-content:center;height:100%;overflow:auto}"
    "#view.text{display:block}"
    "img{max-width:100%;max-height:100%;object-fit:contain}"
    "</style></head><body><div id=\"view\"></div><script>"
    "function show(file) {"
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
    "}";

struct File {
    std::string content;         // the text, or the Base64 of an image's bytes
    const char* mime = nullptr;  // set for an image
};

inline const char* image_type(const std::string& path) {
    auto ends_with = [&path](const std::string& suffix) {
        return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (ends_with(".jpg") || ends_with(".jpeg"))
        return "image/jpeg";
    if (ends_with(".png"))
        return "image/png";
    return nullptr;
}

inline File read_file(const std::string& path) {
    File file;
    std::ifstream input(path, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(input), (std::istreambuf_iterator<char>()));
    file.mime = image_type(path);
    if (file.mime != nullptr) {
        gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
        file.content = encoded;
        g_free(encoded);
    } else {
        file.content = std::move(bytes);
    }
    return file;
}

// Answers every request of the floor's scheme with the page (the page string is the scheme's user data).
inline void serve_page(WebKitURISchemeRequest* request, gpointer page) {
    const auto* text = static_cast<const std::string*>(page);
    GInputStream* stream =
        g_memory_input_stream_new_from_data(text->data(), static_cast<gssize>(text->size()), nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(text->size()), "text/html");
    g_object_unref(stream);
}

// A web view in a hidden 800x600 window centred on the screen, composited as brevora's is: on the CPU, so that the
// first paint does not wait for GL.
inline GtkWidget* make_window(WebKitUserContentManager* manager, GtkWidget** view) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    *view = manager != nullptr ? webkit_web_view_new_with_user_content_manager(manager) : webkit_web_view_new();
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(*view));
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(window), *view);
    gtk_widget_show(*view);
    return window;
}

}  // namespace floor_page
