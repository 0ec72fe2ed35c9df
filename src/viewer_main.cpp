// brevora-view: the program's cold start (and, started by itself, the warm instance). brevora runs it when no
// warm instance takes the preview.
#include "lib.hpp"
#include "stored_page.hpp"       // generated from page/ by tools/embed_page (src/CMakeLists.txt)
#include "window_icon_rgba.hpp"  // generated from the icon set likewise

int main(int argc, char** argv) {
    return brevora::run(argc, argv,
                        {.page = brevora::shell::stored_page(), .window_icon = brevora::shell::window_icon_rgba()});
}
