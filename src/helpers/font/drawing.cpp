#include <hb-ft.h>
#include <hb.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "helpers/font/font.hpp"

namespace brevora::font {
namespace {

// The page's text colour: the pictures are drawn in it on a transparent ground.
constexpr std::uint8_t ink[3] = {0xc5, 0xc8, 0xc6};
// A cell's frame in the glyph grid, as alpha over the ground.
constexpr std::uint8_t frame_alpha = 40;

// RGBA pixels, not premultiplied.
struct canvas {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    canvas(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) {}

    // Lays a pixel of colour rgb and coverage alpha over the canvas at x, y (outside: nothing).
    void blend(int x, int y, const std::uint8_t* rgb, unsigned alpha) {
        if (x < 0 || y < 0 || x >= width || y >= height || alpha == 0)
            return;
        std::uint8_t* pixel =
            &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4];
        const unsigned below = pixel[3];
        const unsigned out_alpha = alpha + below * (255 - alpha) / 255;
        if (out_alpha == 0)
            return;
        for (int c = 0; c < 3; ++c) {
            pixel[c] = static_cast<std::uint8_t>((rgb[c] * alpha + pixel[c] * below * (255 - alpha) / 255) / out_alpha);
        }
        pixel[3] = static_cast<std::uint8_t>(out_alpha);
    }
};

// Draws the glyph in the face's glyph slot with its origin at x, y (device pixels, y the baseline).
void draw_slot(canvas& target, FT_GlyphSlot slot, int x, int y) {
    const FT_Bitmap& bitmap = slot->bitmap;
    // A bitmap font's glyph may give its box's size and no bitmap at all.
    if (bitmap.buffer == nullptr)
        return;
    const int left = x + slot->bitmap_left;
    const int top = y - slot->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const unsigned char* line = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
        for (unsigned column = 0; column < bitmap.width; ++column) {
            const int px = left + static_cast<int>(column);
            const int py = top + static_cast<int>(row);
            switch (bitmap.pixel_mode) {
            case FT_PIXEL_MODE_GRAY:
                target.blend(px, py, ink, line[column]);
                break;
            case FT_PIXEL_MODE_MONO:
                target.blend(px, py, ink, (line[column / 8] >> (7 - column % 8) & 1) != 0 ? 255 : 0);
                break;
            case FT_PIXEL_MODE_BGRA: {
                const unsigned char* bgra = line + column * 4;
                const unsigned alpha = bgra[3];
                if (alpha == 0)
                    break;
                // Premultiplied in the font's bitmap.
                const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(std::min(255u, bgra[2] * 255u / alpha)),
                                             static_cast<std::uint8_t>(std::min(255u, bgra[1] * 255u / alpha)),
                                             static_cast<std::uint8_t>(std::min(255u, bgra[0] * 255u / alpha))};
                target.blend(px, py, rgb, alpha);
                break;
            }
            default:
                break;
            }
        }
    }
}

// Sets the face to pixels high; a font of fixed sizes only gets its strike nearest to it. Returns the size set.
int set_size(FT_Face face, int pixels) {
    if (FT_IS_SCALABLE(face) || face->num_fixed_sizes == 0) {
        return FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) == 0 ? pixels : 0;
    }
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
        if (std::abs(face->available_sizes[i].height - pixels) < std::abs(face->available_sizes[best].height - pixels))
            best = i;
    }
    return FT_Select_Size(face, best) == 0 ? face->available_sizes[best].height : 0;
}

constexpr FT_Int32 load_flags = FT_LOAD_RENDER | FT_LOAD_COLOR | FT_LOAD_TARGET_LIGHT;

// Draws text shaped by HarfBuzz at the face's current size, its baseline at y, from x on.
void draw_line(canvas& target, FT_Face face, std::string_view text, int x, int y) {
    std::unique_ptr<hb_font_t, decltype(&hb_font_destroy)> font(hb_ft_font_create_referenced(face), hb_font_destroy);
    std::unique_ptr<hb_buffer_t, decltype(&hb_buffer_destroy)> buffer(hb_buffer_create(), hb_buffer_destroy);
    hb_buffer_add_utf8(buffer.get(), text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(buffer.get());
    hb_shape(font.get(), buffer.get(), nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), &count);
    long pen = static_cast<long>(x) * 64;
    for (unsigned i = 0; i < count && pen / 64 < target.width; ++i) {
        if (FT_Load_Glyph(face, infos[i].codepoint, load_flags) == 0) {
            draw_slot(target, face->glyph, static_cast<int>((pen + positions[i].x_offset) / 64),
                      y - positions[i].y_offset / 64);
        }
        pen += positions[i].x_advance;
    }
}

void on_png_write(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

std::optional<std::string> encode_png(const canvas& picture) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return std::nullopt;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return std::nullopt;
    }
    png_set_write_fn(png, &out, on_png_write, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Speed over size: the picture travels through memory, not the network.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int row = 0; row < picture.height; ++row) {
        png_write_row(png,
                      &picture.pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(picture.width) * 4]);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The sizes of the first script's lines, in CSS pixels; every other script gets one line at its middle size.
constexpr int sample_sizes[] = {12, 18, 24, 36, 48, 72};
constexpr int other_script_size = 28;
constexpr int other_scripts_shown = 6;
// A line takes this many of its size's pixels of height.
constexpr int line_height_percent = 140;

struct sample_line {
    std::string_view text;
    int size;
};

}  // namespace

std::optional<std::string> draw_sample(FT_Face face, int width, int scale) {
    std::vector<sample_line> lines;
    const std::vector<const script_sample*> scripts = covered_scripts(face);
    const std::string symbols = scripts.empty() ? symbol_line(face) : std::string();
    const std::string_view first = scripts.empty() ? std::string_view(symbols) : scripts.front()->text;
    for (const int size : sample_sizes)
        lines.push_back({first, size});
    for (std::size_t i = 1; i < scripts.size() && i <= other_scripts_shown; ++i)
        lines.push_back({scripts[i]->text, other_script_size});

    int height = 0;
    for (const sample_line& line : lines)
        height += line.size * scale * line_height_percent / 100;
    height = std::min(height, max_picture_side);
    canvas picture(width, std::max(height, 1));
    int top = 0;
    for (const sample_line& line : lines) {
        const int line_height = line.size * scale * line_height_percent / 100;
        const int set = set_size(face, line.size * scale);
        if (set > 0) {
            // The baseline sits where the face's ascender puts it, or at four fifths of the size without one.
            const long ascender = face->size->metrics.ascender / 64;
            const int baseline = top + (line_height - set) / 2 +
                                 static_cast<int>(ascender > 0 && ascender < 2L * set ? ascender : set * 4 / 5);
            draw_line(picture, face, line.text, 0, baseline);
        }
        top += line_height;
        if (top >= picture.height)
            break;
    }
    return encode_png(picture);
}

std::optional<std::string> draw_glyphs(FT_Face face, long first, int width, int scale) {
    const int cell = cell_side * scale;
    const int columns = std::max(1, width / cell);
    canvas picture(columns * cell, tile_rows * cell);
    const int glyph_size = cell * 5 / 8;
    const int set = set_size(face, glyph_size);
    for (int index = 0; index < columns * tile_rows; ++index) {
        const long glyph = first + index;
        if (glyph >= face->num_glyphs)
            break;
        const int left = index % columns * cell;
        const int top = index / columns * cell;
        for (int i = 0; i < cell; ++i) {
            picture.blend(left + i, top + cell - 1, ink, frame_alpha);
            picture.blend(left + cell - 1, top + i, ink, frame_alpha);
        }
        if (set == 0 || FT_Load_Glyph(face, static_cast<FT_UInt>(glyph), load_flags) != 0)
            continue;
        const FT_GlyphSlot slot = face->glyph;
        // Centred on its ink across the cell, on a baseline at seven tenths of it.
        const int x = left + (cell - static_cast<int>(slot->bitmap.width)) / 2 - slot->bitmap_left;
        draw_slot(picture, slot, x, top + cell * 7 / 10);
    }
    return encode_png(picture);
}

}  // namespace brevora::font
