#include "core/preview/image_decoder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/preview/classification.hpp"
#include "test_support.hpp"

namespace brevora::core {
namespace {

using namespace std::chrono_literals;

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
        const FileClassification classification = classify_file(std::string("/nonexistent/") + c.name);
        ASSERT_EQ(classification.kind, PreviewKind::Image) << classification.mime_type;
        EXPECT_EQ(image_route(classification.mime_type, 1000), c.expected) << classification.mime_type;
    }
}

TEST(ImageRoute, DecodesHugeStillPicturesButLeavesAnimationsToTheWebView) {
    const std::uint64_t huge = direct_image_limit_bytes + 1;
    EXPECT_EQ(image_route("image/png", direct_image_limit_bytes), ImageRoute::Direct);
    EXPECT_EQ(image_route("image/png", huge), ImageRoute::Raster);
    EXPECT_EQ(image_route("image/jpeg", huge), ImageRoute::Raster);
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
        {"at.png", png(8192, 8192), "image/png", ImageRoute::Direct},
        {"wide.png", png(8193, 1), "image/png", ImageRoute::Raster},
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

// The helper's failure modes, shown with stand-in helpers written as shell scripts: whatever the program does,
// the viewer gets a reason and never waits longer than the wall-time limit.
class DecoderProcess : public testing::Test {
protected:
    test::TempDir dir;
    std::string image = dir.write("photo.tiff", "II*\0");

    std::string helper(const std::string& body) { return dir.write("helper", "#!/bin/sh\n" + body + "\n", 0755); }
};

TEST_F(DecoderProcess, TurnsEveryWayTheHelperCanEndIntoAReason) {
    DecoderLimits quick;
    quick.wall_time = 20s;
    DecoderLimits short_wall = quick;
    short_wall.wall_time = 300ms;
    DecoderLimits little_cpu = quick;
    little_cpu.cpu_seconds = 1;
    DecoderLimits little_memory = quick;
    little_memory.address_space_bytes = 256ull << 20;
    DecoderLimits little_output = quick;
    little_output.output_bytes = 1 << 20;

    static const struct {
        const char* what;
        const char* script;
        const DecoderLimits* limits;
        const char* expected;
    } cases[] = {
        {"its own reason", "echo 'first line' >&2; echo 'the file is damaged' >&2; exit 1", &quick,
         "the file is damaged"},
        {"no reason", "exit 3", &quick, "the decoder failed (exit status 3)"},
        {"a crash", "kill -SEGV $$", &quick, "the decoder crashed (signal 11, Segmentation fault)"},
        {"a hang", "sleep 30", &short_wall, "the decoder took longer than 0.3 seconds"},
        {"a hang that closes its output", "exec >&- 2>&-; sleep 30", &short_wall,
         "the decoder took longer than 0.3 seconds"},
        {"a busy loop", "while :; do :; done", &little_cpu, "the decoder used more than 1 seconds of processor time"},
        {"too much memory", "exec /usr/bin/python3 -c 'bytearray(1 << 30)'", &little_memory, "MemoryError"},
        {"too much output", "printf 'image/png\\n'; head -c 3000000 /dev/zero", &little_output,
         "the decoded image is larger than 1 MiB"},
        {"an answer without a type", "printf 'hello'", &quick, "the decoder's answer is malformed"},
        {"an answer of another type", "printf 'text/html\\n<p>'", &quick, "the decoder's answer is malformed"},
        {"a write to a file", "echo x > \"$(dirname \"$0\")/written\"", &quick,
         "the decoder crashed (signal 25, File size limit exceeded)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto decoded = run_decoder(helper(c.script), ImageRoute::Raster, image, *c.limits);
        ASSERT_FALSE(decoded.ok());
        EXPECT_EQ(decoded.message(), c.expected);
    }
    struct stat written {};
    ASSERT_EQ(::stat(dir.join("written").c_str(), &written), 0);
    EXPECT_EQ(written.st_size, 0) << "the file size limit let the helper write";
}

TEST_F(DecoderProcess, HandsTheHelperNoDescriptorOfTheViewer) {
    // Descriptor 5 is open in the test process without close-on-exec; the helper must not see it.
    const int kept = ::dup2(STDERR_FILENO, 5);
    ASSERT_EQ(kept, 5);
    const auto decoded = run_decoder(helper("ls /proc/self/fd >&2; exit 1"), ImageRoute::Raster, image);
    ::close(kept);
    ASSERT_FALSE(decoded.ok());
    // ls lists its own directory descriptor last: 0, 1, 2 and that one are all there is.
    EXPECT_EQ(decoded.message(), "3");
}

TEST_F(DecoderProcess, PassesTheAnswerAndItsTypeOn) {
    const auto decoded = run_decoder(helper("printf 'image/png\\n\\211PNG'"), ImageRoute::Raster, image);
    ASSERT_TRUE(decoded.ok()) << decoded.message();
    EXPECT_EQ(decoded->mime_type, "image/png");
    EXPECT_EQ(decoded->bytes, "\x89PNG");
}

TEST_F(DecoderProcess, RefusesWhatItCannotStartOrMustNotRead) {
    const auto missing = run_decoder(dir.join("absent"), ImageRoute::Raster, image);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.message(), "the image decoder is not installed (" + dir.join("absent") +
                                     ": No such file or directory (os error 2))");

    // A FIFO would hold the helper until its time ran out.
    const std::string fifo = dir.join("pipe.tiff");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const auto refused = run_decoder(helper("exit 0"), ImageRoute::Raster, fifo);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message(), "not a regular file");
}

TEST(FirstScreenPart, ReadsTheFirstScreenAheadOfThePictureOnceAllOfItHasArrived) {
    using enum FirstScreenState;
    static const struct {
        const char* what;
        std::string out;
        FirstScreenState state;
        const char* mime_type;  // of a whole first screen
        const char* bytes;
        std::size_t length;
    } cases[] = {
        {"nothing yet", "", Arriving, "", "", 0},
        {"part of the tag", "first-sc", Arriving, "", "", 0},
        {"part of the header", "first-screen image/jp", Arriving, "", "", 0},
        {"part of the picture", "first-screen image/jpeg 5\nabc", Arriving, "", "", 0},
        {"all of it", "first-screen image/jpeg 5\nabcdeimage/jpeg\nxyz", Whole, "image/jpeg", "abcde", 31},
        {"a PNG", "first-screen image/png 2\nabimage/png\n", Whole, "image/png", "ab", 27},
        {"an empty picture", "first-screen image/jpeg 0\nimage/jpeg\n", Whole, "image/jpeg", "", 26},
        {"the picture alone", "image/jpeg\nabc", Absent, "", "", 0},
        {"a short answer", "image/", Absent, "", "", 0},
        {"another type", "first-screen text/html 3\n<p>", Absent, "", "", 0},
        {"no length", "first-screen image/jpeg\nabc", Absent, "", "", 0},
        {"a length that is not a number", "first-screen image/jpeg 1e3\nabc", Absent, "", "", 0},
        {"a header that never ends", "first-screen " + std::string(100, '9'), Absent, "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FirstScreenPart part = first_screen_part(c.out);
        EXPECT_EQ(part.state, c.state);
        EXPECT_EQ(part.picture.mime_type, c.mime_type);
        EXPECT_EQ(part.picture.bytes, c.bytes);
        EXPECT_EQ(part.length, c.length);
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
    std::vector<DecodedImage> first_screens;
    const FirstScreenSink sink = [&](DecodedImage picture) {
        first_screens.push_back(std::move(picture));
        dir.write("seen", "");
    };
    DecoderLimits patient;
    patient.wall_time = 20s;
    const auto decoded = run_decoder(program, ImageRoute::Raster, image, patient, sink);
    ASSERT_TRUE(decoded.ok()) << decoded.message();
    EXPECT_EQ(decoded->mime_type, "image/png");
    EXPECT_EQ(decoded->bytes, "\x89PNG");
    ASSERT_EQ(first_screens.size(), 1U);
    EXPECT_EQ(first_screens[0].mime_type, "image/jpeg");
    EXPECT_EQ(first_screens[0].bytes, "abc");

    const auto svg = run_decoder(program, ImageRoute::Svg, image, patient, sink);
    ASSERT_TRUE(svg.ok()) << svg.message();
    EXPECT_EQ(svg->mime_type, "image/svg+xml");
    EXPECT_EQ(first_screens.size(), 1U) << "an SVG was asked for a first screen";
}

// A helper that has shown the picture's first screen gets its time limit again for the rest, and no more: here each
// part comes within the limit, the whole takes longer.
TEST_F(DecoderProcess, CountsTheTimeLimitAgainOnceTheFirstScreenIsShown) {
    const std::string first = "sleep 0.7; printf 'first-screen image/jpeg 3\\nabc'; ";
    DecoderLimits limits;
    limits.wall_time = 1s;
    int first_screens = 0;
    const FirstScreenSink sink = [&](DecodedImage) { ++first_screens; };
    const auto slow = run_decoder(helper(first + "sleep 0.7; printf 'image/png\\n\\211PNG'"), ImageRoute::Raster, image,
                                  limits, sink);
    ASSERT_TRUE(slow.ok()) << slow.message();
    EXPECT_EQ(slow->bytes, "\x89PNG");
    const auto hung = run_decoder(helper(first + "sleep 30"), ImageRoute::Raster, image, limits, sink);
    ASSERT_FALSE(hung.ok());
    EXPECT_NE(hung.message().find("the decoder took longer than"), std::string::npos) << hung.message();
    EXPECT_EQ(first_screens, 2);
    // Without a first screen the first limit holds.
    const auto late =
        run_decoder(helper("sleep 1.5; printf 'image/png\\n\\211PNG'"), ImageRoute::Raster, image, limits, sink);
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
    DecoderLimits patient;
    patient.wall_time = std::chrono::seconds(60);  // the machine running the tests may be busy
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.make != '\0') {
            ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + c.make).c_str()), 0) << c.make;
        }
        const auto decoded = run_decoder(BREVORA_DECODER_PATH, c.route, dir.join(c.name), patient);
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
    DecoderLimits patient;
    patient.wall_time = std::chrono::seconds(60);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + c.make).c_str()), 0) << c.make;
        std::optional<DecodedImage> first_screen;
        const auto decoded = run_decoder(BREVORA_DECODER_PATH, c.route, dir.join(c.name), patient,
                                         [&first_screen](DecodedImage picture) { first_screen = std::move(picture); });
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
    DecoderLimits patient;
    patient.wall_time = std::chrono::seconds(60);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + c.make).c_str()), 0) << c.make;
        const auto picture = run_first_screen(BREVORA_FIRST_SCREEN_PATH, dir.join(c.name), patient);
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

    const auto picture = run_first_screen(BREVORA_FIRST_SCREEN_PATH, dir.join("turned.jpg"));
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
