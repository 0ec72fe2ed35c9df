// The audio helper's cover: a picture's header may declare any size in a few hundred bytes, and what decoding it
// takes must not follow that. Each case is decoded in a child process of its own, whose peak memory shows it.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// jpeglib.h uses size_t and FILE without including their headers.
#include <jpeglib.h>

#include "helpers/audio/cover.hpp"

namespace brevora::audio {
namespace {

void put_16(std::string& bytes, std::size_t at, unsigned value) {
    bytes[at] = static_cast<char>(value >> 8 & 0xFF);
    bytes[at + 1] = static_cast<char>(value & 0xFF);
}

void put_32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i) & 0xFF);
}

// An 8 by 8 JPEG whose frame header then claims width by height: its data ends long before such a picture would.
std::string jpeg_claiming(unsigned width, unsigned height, bool progressive) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 8;
    info.image_height = 8;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::array<unsigned char, 8 * 3> row{};
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    const auto frame = bytes.find(progressive ? "\xFF\xC2" : "\xFF\xC0");
    EXPECT_NE(frame, std::string::npos);
    put_16(bytes, frame + 5, height);
    put_16(bytes, frame + 7, width);
    return bytes;
}

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// A 1 by 1 PNG whose header then claims width by height.
std::string png_claiming(std::uint32_t width, std::uint32_t height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 1;
    image.height = 1;
    image.format = PNG_FORMAT_RGB;
    const std::array<unsigned char, 3> pixel{};
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixel.data(), 0, nullptr));
    std::string bytes(size, '\0');
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixel.data(), 0, nullptr));
    // The header chunk's data follows the signature and the chunk's length and type; its checksum covers both.
    put_32(bytes, 16, width);
    put_32(bytes, 20, height);
    put_32(bytes, 29, crc32(std::string_view(bytes).substr(12, 17)));
    return bytes;
}

struct decoding {
    bool drawn = false;
    long megabytes = 0;  // by which the peak memory grew
};

decoding decode_apart(const std::string& embedded) {
    int pipe_ends[2];
    EXPECT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        const bool drawn = redrawn_cover(embedded).has_value();
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        const decoding seen{drawn, (after.ru_maxrss - before.ru_maxrss) / 1024};
        (void)!::write(pipe_ends[1], &seen, sizeof seen);
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    decoding seen;
    EXPECT_EQ(::read(pipe_ends[0], &seen, sizeof seen), static_cast<ssize_t>(sizeof seen));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return seen;
}

TEST(Cover, TakesBoundedMemoryWhateverSizeItsHeaderClaims) {
    static const struct {
        std::string_view what;
        std::string embedded;
        bool drawn;
    } cases[] = {
        // Shrunk to fit its longer side, so decoded at an eighth of it, not at full size for its short side.
        {"a JPEG as wide as allowed", jpeg_claiming(16384, 1199, false), true},
        // Its coefficients alone would take 800 MB.
        {"a progressive JPEG as large as allowed", jpeg_claiming(16384, 16384, true), false},
        {"a PNG as large as allowed", png_claiming(16384, 16384), false},
        {"a PNG as it was made", png_claiming(1, 1), true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const decoding seen = decode_apart(test.embedded);
        EXPECT_EQ(seen.drawn, test.drawn);
        EXPECT_LT(seen.megabytes, 32);
    }
}

}  // namespace
}  // namespace brevora::audio
