#include "core/preview/image_route.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/preview/classification.hpp"
#include "test_support.hpp"

namespace brevora::core {
namespace {

TEST(ImageRoute, SendsWhatTheWebViewDrawsDirectlyAndDecodesTheRest) {
    static const struct {
        const char* name;  // classified by extension, as the viewer does
        ImageRoute expected;
    } cases[] = {
        {"a.png", ImageRoute::Direct},    {"a.jpg", ImageRoute::Direct},    {"a.gif", ImageRoute::Direct},
        {"a.webp", ImageRoute::Direct},   {"a.bmp", ImageRoute::Direct},    {"a.ico", ImageRoute::Direct},
        {"a.avif", ImageRoute::Direct},   {"a.apng", ImageRoute::Direct},   {"a.svg", ImageRoute::Svg},
        {"a.svgz", ImageRoute::Svg},      {"a.tiff", ImageRoute::Raster},   {"a.heic", ImageRoute::Raster},
        {"a.jxl", ImageRoute::Raster},    {"a.jp2", ImageRoute::Raster},    {"a.tga", ImageRoute::Raster},
        {"a.ppm", ImageRoute::Raster},    {"a.xpm", ImageRoute::Raster},    {"a.hdr", ImageRoute::Raster},
        {"a.cr2", ImageRoute::CameraRaw}, {"a.cr3", ImageRoute::CameraRaw}, {"a.nef", ImageRoute::CameraRaw},
        {"a.arw", ImageRoute::CameraRaw}, {"a.dng", ImageRoute::CameraRaw}, {"a.orf", ImageRoute::CameraRaw},
        {"a.rw2", ImageRoute::CameraRaw}, {"a.raf", ImageRoute::CameraRaw}, {"a.pef", ImageRoute::CameraRaw},
        {"A.NEF", ImageRoute::CameraRaw},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The path does not exist, so there is no content to look at and the extension has to
        // settle the type, in upper case as well (A.NEF).
        const FileClassification classification = classify_file(std::string("/nonexistent/") + c.name);
        ASSERT_EQ(classification.kind, PreviewKind::Image) << classification.mime_type;
        // 1000 bytes is far too small for the file size to change the route, which leaves the MIME
        // type to decide.
        EXPECT_EQ(image_route(classification.mime_type, 1000), c.expected) << classification.mime_type;
    }
}

TEST(ImageRoute, DecodesHugeStillPicturesButLeavesAnimationsToTheWebView) {
    // The limit is inclusive: a PNG of exactly that many bytes still goes directly, and one byte
    // more sends it to the decoder.
    const std::uint64_t huge = direct_image_limit_bytes + 1;
    EXPECT_EQ(image_route("image/png", direct_image_limit_bytes), ImageRoute::Direct);
    EXPECT_EQ(image_route("image/png", huge), ImageRoute::Raster);
    EXPECT_EQ(image_route("image/jpeg", huge), ImageRoute::Raster);
    // These three types can hold animations, and the type alone exempts them: no bytes are passed
    // in that could show whether there is more than one frame.
    EXPECT_EQ(image_route("image/gif", huge), ImageRoute::Direct);
    EXPECT_EQ(image_route("image/webp", huge), ImageRoute::Direct);
    EXPECT_EQ(image_route("image/apng", huge), ImageRoute::Direct);
}

TEST(ImageRoute, SendsPicturesThatDeclareAnEnormousSideToTheHelper) {
    const std::string png_header = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    const auto png = [&](std::uint32_t width, std::uint32_t height) {
        std::string bytes = png_header;
        for (const std::uint32_t value : {width, height}) {
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes += static_cast<char>(value >> shift & 0xFF);
        }
        return bytes + std::string("\x08\x02\0\0\0", 5);
    };
    // A JPEG with an APP0 segment, a DHT marker's look-alike skipped as a segment, then a progressive frame header.
    const std::string jpeg =
        std::string("\xFF\xD8\xFF\xE0\0\x04JF\xFF\xC4\0\x02\xFF\xC2\0\x11\x08\x30\x00\x20\x01", 21);
    EXPECT_EQ(picture_dimensions(png(9000, 20)), (PictureSize{9000, 20}));
    EXPECT_EQ(picture_dimensions(jpeg), (PictureSize{8193, 12288}));
    EXPECT_EQ(picture_dimensions(png(9000, 20).substr(0, 23)), std::nullopt);
    EXPECT_EQ(picture_dimensions(jpeg.substr(0, 18)), std::nullopt);
    EXPECT_EQ(picture_dimensions("GIF89a\x10\x00\x10\x00"), std::nullopt);

    test::TempDir dir;
    static const struct {
        const char* name;
        std::string bytes;
        const char* mime_type;
        ImageRoute expected;
    } cases[] = {
        {"at.png", png(8192, 4096), "image/png", ImageRoute::Direct},
        {"wide.png", png(8193, 1), "image/png", ImageRoute::Raster},
        // Within the side limit, but more pixels than the web process should hold decoded.
        {"square.png", png(8192, 8192), "image/png", ImageRoute::Raster},
        {"just-over.png", png(8192, 4097), "image/png", ImageRoute::Raster},
        {"tall.jpg", jpeg, "image/jpeg", ImageRoute::Raster},
        {"other.gif", png(9000, 9000), "image/gif", ImageRoute::Direct},  // only PNG and JPEG are looked into
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(route_for_file(dir.write(c.name, c.bytes), c.mime_type, c.bytes.size()), c.expected);
    }
    // Above the size that goes to the helper by file size alone, the picture's declared size decides; a picture
    // whose size cannot be read goes by its file's size.
    const std::uint64_t large = direct_image_limit_bytes + 1;
    EXPECT_EQ(route_for_file(dir.write("large.png", png(6000, 4000)), "image/png", large), ImageRoute::Direct);
    EXPECT_EQ(route_for_file(dir.write("large.jpg", jpeg), "image/jpeg", large), ImageRoute::Raster);
    EXPECT_EQ(route_for_file(dir.write("unknown.png", "\x89PNG"), "image/png", large), ImageRoute::Raster);
    EXPECT_EQ(route_for_file(dir.write("large.bmp", "BM"), "image/bmp", large), ImageRoute::Raster);
}

TEST(ImageRoute, TellsAPngTooSmallForThePictureItDeclares) {
    static const struct {
        PictureSize size;
        std::uint64_t file_size;
        bool too_small;
    } cases[] = {
        {{65535, 65535}, 100, true},         // a header and a few bytes of data
        {{20000, 20000}, 1'200'000, false},  // a real bomb of zeros, 1000:1
        {{20000, 20000}, 20'000, true},      // the same rows could not fit in 20 KB
        {{8, 8}, 60, false},                 // a tiny picture in a tiny file
        {{1, 1}, 0, true},                   // no file at all
        {{4000, 3000}, 1000, false},         // one colour, deflated
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height) + " in " +
                     std::to_string(c.file_size));
        EXPECT_EQ(png_too_small_for(c.size, c.file_size), c.too_small);
    }
}

}  // namespace
}  // namespace brevora::core
