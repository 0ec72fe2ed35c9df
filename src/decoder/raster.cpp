#include <vips/vips.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "core/preview/first_screen_size.hpp"
#include "decoder/decoder.hpp"
#include "decoder/loaders.hpp"

namespace brevora::decoder {
namespace {

// Owns one reference to a VipsImage.
struct image_ref {
    VipsImage* image = nullptr;
    image_ref() = default;
    explicit image_ref(VipsImage* adopted) : image(adopted) {}
    image_ref(const image_ref&) = delete;
    image_ref& operator=(const image_ref&) = delete;
    ~image_ref() {
        if (image != nullptr)
            g_object_unref(image);
    }
    // Replaces the held image with the result of a step that produced next.
    void replace(VipsImage* next) {
        if (image != nullptr)
            g_object_unref(image);
        image = next;
    }
};

// Loads file through the converter as the named coder, then shrinks and turns it as the thumbnail operation does.
VipsImage* load_named(std::string_view coder, const char* file) {
    const std::string named = std::string(coder) + ":" + file;
    VipsImage* loaded = nullptr;
    if (vips_magickload(named.c_str(), &loaded, nullptr))
        return nullptr;
    VipsImage* fitted = nullptr;
    const int side = fitted_side(loaded->Xsize, loaded->Ysize);
    const int failed = vips_thumbnail_image(loaded, &fitted, side, "height", side, "size", VIPS_SIZE_DOWN, nullptr);
    g_object_unref(loaded);
    return failed ? nullptr : fitted;
}

// PNG's fastest compression level: the page gets the picture sooner, and the answer stays inside the process.
constexpr int png_compression = 1;

}  // namespace

bool start_image_library() {
    if (VIPS_INIT("brevora-decode") != 0)
        return false;
    // The operation cache only helps programs that load the same file again.
    vips_cache_set_max(0);
    use_threaded_hevc_decoder();
    return true;
}

std::string image_library_error(const char* fallback) {
    std::string text = vips_error_buffer();
    vips_error_clear();
    // The library stacks one line per failing layer; the first says what went wrong.
    if (const auto end = text.find('\n'); end != std::string::npos)
        text.resize(end);
    // "VipsForeignLoad: …", "tiff2vips: …": the name of the failing part means nothing to the user.
    if (const auto colon = text.find(": "); colon != std::string::npos && text.find(' ') > colon) {
        text.erase(0, colon + 2);
    }
    if (text.empty())
        return fallback;
    return text;
}

outcome encode_picture(VipsImage* loaded, int quality) {
    image_ref picture(loaded);
    VipsImage* next = nullptr;

    // More than four bands (multispectral TIFF and the like): the first three or four are the picture.
    if (picture.image->Bands > 4) {
        if (vips_extract_band(picture.image, &next, 0, "n", vips_image_hasalpha(picture.image) ? 4 : 3, nullptr)) {
            return failure{image_library_error("cannot take the colour bands")};
        }
        picture.replace(next);
    }
    // 16-bit, floating-point, Lab, CMYK and the rest become 8-bit sRGB (or 8-bit grey).
    const VipsInterpretation interpretation = vips_image_guess_interpretation(picture.image);
    const bool grey = interpretation == VIPS_INTERPRETATION_B_W || interpretation == VIPS_INTERPRETATION_GREY16;
    const VipsInterpretation target = grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
    if (interpretation != target || picture.image->BandFmt != VIPS_FORMAT_UCHAR) {
        if (vips_colourspace(picture.image, &next, target, nullptr)) {
            return failure{image_library_error("cannot convert the colours")};
        }
        picture.replace(next);
    }
    if (picture.image->BandFmt != VIPS_FORMAT_UCHAR) {
        if (vips_cast_uchar(picture.image, &next, nullptr)) {
            return failure{image_library_error("cannot convert the colours")};
        }
        picture.replace(next);
    }

    void* buffer = nullptr;
    std::size_t length = 0;
    core::Picture encoded;
    // Metadata is dropped: the orientation has been applied already and must not be applied again by the viewer.
    int failed = 0;
    if (vips_image_hasalpha(picture.image)) {
        encoded.mime_type = "image/png";
        failed = vips_pngsave_buffer(picture.image, &buffer, &length, "compression", png_compression, "strip", TRUE,
                                     nullptr);
    } else {
        encoded.mime_type = "image/jpeg";
        failed = vips_jpegsave_buffer(picture.image, &buffer, &length, "Q", quality, "strip", TRUE, nullptr);
    }
    if (failed)
        return failure{image_library_error("cannot decode the image")};
    encoded.bytes.assign(static_cast<const char*>(buffer), length);
    g_free(buffer);
    return encoded;
}

void send_first_screen(VipsImage* picture, const first_screen_sink& first_screen) {
    if (!first_screen)
        return;
    const double scale =
        core::first_screen_scale(static_cast<unsigned>(picture->Xsize), static_cast<unsigned>(picture->Ysize));
    VipsImage* small = nullptr;
    // A reducing gap of 1 (default 2) shrinks more by whole pixels before the finer filter: about twice as fast,
    // and the copy is on screen only until the picture replaces it.
    if (scale < 1 ? vips_resize(picture, &small, scale, "gap", 1.0, nullptr) != 0
                  : vips_copy(picture, &small, nullptr) != 0) {
        vips_error_clear();
        return;
    }
    const outcome encoded = encode_picture(small, first_screen_quality);
    if (const auto* image = std::get_if<core::Picture>(&encoded))
        first_screen(*image);
    vips_error_clear();
}

namespace {

// Whether picture gets a first screen: one is asked for, and the picture is large enough for one to pay.
bool first_screen_pays(const VipsImage* picture, const first_screen_sink& first_screen) {
    return first_screen && core::decoded_first_screen_pays(static_cast<unsigned>(picture->Xsize),
                                                           static_cast<unsigned>(picture->Ysize));
}

// Decodes picture into memory, taking over the caller's reference; null when that fails. For a picture that is
// read more than once: its first screen and itself are made from one decode.
VipsImage* into_memory(VipsImage* picture) {
    VipsImage* decoded = vips_image_copy_memory(picture);
    g_object_unref(picture);
    return decoded;
}

// Encodes picture (taking over the caller's reference), after sending its first screen when that pays.
outcome encode_after_first_screen(VipsImage* picture, const first_screen_sink& first_screen) {
    if (first_screen_pays(picture, first_screen))
        send_first_screen(picture, first_screen);
    return encode_picture(picture);
}

}  // namespace

outcome decode_raster(const char* file, std::string_view format, const first_screen_sink& first_screen) {
    if (!start_image_library())
        return failure{image_library_error("the image library did not start")};
    const std::optional<Loader> loader = loader_for(format);
    if (!loader)
        return failure{"not an image this program can read"};
    allow_only(*loader);
    if (!loader->coder.empty()) {
        VipsImage* named = load_named(loader->coder, file);
        // The converter's own reason names its source files and the descriptor's path.
        vips_error_clear();
        if (named == nullptr)
            return failure{"the file is not " + std::string(loader->name) + " image that this program can read"};
        if (first_screen_pays(named, first_screen)) {
            named = into_memory(named);
            if (named == nullptr)
                return failure{image_library_error("cannot decode the image")};
        }
        return encode_after_first_screen(named, first_screen);
    }
    // The file must be what its type says: a document or any other format renamed to this one stops here.
    const std::string operation(loader->operation);
    if (!vips_foreign_is_a(operation.c_str(), file))
        return failure{"the file is not " + std::string(loader->name) + " image"};
    VipsImage* heif = loader->family == "VipsForeignLoadHeif" ? load_heif_picture(file) : nullptr;
    if (heif != nullptr) {
        // Already upright and in memory: only the size is left to fit.
        if (const int side = fitted_side(heif->Xsize, heif->Ysize); side < std::max(heif->Xsize, heif->Ysize)) {
            VipsImage* fitted = nullptr;
            const int failed =
                vips_thumbnail_image(heif, &fitted, side, "height", side, "size", VIPS_SIZE_DOWN, nullptr);
            g_object_unref(heif);
            if (failed)
                return failure{image_library_error("cannot shrink the image")};
            heif = into_memory(fitted);
            if (heif == nullptr)
                return failure{image_library_error("cannot decode the image")};
        }
        return encode_after_first_screen(heif, first_screen);
    }
    VipsImage* loaded = vips_image_new_from_file(file, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    const int side = loaded != nullptr ? fitted_side(loaded->Xsize, loaded->Ysize) : max_side_pixels;
    if (loaded != nullptr && std::max(loaded->Xsize, loaded->Ysize) <= side) {
        // Small enough as it is: only turned upright. Turning reads the picture out of order, which a file read in
        // order cannot give beyond a few hundred lines, and a first screen reads it a second time: for either, the
        // picture is first decoded into memory, in order.
        if (vips_image_get_orientation(loaded) > 1 || first_screen_pays(loaded, first_screen)) {
            loaded = into_memory(loaded);
            if (loaded == nullptr)
                return failure{image_library_error("cannot decode the image")};
        }
        VipsImage* upright = nullptr;
        const int failed = vips_autorot(loaded, &upright, nullptr);
        g_object_unref(loaded);
        if (failed)
            return failure{image_library_error("cannot turn the image upright")};
        return encode_after_first_screen(upright, first_screen);
    }
    if (loaded != nullptr)
        g_object_unref(loaded);
    vips_error_clear();
    // Larger pictures go through the thumbnail operation: it loads the first page, shrinks while loading where the
    // format allows it, never enlarges, and turns the picture upright from its EXIF orientation.
    loaded = nullptr;
    if (vips_thumbnail(file, &loaded, side, "height", side, "size", VIPS_SIZE_DOWN, nullptr))
        return failure{image_library_error("not an image this program can read")};
    if (first_screen_pays(loaded, first_screen)) {
        loaded = into_memory(loaded);
        if (loaded == nullptr)
            return failure{image_library_error("cannot decode the image")};
    }
    return encode_after_first_screen(loaded, first_screen);
}

}  // namespace brevora::decoder
