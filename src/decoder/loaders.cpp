/*
 * Maps a picture's MIME type to the loader that may read it, and restricts the image library to
 * that loader. The table is constant, and its rows hold views of string literals, so a returned
 * Loader stays valid after the call. The block state set here belongs to the library and holds for
 * the whole process. decode_raster looks the type up first, then applies the block, then opens the
 * file.
 */
#include "decoder/loaders.hpp"

#include <vips/vips.h>

#include <array>
#include <string>

namespace brevora::decoder {
namespace {

struct loader_row {
    std::string_view mime_type;
    Loader loader;
};

constexpr std::string_view converter = "VipsForeignLoadMagick";

// An empty coder sends decode_raster through the content check with the operation name before it
// loads the file.
constexpr Loader tiff{"VipsForeignLoadTiff", "tiffload", {}, "a TIFF"};
constexpr Loader heif{"VipsForeignLoadHeif", "heifload", {}, "a HEIF"};
// Same family and operation as heif, so the content check treats both alike; just the wording of
// the failure differs.
constexpr Loader avif{"VipsForeignLoadHeif", "heifload", {}, "an AVIF"};
constexpr Loader jpeg_xl{"VipsForeignLoadJxl", "jxlload", {}, "a JPEG XL"};
constexpr Loader jpeg_2000{"VipsForeignLoadJp2k", "jp2kload", {}, "a JPEG 2000"};
constexpr Loader png{"VipsForeignLoadPng", "pngload", {}, "a PNG"};
constexpr Loader jpeg{"VipsForeignLoadJpeg", "jpegload", {}, "a JPEG"};
constexpr Loader gif{"VipsForeignLoadNsgif", "gifload", {}, "a GIF"};
constexpr Loader webp{"VipsForeignLoadWebp", "webpload", {}, "a WebP"};
constexpr Loader netpbm{"VipsForeignLoadPpm", "ppmload", {}, "a Netpbm"};
constexpr Loader radiance{"VipsForeignLoadRad", "radload", {}, "a Radiance HDR"};
constexpr Loader openexr{"VipsForeignLoadOpenexr", "openexrload", {}, "an OpenEXR"};

// Leaves operation empty, so no content check runs beforehand: for "bmp", decode_raster loads
// "bmp:" followed by the file's path, and a failed load is what shows a wrong format.
constexpr Loader coder(std::string_view name, std::string_view format) {
    return Loader{converter, {}, name, format};
}

// Every type the Raster route may bring. Formats that the converter reads are those without a loader of their own;
// some have no signature at all, which is why the coder is named rather than guessed.
constexpr std::array loader_table = {
    loader_row{"image/tiff", tiff},
    loader_row{"image/tiff-fx", tiff},
    loader_row{"image/heif", heif},
    loader_row{"image/heic", heif},
    loader_row{"image/heif-sequence", heif},
    loader_row{"image/heic-sequence", heif},
    loader_row{"image/avif", avif},
    loader_row{"image/avif-sequence", avif},
    loader_row{"image/jxl", jpeg_xl},
    loader_row{"image/jp2", jpeg_2000},
    loader_row{"image/jpx", jpeg_2000},
    loader_row{"image/jpm", jpeg_2000},
    loader_row{"image/png", png},
    loader_row{"image/apng", png},
    loader_row{"image/jpeg", jpeg},
    loader_row{"image/pjpeg", jpeg},
    loader_row{"image/gif", gif},
    loader_row{"image/webp", webp},
    loader_row{"image/x-portable-anymap", netpbm},
    loader_row{"image/x-portable-pixmap", netpbm},
    loader_row{"image/x-portable-graymap", netpbm},
    loader_row{"image/x-portable-bitmap", netpbm},
    loader_row{"image/vnd.radiance", radiance},
    loader_row{"image/aces", openexr},  // the type that .exr files get
    loader_row{"image/bmp", coder("bmp", "a BMP")},
    loader_row{"image/x-ms-bmp", coder("bmp", "a BMP")},
    loader_row{"image/x-icon", coder("ico", "an ICO")},
    loader_row{"image/vnd.microsoft.icon", coder("ico", "an ICO")},
    loader_row{"image/vnd.adobe.photoshop", coder("psd", "a Photoshop")},
    loader_row{"image/x-tga", coder("tga", "a TGA")},
    loader_row{"image/x-xwindowdump", coder("xwd", "an XWD")},
    loader_row{"image/vnd.wap.wbmp", coder("wbmp", "a WBMP")},
    loader_row{"image/x-jng", coder("jng", "a JNG")},
    loader_row{"image/vnd.sealedmedia.softseal.gif", coder("sgi", "an SGI")},  // the type that .sgi files get
    loader_row{"image/x-rgb", coder("sgi", "an SGI")},
    loader_row{"image/x-cmu-raster", coder("sun", "a Sun raster")},
    loader_row{"image/x-pict", coder("pict", "a PICT")},
    loader_row{"image/x-xbitmap", coder("xbm", "an XBM")},
    loader_row{"image/x-xpixmap", coder("xpm", "an XPM")},
    loader_row{"image/vnd.zbrush.pcx", coder("pcx", "a PCX")},
};

}  // namespace

// The match is exact, including case and parameters: "image/jpeg" finds a row, "image/JPEG" finds
// none.
std::optional<Loader> loader_for(std::string_view mime_type) noexcept {
    for (const loader_row& row : loader_table) {
        if (row.mime_type == mime_type)
            return row.loader;
    }
    return std::nullopt;
}

// The last call must stay last: blocking works on a class and everything below it, so blocking
// VipsForeignLoad afterwards would shut the chosen family again. A second call with another loader
// replaces the first choice for the same reason.
void allow_only(const Loader& loader) {
    vips_block_untrusted_set(TRUE);
    vips_operation_block_set("VipsForeignLoad", TRUE);
    // The library needs a null-terminated name, which a string_view does not promise.
    const std::string family(loader.family);
    vips_operation_block_set(family.c_str(), FALSE);
}

Loader embedded_jpeg_loader() noexcept {
    return jpeg;
}

}  // namespace brevora::decoder
