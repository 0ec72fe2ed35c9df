#include "core/preview/image_decoder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/file_reader.hpp"
#include "core/preview/classification.hpp"
#include "test_support.hpp"

namespace brevora::core {
namespace {

using namespace std::chrono_literals;

// The file at path, open as the viewer opens it for a helper.
unique_fd opened(const std::string& path) {
    result<unique_fd> input = open_for_reading(path);
    EXPECT_TRUE(input.ok()) << path << ": " << input.message();
    return input ? std::move(input).value() : unique_fd();
}

// The decoder's answers, shown with stand-in helpers written as shell scripts.
class DecoderProcess : public testing::Test {
protected:
    test::TempDir dir;
    std::string image_path = dir.write("photo.tiff", "II*\0");
    unique_fd image_file = opened(image_path);
    helper::Input image{image_file.get(), image_path};

    std::string helper(const std::string& body) { return dir.write("helper", "#!/bin/sh\n" + body + "\n", 0755); }
};

TEST_F(DecoderProcess, PassesTheAnswerAndItsTypeOn) {
    const auto decoded = run_decoder(helper("printf 'image/png\\n\\211PNG'"), ImageRoute::Raster, "image/tiff", image);
    ASSERT_TRUE(decoded.ok()) << decoded.message();
    EXPECT_EQ(decoded->mime_type, "image/png");
    EXPECT_EQ(decoded->bytes, "\x89PNG");

    // A picture decoder's SVG would be parsed by the web view as a document: it is as malformed as no type at all.
    for (const char* script : {"printf 'hello'", "printf 'text/html\\n<p>'", "printf 'image/svg+xml\\n<svg/>'"}) {
        SCOPED_TRACE(script);
        for (const ImageRoute route : {ImageRoute::Raster, ImageRoute::CameraRaw}) {
            const auto malformed = run_decoder(helper(script), route, "image/tiff", image);
            ASSERT_FALSE(malformed.ok());
            EXPECT_EQ(malformed.message(), "the decoder's answer is malformed");
        }
    }
}

// The helper holds the picture back until the viewer has passed the first screen on: the viewer must not wait for the
// helper's end to do so. Only a raster or camera decode is asked for one.
TEST_F(DecoderProcess, PassesTheFirstScreenOnWhileTheHelperIsStillAtWork) {
    const std::string seen = dir.join("seen");
    const std::string script =
        "[ \"$3\" = first-screen ] || { printf 'image/svg+xml\\n<svg/>'; exit; }\n"
        "printf 'first-screen image/jpeg 3\\nabc'\n"
        "for i in $(seq 100); do [ -e '" +
        seen +
        "' ] && break; sleep 0.1; done\n"
        "[ -e '" +
        seen + "' ] && printf 'image/png\\n\\211PNG'";
    const std::string program = helper(script);
    std::vector<Picture> first_screens;
    const FirstScreenSink sink = [&](Picture picture) {
        first_screens.push_back(std::move(picture));
        dir.write("seen", "");
    };
    helper::Limits patient;
    patient.wall_time = 20s;
    const auto decoded = run_decoder(program, ImageRoute::Raster, "image/tiff", image, patient, sink);
    ASSERT_TRUE(decoded.ok()) << decoded.message();
    EXPECT_EQ(decoded->mime_type, "image/png");
    EXPECT_EQ(decoded->bytes, "\x89PNG");
    ASSERT_EQ(first_screens.size(), 1U);
    EXPECT_EQ(first_screens[0].mime_type, "image/jpeg");
    EXPECT_EQ(first_screens[0].bytes, "abc");

    const auto svg = run_decoder(program, ImageRoute::Svg, "image/svg+xml", image, patient, sink);
    ASSERT_TRUE(svg.ok()) << svg.message();
    EXPECT_EQ(svg->mime_type, "image/svg+xml");
    EXPECT_EQ(first_screens.size(), 1U) << "an SVG was asked for a first screen";
}

// A helper that has shown the picture's first screen gets its time limit again for the rest, and no more: here each
// part comes within the limit, the whole takes longer.
TEST_F(DecoderProcess, CountsTheTimeLimitAgainOnceTheFirstScreenIsShown) {
    const std::string first = "sleep 0.7; printf 'first-screen image/jpeg 3\\nabc'; ";
    helper::Limits limits;
    limits.wall_time = 1s;
    int first_screens = 0;
    const FirstScreenSink sink = [&](Picture) { ++first_screens; };
    const auto slow = run_decoder(helper(first + "sleep 0.7; printf 'image/png\\n\\211PNG'"), ImageRoute::Raster,
                                  "image/tiff", image, limits, sink);
    ASSERT_TRUE(slow.ok()) << slow.message();
    EXPECT_EQ(slow->bytes, "\x89PNG");
    const auto hung = run_decoder(helper(first + "sleep 30"), ImageRoute::Raster, "image/tiff", image, limits, sink);
    ASSERT_FALSE(hung.ok());
    EXPECT_NE(hung.message().find("the decoder took longer than"), std::string::npos) << hung.message();
    EXPECT_EQ(first_screens, 2);
    // Without a first screen the first limit holds.
    const auto late = run_decoder(helper("sleep 1.5; printf 'image/png\\n\\211PNG'"), ImageRoute::Raster, "image/tiff",
                                  image, limits, sink);
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.message(), "the decoder took longer than 1 seconds");
}

// The real helper on small files made by ImageMagick and by the DNG writer: the formats it is for, the EXIF
// orientation, the size limit, and damaged or hostile files.
TEST(Decoder, DecodesWhatTheWebViewCannotDrawAndRefusesDamagedFiles) {
    test::TempDir dir;
    const std::string bomb_entities = [] {
        std::string declarations = "<!ENTITY l0 \"lol\">";
        for (int level = 1; level <= 9; ++level) {
            declarations += "<!ENTITY l" + std::to_string(level) + " \"";
            for (int i = 0; i < 10; ++i)
                declarations += "&l" + std::to_string(level - 1) + ";";
            declarations += "\">";
        }
        return declarations;
    }();
    dir.write("bomb.svg", "<?xml version=\"1.0\"?><!DOCTYPE svg [" + bomb_entities +
                              "]><svg xmlns=\"http://www.w3.org/2000/svg\"><text>&l9;</text></svg>");
    dir.write("fine.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>");
    dir.write("page.svg", "<html><body/></html>");
    dir.write("noise.tga", std::string(5000, '\x5a'));

    static const struct {
        const char* name;
        const char* make;  // shell command run in the folder; empty when the file is written above
        ImageRoute route;
        const char* mime_type;  // expected answer, or nullptr for a failure
        std::optional<PictureSize> size;
        const char* reason;  // part of the failure's reason
    } cases[] = {
        {"photo.tiff", "convert -size 300x200 gradient:red-blue photo.tiff", ImageRoute::Raster, "image/jpeg",
         PictureSize{300, 200}, nullptr},
        {"alpha.tiff", "convert -size 30x20 xc:none -fill red -draw 'circle 10,10 5,5' alpha.tiff", ImageRoute::Raster,
         "image/png", PictureSize{30, 20}, nullptr},
        {"deep.tiff", "convert -size 30x20 gradient: -depth 16 deep.tiff", ImageRoute::Raster, "image/jpeg",
         PictureSize{30, 20}, nullptr},
        {"turned.tiff", "convert -size 300x200 gradient: -orient RightTop turned.tiff", ImageRoute::Raster,
         "image/jpeg", PictureSize{200, 300}, nullptr},
        // Turned pictures are read out of order, beyond what a file read in order keeps at hand.
        {"turned-large.tiff", "convert -size 2400x1200 gradient: -orient LeftBottom turned-large.tiff",
         ImageRoute::Raster, "image/jpeg", PictureSize{1200, 2400}, nullptr},
        {"wide.tiff", "convert -size 9000x90 gradient: wide.tiff", ImageRoute::Raster, "image/jpeg",
         PictureSize{8192, 82}, nullptr},
        // Within the side limit, shrunk to the pixel limit: 49 million pixels to 33.5 million.
        {"square.tiff", "convert -size 7000x7000 xc:gray -compress lzw square.tiff", ImageRoute::Raster, "image/jpeg",
         PictureSize{5792, 5792}, nullptr},
        {"pages.tiff", "convert -size 40x30 xc:red -size 80x60 xc:blue pages.tiff", ImageRoute::Raster, "image/jpeg",
         PictureSize{40, 30}, nullptr},
        {"photo.jp2", "convert -size 64x48 gradient: photo.jp2", ImageRoute::Raster, "image/jpeg", PictureSize{64, 48},
         nullptr},
        // HEVC frames go to the decoder with one worker per processor; an odd size has chroma planes rounded up.
        {"photo.heic", "convert -size 63x47 plasma:fractal photo.heic", ImageRoute::Raster, "image/jpeg",
         PictureSize{63, 47}, nullptr},
        {"cut.heic",
         "convert -size 300x200 plasma:fractal whole.heic && head -c 2000 whole.heic > cut.heic",
         ImageRoute::Raster,
         nullptr,
         {},
         ""},
        {"photo.xwd", "convert -size 64x48 gradient: photo.xwd", ImageRoute::Raster, "image/jpeg", PictureSize{64, 48},
         nullptr},
        {"photo.wbmp", "convert -size 64x48 gradient: photo.wbmp", ImageRoute::Raster, "image/jpeg",
         PictureSize{64, 48}, nullptr},
        {"sensor.dng", BREVORA_MAKE_DNG " sensor.dng --width 320 --height 240", ImageRoute::CameraRaw, "image/jpeg",
         PictureSize{160, 120}, nullptr},
        {"preview.dng",
         "convert -size 320x240 gradient: -quality 90 p.jpg && " BREVORA_MAKE_DNG
         " preview.dng --width 320 --height 240 --preview p.jpg --orientation 6",
         ImageRoute::CameraRaw, "image/jpeg", PictureSize{240, 320}, nullptr},
        {"fine.svg", "", ImageRoute::Svg, "image/svg+xml", std::nullopt, nullptr},
        {"cut.tiff",
         "convert -size 300x200 gradient: whole.tiff && head -c 300 whole.tiff > cut.tiff",
         ImageRoute::Raster,
         nullptr,
         {},
         ""},
        {"noise.tga", "", ImageRoute::Raster, nullptr, {}, ""},
        {"noise.dng", "cp noise.tga noise.dng", ImageRoute::CameraRaw, nullptr, {}, "camera file"},
        {"bomb.svg", "", ImageRoute::Svg, nullptr, {}, "entity"},
        {"page.svg", "", ImageRoute::Svg, nullptr, {}, "root element is not svg"},
    };
    helper::Limits patient;
    patient.wall_time = std::chrono::seconds(60);  // the machine running the tests may be busy
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.make != '\0') {
            ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + c.make).c_str()), 0) << c.make;
        }
        const std::string path = dir.join(c.name);
        const auto decoded = run_decoder(BREVORA_DECODER_PATH, c.route, classify_file(path).mime_type,
                                         {opened(path).get(), path}, patient);
        if (c.mime_type == nullptr) {
            ASSERT_FALSE(decoded.ok()) << decoded->mime_type;
            EXPECT_NE(decoded.message().find(c.reason), std::string::npos) << decoded.message();
            continue;
        }
        ASSERT_TRUE(decoded.ok()) << decoded.message();
        EXPECT_EQ(decoded->mime_type, c.mime_type);
        EXPECT_EQ(picture_dimensions(decoded->bytes), c.size);
    }
}

// A format without a signature (WBMP) is read by the type the caller gives, whatever the file is called; the
// reason for a failure names the file as the caller does.
TEST(Decoder, ReadsTheFormatItsCallerNamesAndNotTheFileName) {
    test::TempDir dir;
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && convert -size 64x48 gradient: wbmp:picture.tiff").c_str()), 0);
    const std::string path = dir.join("picture.tiff");
    const auto named =
        run_decoder(BREVORA_DECODER_PATH, ImageRoute::Raster, "image/vnd.wap.wbmp", {opened(path).get(), path});
    ASSERT_TRUE(named.ok()) << named.message();
    EXPECT_EQ(picture_dimensions(named->bytes), (PictureSize{64, 48}));

    const auto unnamed =
        run_decoder(BREVORA_DECODER_PATH, ImageRoute::Raster, "image/tiff", {opened(path).get(), path});
    ASSERT_FALSE(unnamed.ok());
    EXPECT_EQ(unnamed.message(), "the file is not a TIFF image");
}

// Only the loader of the classified type reads a file: a document, a scientific format or another picture format
// under an image's name is refused, and says which format the file is not, instead of reaching a loader that reads
// it by its content.
TEST(Decoder, ReadsAFileOnlyWithTheLoaderOfItsType) {
    test::TempDir dir;
    const std::string pdf =
        "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj 2 0 obj<</Type/Pages/Kids[3 0 R]"
        "/Count 1>>endobj 3 0 obj<</Type/Page/MediaBox[0 0 20 20]/Parent 2 0 R>>endobj\n"
        "trailer<</Root 1 0 R>>\n";
    const std::string fits = [] {
        std::string header;
        for (const char* card :
             {"SIMPLE  =                    T", "BITPIX  =                    8", "NAXIS   =                    2",
              "NAXIS1  =                    4", "NAXIS2  =                    4", "END"}) {
            std::string line(card);
            line.resize(80, ' ');
            header += line;
        }
        header.resize(2880, ' ');
        return header + std::string(2880, '\x7f');
    }();
    static const struct {
        const char* name;
        const char* mime_type;  // as classification gave it
        const char* make;       // shell command run in the folder; empty when the file is written below
        const char* reason;     // nullptr when it decodes
    } cases[] = {
        {"pdf.tif", "image/tiff", "", "the file is not a TIFF image"},
        {"fits.tif", "image/tiff", "", "the file is not a TIFF image"},
        {"png.tif", "image/tiff", "convert -size 8x8 xc:red png:png.tif", "the file is not a TIFF image"},
        {"tiff.jxl", "image/jxl", "convert -size 8x8 xc:red tiff:tiff.jxl", "the file is not a JPEG XL image"},
        {"pdf.heic", "image/heic", "cp pdf.tif pdf.heic", "the file is not a HEIF image"},
        {"pdf.bmp", "image/bmp", "cp pdf.tif pdf.bmp", "the file is not a BMP image that this program can read"},
        {"pdf.exr", "image/aces", "cp pdf.tif pdf.exr", "the file is not an OpenEXR image"},
        {"photo.fits", "image/fits", "cp fits.tif photo.fits", "not an image this program can read"},
        {"photo.bmp", "image/bmp", "convert -size 64x48 gradient: photo.bmp", nullptr},
    };
    dir.write("pdf.tif", pdf);
    dir.write("fits.tif", fits);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.make != '\0') {
            ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + c.make).c_str()), 0) << c.make;
        }
        const std::string path = dir.join(c.name);
        const auto decoded =
            run_decoder(BREVORA_DECODER_PATH, ImageRoute::Raster, c.mime_type, {opened(path).get(), path});
        if (c.reason == nullptr) {
            ASSERT_TRUE(decoded.ok()) << decoded.message();
            continue;
        }
        ASSERT_FALSE(decoded.ok()) << decoded->mime_type;
        EXPECT_NE(decoded.message().find(c.reason), std::string::npos) << decoded.message();
    }
}

// A picture large enough for a first screen sends one ahead of itself from the same decode: shrunk until it just
// covers the window, turned and with transparency as the picture. The picture is the same as without it.
TEST(Decoder, SendsAFirstScreenAheadOfALargePicture) {
    test::TempDir dir;
    static const struct {
        const char* name;
        const char* make;  // shell command run in the folder
        ImageRoute route;
        PictureSize size;
        std::optional<PictureSize> first_screen;
        const char* first_type;
    } cases[] = {
        {"wide.tiff",
         "convert -size 4000x2400 gradient:red-blue wide.tiff",
         ImageRoute::Raster,
         {4000, 2400},
         PictureSize{1000, 600},
         "image/jpeg"},
        {"turned.tiff",
         "convert -size 3200x2400 gradient: -orient RightTop turned.tiff",
         ImageRoute::Raster,
         {2400, 3200},
         PictureSize{600, 800},
         "image/jpeg"},
        {"alpha.tiff",
         "convert -size 3200x2400 xc:none -fill red -draw 'circle 1600,1200 500,500' alpha.tiff",
         ImageRoute::Raster,
         {3200, 2400},
         PictureSize{800, 600},
         "image/png"},
        {"huge.tiff",
         "convert -size 9000x2700 gradient: huge.tiff",
         ImageRoute::Raster,
         {8192, 2458},
         PictureSize{2000, 600},
         "image/jpeg"},
        // Below about 8 megapixels the whole picture is on screen about as soon as a first screen would be.
        {"small.tiff",
         "convert -size 3000x2000 gradient: small.tiff",
         ImageRoute::Raster,
         {3000, 2000},
         std::nullopt,
         ""},
        {"sensor.dng",
         BREVORA_MAKE_DNG " sensor.dng --width 3200 --height 2400",
         ImageRoute::CameraRaw,
         {1600, 1200},
         std::nullopt,
         ""},
        // The preview is read at a quarter of its size, then turned as the camera was held.
        {"preview.dng",
         "convert -size 3200x2400 gradient: -quality 90 p.jpg && " BREVORA_MAKE_DNG
         " preview.dng --width 3200 --height 2400 --preview p.jpg --orientation 6",
         ImageRoute::CameraRaw,
         {2400, 3200},
         PictureSize{600, 800},
         "image/jpeg"},
    };
    helper::Limits patient;
    patient.wall_time = std::chrono::seconds(60);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + c.make).c_str()), 0) << c.make;
        std::optional<Picture> first_screen;
        const std::string path = dir.join(c.name);
        const auto decoded =
            run_decoder(BREVORA_DECODER_PATH, c.route, classify_file(path).mime_type, {opened(path).get(), path},
                        patient, [&first_screen](Picture picture) { first_screen = std::move(picture); });
        ASSERT_TRUE(decoded.ok()) << decoded.message();
        EXPECT_EQ(picture_dimensions(decoded->bytes), c.size);
        ASSERT_EQ(first_screen.has_value(), c.first_screen.has_value());
        if (first_screen) {
            EXPECT_EQ(first_screen->mime_type, c.first_type);
            EXPECT_EQ(picture_dimensions(first_screen->bytes), c.first_screen);
        }
    }
}

TEST(FirstScreen, ReadsLargeJpegsAtTheSmallestReductionThatCoversTheWindow) {
    test::TempDir dir;
    static const struct {
        const char* name;
        const char* make;                 // shell command run in the folder
        std::optional<PictureSize> size;  // nothing for a failure
    } cases[] = {
        {"quarter.jpg", "convert -size 3200x2400 gradient:red-blue quarter.jpg", PictureSize{800, 600}},
        {"half.jpg", "convert -size 3000x2000 gradient: half.jpg", PictureSize{1500, 1000}},
        {"tall.jpg", "convert -size 2400x3200 gradient: tall.jpg", PictureSize{600, 800}},
        {"grey.jpg", "convert -size 1600x1200 gradient: -colorspace Gray grey.jpg", PictureSize{800, 600}},
        {"progressive.jpg", "convert -size 1600x1200 gradient: -interlace JPEG progressive.jpg", PictureSize{800, 600}},
        // Half of it would no longer cover the window: the web view decodes such a picture quickly enough.
        {"small.jpg", "convert -size 1500x1100 gradient: small.jpg", std::nullopt},
        {"picture.png", "convert -size 3200x2400 gradient: picture.png", std::nullopt},
        {"noise.jpg", "head -c 5000 /dev/urandom > noise.jpg", std::nullopt},
    };
    helper::Limits patient;
    patient.wall_time = std::chrono::seconds(60);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + c.make).c_str()), 0) << c.make;
        const auto picture =
            run_first_screen(BREVORA_FIRST_SCREEN_PATH, {opened(dir.join(c.name)).get(), c.name}, patient);
        if (!c.size) {
            EXPECT_FALSE(picture.ok());
            continue;
        }
        ASSERT_TRUE(picture.ok()) << picture.message();
        EXPECT_EQ(picture->mime_type, "image/jpeg");
        EXPECT_EQ(picture_dimensions(picture->bytes), c.size);
    }
}

// The web view turns both pictures by the EXIF orientation and colours both by the ICC profile: the smaller one
// must carry the same segments, or a phone's upright photo would first show on its side.
TEST(FirstScreen, KeepsTheOrientationAndColourProfile) {
    test::TempDir dir;
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && convert -size 1600x1200 gradient: plain.jpg").c_str()), 0);
    const auto segment = [](char marker, const std::string& payload) {
        const std::size_t length = payload.size() + 2;
        return std::string{'\xff', marker, static_cast<char>(length >> 8), static_cast<char>(length & 0xff)} + payload;
    };
    // Big-endian EXIF with one entry: Orientation (0x0112), a SHORT, 6 (turned right).
    const std::string exif("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 32);
    const std::string icc("ICC_PROFILE\0\x01\x01not a real profile", 32);
    std::ifstream input(dir.join("plain.jpg"), std::ios::binary);
    std::string jpeg(std::istreambuf_iterator<char>(input), {});
    ASSERT_GT(jpeg.size(), 2U);
    jpeg.insert(2, segment('\xe1', exif) + segment('\xe2', icc));
    dir.write("turned.jpg", jpeg);

    const auto picture =
        run_first_screen(BREVORA_FIRST_SCREEN_PATH, {opened(dir.join("turned.jpg")).get(), "turned.jpg"});
    ASSERT_TRUE(picture.ok()) << picture.message();
    EXPECT_NE(picture->bytes.find(exif), std::string::npos);
    EXPECT_NE(picture->bytes.find(icc), std::string::npos);
    dir.write("first.jpg", picture->bytes);
    ASSERT_EQ(std::system(("cd '" + dir.path() +
                           "' && test \"$(identify -format '%[orientation]' first.jpg)\" = "
                           "RightTop")
                              .c_str()),
              0);
}

}  // namespace
}  // namespace brevora::core
