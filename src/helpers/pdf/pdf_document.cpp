/*
 * Answers requests about one open PDF document through poppler's GLib interface: how its pages are
 * sized, what a page looks like and where its words stand. The document is opened once and then
 * passed on as a plain pointer that the other functions do not own, so the owning handle has to
 * outlive those calls. Page lookups go through one bounds-checked helper whose result releases the
 * page by itself. Poppler's and cairo's errors are turned into a value that holds a reason.
 */
#include "helpers/pdf/pdf_document.hpp"

#include <cairo.h>
#include <nlohmann/json.hpp>
#include <poppler.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "core/helper/protocol.hpp"
#include "helpers/pdf/page_encoding.hpp"

namespace brevora::pdf {
namespace {

// A page's words beyond this many are left out of its text layer: a page of noise would otherwise be megabytes.
constexpr std::size_t max_words = 50000;

struct page_deleter {
    void operator()(PopplerPage* page) const noexcept { g_object_unref(page); }
};
using page_ptr = std::unique_ptr<PopplerPage, page_deleter>;

outcome<page_ptr> page_of(PopplerDocument* document, std::uint32_t number) {
    const int count = poppler_document_get_n_pages(document);
    // Callers count pages from 1 and the library from 0; refusing 0 here keeps number - 1 below
    // from wrapping round.
    if (number == 0 || number > static_cast<std::uint32_t>(count))
        return failure{"the document has no page " + std::to_string(number)};
    PopplerPage* page = poppler_document_get_page(document, static_cast<int>(number - 1));
    if (page == nullptr)
        return failure{"page " + std::to_string(number) + " cannot be read"};
    return page_ptr(page);
}

// Rounded to a tenth of a point: finer than any screen shows, and a third of the text of a full double.
double tenth(double value) {
    // 595.276 becomes 5952.76, then 5953, then 595.3.
    return std::round(value * 10) / 10;
}

// Whether pictures cover most of the page: a scan or a photograph, which JPEG keeps at a fraction of PNG's size.
bool mostly_pictures(PopplerPage* page, double page_width, double page_height) {
    GList* mapping = poppler_page_get_image_mapping(page);
    double covered = 0;
    for (GList* item = mapping; item != nullptr; item = item->next) {
        const PopplerRectangle& area = static_cast<PopplerImageMapping*>(item->data)->area;
        // The absolute value makes the order of the corners irrelevant. Overlapping pictures count
        // twice, so this is an estimate: on a 600 by 800 page, one picture of 500 by 500 gives
        // 250000, above the half of 240000, and the page counts as mostly pictures.
        covered += std::abs((area.x2 - area.x1) * (area.y2 - area.y1));
    }
    poppler_page_free_image_mapping(mapping);
    return covered > 0.5 * page_width * page_height;
}

// Takes one whole UTF-8 character, not a byte; the two-byte entry is the no-break space. Other
// Unicode spaces are not listed and stay inside words.
bool is_space(std::string_view character) {
    return character == " " || character == "\n" || character == "\r" || character == "\t" || character == "\xc2\xa0";
}

}  // namespace

void document_deleter::operator()(PopplerDocument* document) const noexcept {
    g_object_unref(document);
}

outcome<document_ptr> open_document(int descriptor) {
    // The library takes the descriptor it is given and closes it with the document.
    const int own = ::dup(descriptor);
    if (own < 0)
        return failure{"the document cannot be read"};
    GError* error = nullptr;
    PopplerDocument* document = poppler_document_new_from_fd(own, nullptr, &error);
    if (document == nullptr) {
        // The domain is checked as well as the code, because GLib error codes are only unique
        // within their domain.
        const bool locked =
            error != nullptr && error->domain == POPPLER_ERROR && error->code == POPPLER_ERROR_ENCRYPTED;
        std::string reason = locked ? "the document is protected by a password"
                                    : std::string("the document cannot be read: ") +
                                          (error != nullptr ? error->message : "unknown error");
        // Freed only now, since the reason above copies its message.
        if (error != nullptr)
            g_error_free(error);
        return failure{std::move(reason)};
    }
    return document_ptr(document);
}

std::string layout_json(PopplerDocument* document) {
    const int count = std::max(0, poppler_document_get_n_pages(document));
    const auto listed = std::min<std::uint32_t>(static_cast<std::uint32_t>(count), core::helper::pdf_listed_pages);
    nlohmann::json sizes = nlohmann::json::array();
    for (std::uint32_t number = 1; number <= listed; ++number) {
        double width = 0;
        double height = 0;
        // A page that cannot be read keeps the size 0 by 0 instead of being skipped, so that entry
        // N - 1 still belongs to page N.
        if (auto page = page_of(document, number); auto* found = std::get_if<page_ptr>(&page))
            poppler_page_get_size(found->get(), &width, &height);
        sizes.push_back({tenth(width), tenth(height)});
    }
    return nlohmann::json{{"pages", count}, {"sizes", std::move(sizes)}}.dump();
}

outcome<core::Picture> render_page(PopplerDocument* document, std::uint32_t number, std::uint32_t width) {
    auto found = page_of(document, number);
    if (auto* failed = std::get_if<failure>(&found))
        return *failed;
    PopplerPage* page = std::get<page_ptr>(found).get();
    double page_width = 0;
    double page_height = 0;
    poppler_page_get_size(page, &page_width, &page_height);
    // Written as a negated comparison so that NaN is refused too; the scale below divides by both
    // sides.
    if (!(page_width > 0) || !(page_height > 0))
        return failure{"page " + std::to_string(number) + " has no size"};
    const double side = std::min<double>(std::max<std::uint32_t>(width, 1), core::helper::max_picture_side);
    double scale = side / page_width;
    // The pixel count grows with the square of the scale, hence the root. A 600 by 800 page asked
    // for at width 1200 has scale 2 and 1920000 pixels; with a limit of 480000 the scale would be
    // multiplied by 0.5, giving 600 by 800.
    const double pixels = page_width * scale * page_height * scale;
    if (pixels > static_cast<double>(core::helper::pdf_page_pixels))
        scale *= std::sqrt(static_cast<double>(core::helper::pdf_page_pixels) / pixels);
    // The width was capped through side; this caps the height of a long, narrow page, again by
    // shrinking both sides together.
    scale = std::min(scale, core::helper::max_picture_side / page_height);
    // A side that rounds to 0 is raised to 1: a 1000 by 1 page drawn 100 wide would be 0.1 high.
    const int pixel_width = std::max(1, static_cast<int>(std::lround(page_width * scale)));
    const int pixel_height = std::max(1, static_cast<int>(std::lround(page_height * scale)));

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixel_width, pixel_height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return failure{"page " + std::to_string(number) + " is too large to draw"};
    }
    cairo_t* context = cairo_create(surface);
    cairo_set_source_rgb(context, 1, 1, 1);
    cairo_paint(context);
    cairo_scale(context, scale, scale);
    poppler_page_render(page, context);
    // A cairo context keeps its first error and ignores later drawing, so this one check covers
    // everything since cairo_create. It has to be read before the context is destroyed.
    const cairo_status_t drawn = cairo_status(context);
    cairo_destroy(context);
    cairo_surface_flush(surface);
    std::optional<core::Picture> picture;
    if (drawn == CAIRO_STATUS_SUCCESS) {
        // The encoder reads the surface's own memory, so the surface is destroyed only after this
        // call.
        picture = encode_page(
            {cairo_image_surface_get_data(surface), pixel_width, pixel_height, cairo_image_surface_get_stride(surface)},
            mostly_pictures(page, page_width, page_height));
    }
    cairo_surface_destroy(surface);
    if (!picture) {
        return failure{"page " + std::to_string(number) + " cannot be drawn" +
                       (drawn != CAIRO_STATUS_SUCCESS ? std::string(": ") + cairo_status_to_string(drawn) : "")};
    }
    return std::move(*picture);
}

outcome<std::string> page_words_json(PopplerDocument* document, std::uint32_t number) {
    auto found = page_of(document, number);
    if (auto* failed = std::get_if<failure>(&found))
        return *failed;
    PopplerPage* page = std::get<page_ptr>(found).get();
    double page_width = 0;
    double page_height = 0;
    poppler_page_get_size(page, &page_width, &page_height);

    nlohmann::json words = nlohmann::json::array();
    gchar* text = poppler_page_get_text(page);
    PopplerRectangle* boxes = nullptr;
    guint box_count = 0;
    // Without text or boxes the answer is still a success, with the page's size and an empty list
    // of words.
    if (text != nullptr && poppler_page_get_text_layout(page, &boxes, &box_count)) {
        // One box for each character of the text, in order.
        const std::string_view all(text);
        std::string word;
        double left = 0, top = 0, right = 0, bottom = 0;
        // Ends the current word. Clearing it also marks the box as stale, so the next character
        // starts a new one; past max_words the word is dropped in the same way.
        const auto flush = [&] {
            if (!word.empty() && words.size() < max_words) {
                words.push_back({tenth(left), tenth(top), tenth(right - left), tenth(bottom - top), word});
            }
            word.clear();
        };
        std::size_t at = 0;
        for (guint index = 0; index < box_count && at < all.size(); ++index) {
            const char* next = g_utf8_find_next_char(all.data() + at, all.data() + all.size());
            // The index counts characters while at counts bytes: "é" moves them by 1 and 2. GLib
            // returns null when no character follows, so the last one takes all the remaining
            // bytes.
            const std::size_t length =
                next != nullptr ? static_cast<std::size_t>(next - (all.data() + at)) : all.size() - at;
            const std::string_view character = all.substr(at, length);
            at += length;
            const PopplerRectangle& box = boxes[index];
            if (is_space(character)) {
                flush();
                continue;
            }
            if (word.empty()) {
                left = box.x1;
                top = box.y1;
                right = box.x2;
                bottom = box.y2;
            } else {
                // The word's box grows to hold each character's box. Corners (10, 20)-(15, 30) and
                // (15, 18)-(22, 30) join to (10, 18)-(22, 30), sent as x 10, y 18, width 12,
                // height 12.
                left = std::min(left, box.x1);
                top = std::min(top, box.y1);
                right = std::max(right, box.x2);
                bottom = std::max(bottom, box.y2);
            }
            word.append(character);
        }
        // The last word may have no space after it to end it.
        flush();
    }
    g_free(boxes);
    g_free(text);
    // Text that is not UTF-8 after all becomes replacement characters rather than a failure.
    return nlohmann::json{{"width", tenth(page_width)}, {"height", tenth(page_height)}, {"words", std::move(words)}}
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace brevora::pdf
