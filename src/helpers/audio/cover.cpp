#include "helpers/audio/cover.hpp"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

// jpeglib.h uses size_t and FILE without including their headers.
#include <jpeglib.h>

namespace brevora::audio {
namespace {

// Sides above this are refused before anything is decoded: a header may declare any size.
constexpr unsigned max_embedded_side = 16384;
// A few hundred bytes may declare a picture of any size, and the decoders take memory for all of it before they
// find the data missing: a PNG's pixels, which it cannot decode at a reduction, are bounded, and so is what the
// JPEG decoder keeps of the whole picture (a progressive JPEG's coefficients, two bytes a sample at full size).
constexpr std::uint64_t max_png_pixels = 32'000'000;
constexpr long max_jpeg_memory_bytes = 128L * 1024 * 1024;
constexpr int cover_quality = 88;

struct rgb_picture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<unsigned char> pixels;  // 3 bytes a pixel, rows without padding
};

struct jpeg_errors {
    jpeg_error_mgr manager;
    std::jmp_buf escape;
};

void on_jpeg_error(j_common_ptr info) {
    std::longjmp(reinterpret_cast<jpeg_errors*>(info->err)->escape, 1);
}
void on_jpeg_message(j_common_ptr, int) {}

// Decodes a JPEG at the smallest of libjpeg's cheap reductions that still covers max_cover_side.
std::optional<rgb_picture> decode_jpeg(std::string_view bytes) {
    jpeg_decompress_struct info{};
    jpeg_errors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = on_jpeg_error;
    errors.manager.emit_message = on_jpeg_message;
    rgb_picture picture;
    if (setjmp(errors.escape) != 0) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = max_jpeg_memory_bytes;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (info.image_width > max_embedded_side || info.image_height > max_embedded_side) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    info.out_color_space = JCS_RGB;
    info.scale_num = 1;
    info.scale_denom = 1;
    // The cover is shrunk until its longer side fits, so that side alone sets the reduction.
    const unsigned longer_side = std::max(info.image_width, info.image_height);
    while (info.scale_denom < 8 && longer_side / (info.scale_denom * 2) >= max_cover_side)
        info.scale_denom *= 2;
    jpeg_start_decompress(&info);
    picture.width = info.output_width;
    picture.height = info.output_height;
    picture.pixels.resize(std::size_t{picture.width} * picture.height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &picture.pixels[std::size_t{info.output_scanline} * picture.width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return picture;
}

// Decodes a PNG onto the page's dark background.
std::optional<rgb_picture> decode_png(std::string_view bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return std::nullopt;
    if (image.width > max_embedded_side || image.height > max_embedded_side ||
        std::uint64_t{image.width} * image.height > max_png_pixels) {
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGB;
    rgb_picture picture{image.width, image.height, std::vector<unsigned char>(PNG_IMAGE_SIZE(image))};
    const png_color background{0x1d, 0x1f, 0x21};
    if (!png_image_finish_read(&image, &background, picture.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

// Shrinks to at most max_cover_side a side by averaging the source pixels under each one.
rgb_picture shrunk(rgb_picture picture) {
    const unsigned side = std::max(picture.width, picture.height);
    if (side <= max_cover_side)
        return picture;
    const auto out_width = std::max(1u, picture.width * max_cover_side / side);
    const auto out_height = std::max(1u, picture.height * max_cover_side / side);
    rgb_picture out{out_width, out_height, std::vector<unsigned char>(std::size_t{out_width} * out_height * 3)};
    for (unsigned y = 0; y < out_height; ++y) {
        const unsigned y0 = y * picture.height / out_height;
        const unsigned y1 = std::max(y0 + 1, (y + 1) * picture.height / out_height);
        for (unsigned x = 0; x < out_width; ++x) {
            const unsigned x0 = x * picture.width / out_width;
            const unsigned x1 = std::max(x0 + 1, (x + 1) * picture.width / out_width);
            unsigned sums[3] = {0, 0, 0};
            for (unsigned sy = y0; sy < y1; ++sy) {
                for (unsigned sx = x0; sx < x1; ++sx) {
                    const unsigned char* pixel = &picture.pixels[(std::size_t{sy} * picture.width + sx) * 3];
                    for (int c = 0; c < 3; ++c)
                        sums[c] += pixel[c];
                }
            }
            const unsigned count = (y1 - y0) * (x1 - x0);
            for (unsigned c = 0; c < 3; ++c)
                out.pixels[(std::size_t{y} * out_width + x) * 3 + c] = static_cast<unsigned char>(sums[c] / count);
        }
    }
    return out;
}

std::optional<std::string> encode_jpeg(const rgb_picture& picture) {
    jpeg_compress_struct info{};
    jpeg_errors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = on_jpeg_error;
    errors.manager.emit_message = on_jpeg_message;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.escape) != 0) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return std::nullopt;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = picture.width;
    info.image_height = picture.height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, cover_quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPROW>(&picture.pixels[std::size_t{info.next_scanline} * picture.width * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

}  // namespace

std::optional<core::Picture> redrawn_cover(std::string_view embedded) {
    std::optional<rgb_picture> decoded;
    if (embedded.starts_with("\xFF\xD8\xFF"))
        decoded = decode_jpeg(embedded);
    else if (embedded.starts_with("\x89PNG\r\n\x1A\n"))
        decoded = decode_png(embedded);
    if (!decoded || decoded->width == 0 || decoded->height == 0)
        return std::nullopt;
    std::optional<std::string> jpeg = encode_jpeg(shrunk(std::move(*decoded)));
    if (!jpeg)
        return std::nullopt;
    return core::Picture{"image/jpeg", std::move(*jpeg)};
}

}  // namespace brevora::audio
