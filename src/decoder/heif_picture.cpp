// HEIF pictures (HEIC from phones and cameras) decoded by libheif straight into the memory the picture is encoded
// from. The image library's own loader decodes the same way and then copies the picture region by region into a
// buffer of its own, which cost ~0.5 s of a 24-megapixel photo's ~4 s.

#include <libheif/heif.h>
#include <vips/vips.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "decoder/decoder.hpp"

namespace brevora::decoder {
namespace {

struct context_release {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct handle_release {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};

// Whether the file starts as a HEIF file that libheif reads.
bool is_heif(const char* file) {
    std::uint8_t start[12] = {};
    std::FILE* stream = std::fopen(file, "rb");
    if (stream == nullptr)
        return false;
    const std::size_t read = std::fread(start, 1, sizeof start, stream);
    std::fclose(stream);
    return read == sizeof start && heif_check_filetype(start, sizeof start) == heif_filetype_yes_supported;
}

void release_heif_image(VipsImage*, heif_image* image) {
    heif_image_release(image);
}

}  // namespace

VipsImage* load_heif_picture(const char* file) {
    if (!is_heif(file))
        return nullptr;
    std::unique_ptr<heif_context, context_release> context(heif_context_alloc());
    if (!context || heif_context_read_from_file(context.get(), file, nullptr).code != heif_error_Ok)
        return nullptr;
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok)
        return nullptr;
    std::unique_ptr<heif_image_handle, handle_release> handle(primary);
    // Transparency and more than 8 bits a sample take the image library's way, which converts them.
    if (heif_image_handle_has_alpha_channel(primary) != 0 || heif_image_handle_get_luma_bits_per_pixel(primary) != 8)
        return nullptr;
    // The picture comes turned, mirrored and cropped as the file says.
    heif_image* decoded = nullptr;
    if (heif_decode_image(primary, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code !=
        heif_error_Ok) {
        return nullptr;
    }
    const int width = heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded, heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* pixels = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    if (pixels == nullptr || width <= 0 || height <= 0 || stride < width * 3) {
        heif_image_release(decoded);
        return nullptr;
    }
    // Rows padded to a stride that is not whole pixels are copied into a picture of their own.
    if (stride % 3 != 0) {
        VipsImage* copied = vips_image_new_memory();
        vips_image_init_fields(copied, width, height, 3, VIPS_FORMAT_UCHAR, VIPS_CODING_NONE, VIPS_INTERPRETATION_sRGB,
                               1.0, 1.0);
        bool failed = false;
        for (int row = 0; row < height && !failed; ++row) {
            failed = vips_image_write_line(copied, row, const_cast<VipsPel*>(pixels + std::size_t(row) * stride)) != 0;
        }
        heif_image_release(decoded);
        if (failed) {
            g_object_unref(copied);
            return nullptr;
        }
        return copied;
    }
    VipsImage* padded = vips_image_new_from_memory(pixels, static_cast<std::size_t>(stride) * height, stride / 3,
                                                   height, 3, VIPS_FORMAT_UCHAR);
    if (padded == nullptr) {
        heif_image_release(decoded);
        return nullptr;
    }
    g_signal_connect(padded, "postclose", G_CALLBACK(release_heif_image), decoded);
    padded->Type = VIPS_INTERPRETATION_sRGB;
    if (stride / 3 == width)
        return padded;
    VipsImage* picture = nullptr;
    const int failed = vips_crop(padded, &picture, 0, 0, width, height, nullptr);
    g_object_unref(padded);
    return failed ? nullptr : picture;
}

}  // namespace brevora::decoder
