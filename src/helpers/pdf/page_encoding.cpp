/*
 * Turns a page already drawn in memory into a PNG or JPEG held in a string. Both encoders go down
 * the rows, repack each one into a three-byte RGB buffer and hand it to the library, which writes
 * to memory. The libraries leave a failed call by a long jump, so each encoder sets a landing
 * point before it starts encoding, and the caller gets an empty optional.
 */
#include "helpers/pdf/page_encoding.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

// jpeglib.h uses size_t and FILE without including their headers.
#include <jpeglib.h>

namespace brevora::pdf {
namespace {

// Drawn text compresses well at zlib's fastest level; the default level takes ten times as long for a few per cent.
constexpr int png_compression = 1;
constexpr int jpeg_quality = 90;

// One row of xRGB pixels (native 32-bit words) as RGB bytes.
void row_as_rgb(const unsigned char* row, int width, unsigned char* out) {
    // Shifting whole words gives the same result in either byte order. The casts keep the low
    // eight bits, so the unused top byte drops out: 0x00112233 becomes 0x11, 0x22, 0x33.
    const auto* words = reinterpret_cast<const std::uint32_t*>(row);
    for (int x = 0; x < width; ++x) {
        const std::uint32_t pixel = words[x];
        out[3 * x] = static_cast<unsigned char>(pixel >> 16);
        out[3 * x + 1] = static_cast<unsigned char>(pixel >> 8);
        out[3 * x + 2] = static_cast<unsigned char>(pixel);
    }
}

void append_png_bytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

std::optional<core::Picture> encode_png(const drawn_pixels& pixels) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return std::nullopt;
    }
    core::Picture picture{"image/png", {}};
    // Built before setjmp, like the picture, so that a jump back does not skip the construction or
    // destruction of a C++ object.
    std::vector<unsigned char> row(static_cast<std::size_t>(pixels.width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::nullopt;
    }
    png_set_write_fn(png, &picture.bytes, append_png_bytes, nullptr);
    png_set_compression_level(png, png_compression);
    // The sub filter costs little and halves the size of antialiased text against none.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width), static_cast<png_uint_32>(pixels.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < pixels.height; ++y) {
        // Rows are found by stride, which may include padding; widening before the multiplication
        // keeps a large picture from overflowing an int.
        row_as_rgb(pixels.data + static_cast<std::ptrdiff_t>(y) * pixels.stride, pixels.width, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return picture;
}

struct jpeg_errors {
    // Must stay the first member: libjpeg hands back only a pointer to the manager, and
    // on_jpeg_error casts it to the whole struct to reach escape.
    jpeg_error_mgr manager;
    std::jmp_buf escape;
};

// Stands in for libjpeg's default handler, which ends the process; like it, this must not return.
void on_jpeg_error(j_common_ptr info) {
    std::longjmp(reinterpret_cast<jpeg_errors*>(info->err)->escape, 1);
}

std::optional<core::Picture> encode_jpeg(const drawn_pixels& pixels) {
    jpeg_compress_struct target{};
    jpeg_errors errors{};
    target.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = on_jpeg_error;
    unsigned char* encoded = nullptr;
    unsigned long encoded_size = 0;
    std::vector<unsigned char> row(static_cast<std::size_t>(pixels.width) * 3);
    if (setjmp(errors.escape)) {
        jpeg_destroy_compress(&target);
        std::free(encoded);
        return std::nullopt;
    }
    jpeg_create_compress(&target);
    jpeg_mem_dest(&target, &encoded, &encoded_size);
    target.image_width = static_cast<JDIMENSION>(pixels.width);
    target.image_height = static_cast<JDIMENSION>(pixels.height);
    target.input_components = 3;
    target.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so they come after the input's description; they also
    // set a quality, so jpeg_set_quality has to follow them.
    jpeg_set_defaults(&target);
    jpeg_set_quality(&target, jpeg_quality, TRUE);
    jpeg_start_compress(&target, TRUE);
    while (target.next_scanline < target.image_height) {
        row_as_rgb(pixels.data + static_cast<std::ptrdiff_t>(target.next_scanline) * pixels.stride, pixels.width,
                   row.data());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&target, rows, 1);
    }
    jpeg_finish_compress(&target);
    jpeg_destroy_compress(&target);
    // The pointer and size are final only after jpeg_finish_compress. jpeg_destroy_compress leaves
    // this malloc buffer alone, so it is copied and then freed here.
    core::Picture picture{"image/jpeg", std::string(reinterpret_cast<const char*>(encoded), encoded_size)};
    std::free(encoded);
    return picture;
}

}  // namespace

std::optional<core::Picture> encode_page(const drawn_pixels& pixels, bool photographic) {
    return photographic ? encode_jpeg(pixels) : encode_png(pixels);
}

}  // namespace brevora::pdf
