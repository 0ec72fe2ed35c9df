// brevora-first-screen first-screen image/jpeg, the file on the standard input
// Reads a JPEG at a fraction of its size (1/2, 1/4 or 1/8, the reductions the JPEG format decodes cheaply), the
// smallest that still covers the viewer's window, and writes it as a new JPEG: what the page shows while the web view
// decodes the full picture. The EXIF and ICC segments are copied, so the web view turns and colours both pictures
// alike. Command line, input, output and failures follow the helpers' protocol (core/helper/protocol.hpp): one line
// with the MIME type, then the picture, status 0; or one line of reason on the standard error, status 1 (also when
// the picture is too small for a reduction to pay). Only libjpeg is linked: the helper starts in a few
// milliseconds, where the full decoder's libraries take a tenth of a second to load. The viewer starts it with the
// same resource limits as brevora-decode.

#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

// jpeglib.h uses size_t and FILE without including their headers.
#include <jpeglib.h>

#include "core/helper/helper_output.hpp"
#include "core/helper/protocol.hpp"
#include "core/preview/first_screen_size.hpp"
#include "decoder/confinement_profile.hpp"
#include "decoder/decoder.hpp"

namespace {

struct failing_error_manager {
    jpeg_error_mgr manager;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
};

void on_error(j_common_ptr info) {
    auto* errors = reinterpret_cast<failing_error_manager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->escape, 1);
}

// Warnings (a damaged stream that libjpeg can still read) are not failures: the web view shows such files too.
void on_message(j_common_ptr, int) {}

using brevora::core::helper::fail;
using brevora::core::helper::write_all;

bool is_copied_marker(const jpeg_saved_marker_ptr marker) {
    const std::string_view data(reinterpret_cast<const char*>(marker->data), marker->data_length);
    return (marker->marker == JPEG_APP0 + 1 && data.starts_with(std::string_view("Exif\0\0", 6))) ||
           (marker->marker == JPEG_APP0 + 2 && data.starts_with(std::string_view("ICC_PROFILE\0", 12)));
}

// Everything between setjmp and the end lives in plain C objects: a longjmp may leave this function from any
// libjpeg call, and nothing here has a destructor to skip.
int shrink(std::FILE* input) {
    jpeg_decompress_struct source{};
    jpeg_compress_struct target{};
    failing_error_manager errors{};
    JSAMPLE* pixels = nullptr;
    unsigned char* encoded = nullptr;
    unsigned long encoded_size = 0;
    bool target_made = false;

    source.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = on_error;
    errors.manager.emit_message = on_message;
    if (setjmp(errors.escape) != 0) {
        std::fprintf(stderr, "%s\n", errors.message);
        jpeg_destroy_decompress(&source);
        if (target_made)
            jpeg_destroy_compress(&target);
        std::free(pixels);
        std::free(encoded);
        return 1;
    }
    jpeg_create_decompress(&source);
    jpeg_stdio_src(&source, input);
    jpeg_save_markers(&source, JPEG_APP0 + 1, 0xffff);
    jpeg_save_markers(&source, JPEG_APP0 + 2, 0xffff);
    jpeg_read_header(&source, TRUE);

    const unsigned factor = brevora::core::first_screen_reduction(source.image_width, source.image_height);
    if (factor == 1 || (source.jpeg_color_space != JCS_YCbCr && source.jpeg_color_space != JCS_GRAYSCALE)) {
        jpeg_destroy_decompress(&source);
        return fail("no smaller picture pays for this image");
    }
    source.scale_num = 1;
    source.scale_denom = factor;
    source.out_color_space = source.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    source.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&source);

    const std::size_t row_bytes = std::size_t{source.output_width} * static_cast<std::size_t>(source.output_components);
    pixels = static_cast<JSAMPLE*>(std::malloc(row_bytes * source.output_height));
    if (pixels == nullptr) {
        jpeg_destroy_decompress(&source);
        return fail("out of memory");
    }
    while (source.output_scanline < source.output_height) {
        JSAMPROW row = pixels + row_bytes * source.output_scanline;
        jpeg_read_scanlines(&source, &row, 1);
    }

    target.err = source.err;
    jpeg_create_compress(&target);
    target_made = true;
    jpeg_mem_dest(&target, &encoded, &encoded_size);
    target.image_width = source.output_width;
    target.image_height = source.output_height;
    target.input_components = source.output_components;
    target.in_color_space = source.out_color_space;
    jpeg_set_defaults(&target);
    jpeg_set_quality(&target, brevora::decoder::first_screen_quality, TRUE);
    target.dct_method = JDCT_IFAST;
    jpeg_start_compress(&target, TRUE);
    for (jpeg_saved_marker_ptr marker = source.marker_list; marker != nullptr; marker = marker->next) {
        if (is_copied_marker(marker))
            jpeg_write_marker(&target, marker->marker, marker->data, marker->data_length);
    }
    while (target.next_scanline < target.image_height) {
        JSAMPROW row = pixels + row_bytes * target.next_scanline;
        jpeg_write_scanlines(&target, &row, 1);
    }
    jpeg_finish_compress(&target);
    jpeg_finish_decompress(&source);

    const std::string header = brevora::core::helper::answer_line("image/jpeg");
    const bool sent = write_all(STDOUT_FILENO, header) &&
                      write_all(STDOUT_FILENO, std::string_view(reinterpret_cast<const char*>(encoded), encoded_size));
    jpeg_destroy_compress(&target);
    jpeg_destroy_decompress(&source);
    std::free(pixels);
    std::free(encoded);
    return sent ? 0 : fail("cannot send the image");
}

}  // namespace

int main(int argc, char** argv) {
    namespace helper = brevora::core::helper;
    if (argc != 3 || helper::mode_named(argv[1]) != helper::Mode::FirstScreen)
        return fail("usage: brevora-first-screen first-screen image/jpeg < FILE");
    if (!brevora::decoder::confine_process(brevora::decoder::first_screen_profile))
        return fail("the decoder could not restrict itself");
    std::FILE* input = std::fopen(helper::input_path, "rb");
    if (input == nullptr)
        return fail(std::strerror(errno));
    const int status = shrink(input);
    std::fclose(input);
    return status;
}
