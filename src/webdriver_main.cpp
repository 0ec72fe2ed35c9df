// brevora-webdriver: the same program, which also accepts W3C WebDriver automation when WebKitWebDriver starts it.
// A test build only; never installed.
#include "lib.hpp"

int main(int argc, char** argv) {
    return brevora::run(argc, argv, {.automation = true});
}
