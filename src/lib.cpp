#include "lib.hpp"

#include <cstdio>
#include <cstdlib>
#include <span>

#include "core/preview/startup.hpp"

namespace brevora {

int run(int argc, const char* const* argv, const shell::ShellOptions& options) {
    std::span<const char* const> args;
    if (argc > 1) {
        args = std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1));
    }
    // The preview is built before the shell starts, so the first command is answered without touching the file.
    auto states = core::prepare_startup(args);

    auto ran = shell::run_application(*states, options);
    if (!ran) {
        std::fprintf(stderr, "error while running Brevora: %s\n", ran.message().c_str());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

}  // namespace brevora
