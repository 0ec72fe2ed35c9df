#pragma once
// What the scheme floors share: their page, which draws a file as a previewer does (its text in a <pre>, or, for a
// .jpg, .jpeg or .png file, the image from its Base64 text as a data: URL, fitted into the window; a folder's names,
// or an archive's first entries as bsdtar lists them), and the file as the page's show() takes it.
#include <dirent.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <cstdio>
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

// Entries of an archive that a listing floor shows: the first screens' worth, as brevora lists them.
inline constexpr int listed_lines = 5000;

inline bool is_archive(const std::string& path) {
    for (const char* suffix : {".zip", ".zst", ".gz", ".xz", ".bz2", ".tar", ".7z"}) {
        const std::string end(suffix);
        if (path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0)
            return true;
    }
    return false;
}

// A folder's names, as the least a listing needs: one readdir pass, no metadata.
inline std::string folder_names(const std::string& path) {
    std::string names;
    if (DIR* folder = opendir(path.c_str())) {
        while (const dirent* entry = readdir(folder)) {
            names += entry->d_name;
            names += '\n';
        }
        closedir(folder);
    }
    return names;
}

// An archive's first entries as bsdtar lists them (names, sizes, dates).
inline std::string archive_lines(const std::string& path) {
    gchar* quoted = g_shell_quote(path.c_str());
    const std::string command =
        std::string("bsdtar -tvf ") + quoted + " 2>/dev/null | head -n " + std::to_string(listed_lines);
    g_free(quoted);
    std::string lines;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char block[65536];
        for (std::size_t got = 0; (got = fread(block, 1, sizeof(block), pipe)) > 0;)
            lines.append(block, got);
        pclose(pipe);
    }
    return lines;
}

inline File read_file(const std::string& path) {
    File file;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        file.content = folder_names(path);
        return file;
    }
    if (is_archive(path)) {
        file.content = archive_lines(path);
        return file;
    }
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
