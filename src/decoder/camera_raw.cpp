#include <libraw/libraw.h>
#include <vips/vips.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/preview/first_screen_size.hpp"
#include "decoder/decoder.hpp"
#include "decoder/loaders.hpp"

namespace brevora::decoder {
namespace {

std::string raw_error(int code) {
    return std::string("cannot read the camera file: ") + libraw_strerror(code);
}

// The quarter turns that the camera's flip code asks for, clockwise: 3 is upside down, 5 and 6 are on their side.
VipsAngle angle_for_flip(int flip) {
    switch (flip) {
    case 3:
        return VIPS_ANGLE_D180;
    case 5:
        return VIPS_ANGLE_D270;
    case 6:
        return VIPS_ANGLE_D90;
    default:
        return VIPS_ANGLE_D0;
    }
}

// The first screen of the embedded preview, read at the JPEG reduction that still covers the window (a fraction of
// the cost of reading all of it) and turned as the full picture will be: by angle, or, for a preview that goes out
// as the camera wrote it, by its own EXIF orientation, as the web view turns that one.
void send_preview_first_screen(const libraw_thumbnail_t& preview, VipsAngle angle, bool as_written,
                               const first_screen_sink& first_screen) {
    if (!first_screen || !core::decoded_first_screen_pays(preview.twidth, preview.theight))
        return;
    const unsigned reduction = core::first_screen_reduction(preview.twidth, preview.theight);
    VipsImage* small = nullptr;
    if (vips_jpegload_buffer(preview.thumb, preview.tlength, &small, "shrink", static_cast<int>(reduction), nullptr)) {
        vips_error_clear();
        return;
    }
    VipsImage* turned = nullptr;
    const int failed = as_written ? vips_autorot(small, &turned, nullptr) : vips_rot(small, &turned, angle, nullptr);
    g_object_unref(small);
    if (failed) {
        vips_error_clear();
        return;
    }
    send_first_screen(turned, first_screen);
    g_object_unref(turned);
}

// The embedded preview, turned upright. A preview that needs no turn and fits the size limit goes out as the
// camera wrote it, without decoding and encoding it again.
outcome from_embedded_preview(LibRaw& raw, const first_screen_sink& first_screen) {
    const libraw_thumbnail_t& preview = raw.imgdata.thumbnail;
    const VipsAngle angle = angle_for_flip(raw.imgdata.sizes.flip);
    const bool as_written = angle == VIPS_ANGLE_D0 && core::helper::picture_fits(preview.twidth, preview.theight);
    send_preview_first_screen(preview, angle, as_written, first_screen);
    if (as_written) {
        return core::Picture{"image/jpeg", std::string(preview.thumb, preview.tlength)};
    }
    VipsImage* loaded = nullptr;
    if (vips_jpegload_buffer(preview.thumb, preview.tlength, &loaded, nullptr)) {
        return failure{image_library_error("the camera's preview is damaged")};
    }
    VipsImage* picture = loaded;
    if (angle != VIPS_ANGLE_D0) {
        const int failed = vips_rot(loaded, &picture, angle, nullptr);
        g_object_unref(loaded);
        if (failed)
            return failure{image_library_error("cannot turn the camera's preview")};
    }
    const int longest = std::max(picture->Xsize, picture->Ysize);
    if (const int side = fitted_side(picture->Xsize, picture->Ysize); side < longest) {
        VipsImage* shrunk = nullptr;
        const int failed = vips_resize(picture, &shrunk, static_cast<double>(side) / longest, nullptr);
        g_object_unref(picture);
        if (failed)
            return failure{image_library_error("cannot shrink the camera's preview")};
        picture = shrunk;
    }
    return encode_picture(picture);
}

// Half-size demosaic: one output pixel per 2x2 block of sensor sites, fast and at most a quarter of the memory.
outcome from_sensor_data(LibRaw& raw, const first_screen_sink& first_screen) {
    raw.imgdata.params.half_size = 1;
    raw.imgdata.params.use_camera_wb = 1;
    raw.imgdata.params.output_bps = 8;
    if (const int code = raw.unpack(); code != LIBRAW_SUCCESS)
        return failure{raw_error(code)};
    if (const int code = raw.dcraw_process(); code != LIBRAW_SUCCESS)
        return failure{raw_error(code)};
    int code = LIBRAW_SUCCESS;
    // The processed image already stands as the camera was held.
    std::unique_ptr<libraw_processed_image_t, decltype(&LibRaw::dcraw_clear_mem)> processed(
        raw.dcraw_make_mem_image(&code), &LibRaw::dcraw_clear_mem);
    if (!processed)
        return failure{raw_error(code)};
    if (processed->type != LIBRAW_IMAGE_BITMAP || processed->bits != 8) {
        return failure{"the camera file gave an image of an unexpected form"};
    }
    VipsImage* picture = vips_image_new_from_memory_copy(processed->data, processed->data_size, processed->width,
                                                         processed->height, processed->colors, VIPS_FORMAT_UCHAR);
    if (picture == nullptr)
        return failure{image_library_error("cannot take the camera's image")};
    picture->Type = processed->colors == 1 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
    const int longest = std::max(picture->Xsize, picture->Ysize);
    if (const int side = fitted_side(picture->Xsize, picture->Ysize); side < longest) {
        VipsImage* shrunk = nullptr;
        const int failed = vips_resize(picture, &shrunk, static_cast<double>(side) / longest, nullptr);
        g_object_unref(picture);
        if (failed)
            return failure{image_library_error("cannot shrink the camera's image")};
        picture = shrunk;
    }
    if (core::decoded_first_screen_pays(static_cast<unsigned>(picture->Xsize), static_cast<unsigned>(picture->Ysize))) {
        send_first_screen(picture, first_screen);
    }
    return encode_picture(picture);
}

}  // namespace

outcome decode_camera_raw(const char* file, const first_screen_sink& first_screen) {
    if (!start_image_library())
        return failure{image_library_error("the image library did not start")};
    // The image library only ever reads the camera's embedded JPEG preview here.
    allow_only(embedded_jpeg_loader());
    auto raw = std::make_unique<LibRaw>(0);
    if (const int code = raw->open_file(file); code != LIBRAW_SUCCESS)
        return failure{raw_error(code)};

    // The camera's own JPEG preview is what it showed on its screen; it is taken when it is at least half the
    // size of the sensor image, which in practice means full size or close to it.
    const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
    const int sensor_side = std::max(sizes.width, sizes.height);
    if (2 * std::max(raw->imgdata.thumbnail.twidth, raw->imgdata.thumbnail.theight) >= sensor_side &&
        raw->unpack_thumb() == LIBRAW_SUCCESS && raw->imgdata.thumbnail.tformat == LIBRAW_THUMBNAIL_JPEG) {
        return from_embedded_preview(*raw, first_screen);
    }
    return from_sensor_data(*raw, first_screen);
}

}  // namespace brevora::decoder
