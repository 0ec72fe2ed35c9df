#include "shell/theme.hpp"

#include <cstdio>

#include "shell/glib_handles.hpp"

namespace brevora::shell {
namespace {

// The page's colours (page/css/styles.css): --code-bg for the menu, --text, --border, --text-muted. Selectors cover
// the menu nodes of GTK 3 themes: the menu, its items, separators, scroll arrows and the popup window around it.
constexpr const char* menu_css = R"css(
menu, .menu, .context-menu, window.popup {
  background-color: #282a2e;
  color: #c5c8c6;
}
menu, .menu, .context-menu {
  border: 1px solid #373b41;
}
menu menuitem, .context-menu menuitem {
  color: #c5c8c6;
  text-shadow: none;
}
menu menuitem:hover, .context-menu menuitem:hover {
  background-color: #373b41;
  color: #ffffff;
}
menu menuitem:disabled, .context-menu menuitem:disabled {
  color: #8a8a8a;
}
menu menuitem accelerator, menu menuitem arrow {
  color: #8a8a8a;
}
menu separator, .context-menu separator {
  background-color: #373b41;
}
menu > arrow {
  background-color: #282a2e;
  color: #c5c8c6;
  border-color: #373b41;
}
)css";

void add_css(GtkStyleContext* context, const std::string& css) {
    auto provider = adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(provider.get(), css.c_str(), static_cast<gssize>(css.size()), nullptr);
    gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(provider.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

std::string Rgb::css() const {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", red, green, blue);
    return text;
}

void set_dark_background(GtkWindow* window) {
    add_css(gtk_widget_get_style_context(GTK_WIDGET(window)),
            "window { background-color: " + page_background.css() + "; }");
}

void use_dark_menus(GtkWidget* on_screen_of) {
    // A style added for the screen stays for the process's life: a warm instance that shows many previews adds it
    // once, marked on the screen itself, and not again with each preview's first menu.
    constexpr const char* marker = "brevora-dark-menus";
    GdkScreen* screen = gtk_widget_get_screen(on_screen_of);
    if (g_object_get_data(G_OBJECT(screen), marker) != nullptr) {
        return;
    }
    g_object_set_data(G_OBJECT(screen), marker, GINT_TO_POINTER(1));
    auto provider = adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(provider.get(), menu_css, -1, nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider.get()),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace brevora::shell
