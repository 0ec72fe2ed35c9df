// brevora-inspect PATH: prints the preview record that the program would show for PATH, as the page receives it.

#include <cstdio>
#include <string>

#include "core/file_preview.hpp"
#include "core/preview_builder.hpp"

namespace {

bool write_all(std::FILE* stream, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: brevora-inspect PATH\n", stderr);
        return 2;
    }
    auto preview = brevora::core::preview_file(argv[1]);
    if (!preview) {
        write_all(stderr, preview.message() + "\n");
        return 1;
    }
    std::string json = brevora::core::to_json(preview.value());
    json += '\n';
    return write_all(stdout, json) ? 0 : 1;
}
