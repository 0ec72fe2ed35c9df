// brevora-webdriver-test-page: the WebDriver build serving tests/e2e/test_page instead of the stored page, so that
// the shell's tests do not depend on the page. Never installed.
#include "lib.hpp"
#include "test_page.hpp"         // generated from tests/e2e/test_page by tools/embed_page (tests/e2e/CMakeLists.txt)
#include "window_icon_rgba.hpp"  // generated from the icon set (src/CMakeLists.txt)

int main(int argc, char** argv) {
    return brevora::run(
        argc, argv,
        {.page = brevora::shell::test_page(), .window_icon = brevora::shell::window_icon_rgba(), .automation = true});
}
