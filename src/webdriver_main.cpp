// brevora-webdriver: the same program, which also accepts W3C WebDriver automation when WebKitWebDriver starts it.
// A test build only; never installed.
#include "lib.hpp"
#include "stored_page.hpp"       // generated from page/ by tools/embed_page (src/CMakeLists.txt)
#include "window_icon_rgba.hpp"  // generated from the icon set likewise

int main(int argc, char** argv) {
    return brevora::run(
        argc, argv,
        {.page = brevora::shell::stored_page(), .window_icon = brevora::shell::window_icon_rgba(), .automation = true});
}
