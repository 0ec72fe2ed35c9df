// HEIC pictures are HEVC frames, and the image library's built-in HEVC decoder runs libde265 with a single worker
// thread: a 24-megapixel photo took ~4 s, most of the helper's time limit. This decoder is the same libde265 with a
// worker on every processor (up to four), which decodes the rows of a frame side by side where the encoder allowed
// it; it takes over HEVC from the built-in one by its higher priority. Everything else, from the container to the
// colour conversion, stays with the image library.

#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "decoder/decoder.hpp"

namespace brevora::decoder {
namespace {

// Above the built-in decoder's 100.
constexpr int priority = 120;
constexpr long max_workers = 4;

heif_error success() {
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

heif_error decoder_error(heif_suberror_code code, const char* message) {
    return {heif_error_Decoder_plugin_error, code, message};
}

struct hevc_decoder {
    de265_decoder_context* context = nullptr;
};

const char* plugin_name() {
    return "libde265 HEVC decoder, one worker per processor";
}

void start_plugin() {
    de265_init();
}

void stop_plugin() {
    de265_free();
}

int supports(heif_compression_format format) {
    return format == heif_compression_HEVC ? priority : 0;
}

heif_error new_decoder(void** made) {
    auto* decoder = new hevc_decoder;
    decoder->context = de265_new_decoder();
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    de265_start_worker_threads(decoder->context, static_cast<int>(std::clamp(processors, 1L, max_workers)));
    *made = decoder;
    return success();
}

void free_decoder(void* raw) {
    auto* decoder = static_cast<hevc_decoder*>(raw);
    (void)de265_free_decoder(decoder->context);
    delete decoder;
}

// The image library hands over NAL units, each behind its length in four bytes.
heif_error push_data(void* raw, const void* data, std::size_t size) {
    auto* decoder = static_cast<hevc_decoder*>(raw);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t at = 0;
    while (at < size) {
        if (size - at < 4)
            return decoder_error(heif_suberror_End_of_data, "a NAL unit's length is cut off");
        const std::uint32_t length = (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                                     (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
        at += 4;
        if (length > size - at)
            return decoder_error(heif_suberror_End_of_data, "a NAL unit is cut off");
        de265_push_NAL(decoder->context, bytes + at, static_cast<int>(length), 0, nullptr);
        at += length;
    }
    return success();
}

// Copies a decoded frame's planes into an image of the library's, with the colour description the frame carries.
heif_error to_heif_image(const de265_image* frame, heif_image** out) {
    const auto chroma = de265_get_chroma_format(frame);
    const bool mono = chroma == de265_chroma_mono;
    heif_image* image = nullptr;
    heif_error made = heif_image_create(de265_get_image_width(frame, 0), de265_get_image_height(frame, 0),
                                        mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
                                        static_cast<heif_chroma>(chroma), &image);
    if (made.code != heif_error_Ok)
        return made;
    constexpr heif_channel channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    const int depth = de265_get_bits_per_pixel(frame, 0);
    for (int plane = 0; plane < (mono ? 1 : 3); ++plane) {
        const int width = de265_get_image_width(frame, plane);
        const int height = de265_get_image_height(frame, plane);
        if (de265_get_bits_per_pixel(frame, plane) != depth || width <= 0 || height <= 0) {
            heif_image_release(image);
            return decoder_error(heif_suberror_Invalid_image_size, "the frame's planes do not match");
        }
        made = heif_image_add_plane(image, channels[plane], width, height, depth);
        if (made.code != heif_error_Ok) {
            heif_image_release(image);
            return made;
        }
        int source_stride = 0;
        const std::uint8_t* source = de265_get_image_plane(frame, plane, &source_stride);
        int target_stride = 0;
        std::uint8_t* target = heif_image_get_plane(image, channels[plane], &target_stride);
        const std::size_t row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>((depth + 7) / 8);
        for (int row = 0; row < height; ++row) {
            std::memcpy(target + static_cast<std::size_t>(row) * static_cast<std::size_t>(target_stride),
                        source + static_cast<std::size_t>(row) * static_cast<std::size_t>(source_stride), row_bytes);
        }
    }
    heif_color_profile_nclx* colours = heif_nclx_color_profile_alloc();
    // Values the library does not know keep its defaults, as the built-in decoder does when it is not strict.
    (void)heif_nclx_color_profile_set_color_primaries(
        colours, static_cast<std::uint16_t>(de265_get_image_colour_primaries(frame)));
    (void)heif_nclx_color_profile_set_transfer_characteristics(
        colours, static_cast<std::uint16_t>(de265_get_image_transfer_characteristics(frame)));
    (void)heif_nclx_color_profile_set_matrix_coefficients(
        colours, static_cast<std::uint16_t>(de265_get_image_matrix_coefficients(frame)));
    colours->full_range_flag = static_cast<std::uint8_t>(de265_get_image_full_range_flag(frame) != 0);
    (void)heif_image_set_nclx_color_profile(image, colours);
    heif_nclx_color_profile_free(colours);
    *out = image;
    return success();
}

// Decodes what was pushed; the last frame is the picture.
heif_error decode_image(void* raw, heif_image** out) {
    auto* decoder = static_cast<hevc_decoder*>(raw);
    *out = nullptr;
    de265_flush_data(decoder->context);
    int more = 0;
    do {
        more = 0;
        if (de265_decode(decoder->context, &more) != DE265_OK)
            break;
        if (const de265_image* frame = de265_get_next_picture(decoder->context)) {
            if (*out != nullptr)
                heif_image_release(*out);
            *out = nullptr;
            const heif_error copied = to_heif_image(frame, out);
            de265_release_next_picture(decoder->context);
            if (copied.code != heif_error_Ok)
                return copied;
        }
    } while (more != 0);
    if (*out == nullptr)
        return decoder_error(heif_suberror_Unspecified, "no picture was decoded");
    return success();
}

// Version 1 of the plug-in interface: the fields after decode_image are not read.
constexpr heif_decoder_plugin plugin{
    1,         plugin_name,  start_plugin, stop_plugin, supports, new_decoder, free_decoder,
    push_data, decode_image, nullptr,      nullptr,
};

}  // namespace

void use_threaded_hevc_decoder() {
    (void)heif_register_decoder_plugin(&plugin);
}

}  // namespace brevora::decoder
