#pragma once
// PDF documents, read by the confined PDF helper (brevora-pdf, core/helper/protocol.hpp): the layout that the
// record carries, the pages the page shows as pictures, and the words it lays over them so that text can be
// selected. Every call runs the helper once and may take seconds: never call one on the page's thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "core/helper/protocol.hpp"
#include "core/opened_file.hpp"
#include "core/picture.hpp"
#include "core/result.hpp"

namespace brevora::core {

// What one run of the PDF helper may use: a page is drawn in tens of milliseconds, so a run that takes seconds is a
// hostile document, ended long before a user gives up on the window. A page at its largest and a scan's picture
// take tens of MB; a bitmap of gigapixels (a JBIG2 bomb took 529 MB) fails to be made instead.
inline constexpr helper::Limits pdf_limits{std::chrono::milliseconds(3000), 6, 1024ULL * 1024 * 1024,
                                           64ULL * 1024 * 1024, 320ULL * 1024 * 1024};

// How long start-up waits for the first page before it lets the page lay out the document without it: a first page
// draws in a tenth of a second, and one that takes longer is drawn again later, in its place among the others.
inline constexpr std::chrono::milliseconds pdf_first_page_wait{1000};

// Width in pixels at which start-up draws the first page: the width at which the page shows pages in the 800-pixel
// window, less their margins (12 pixels on each side) and the scroll bar (6), so that a page is drawn pixel for pixel.
inline constexpr std::uint32_t pdf_first_page_width = 770;

// Receives the document's first page, drawn pdf_first_page_width pixels wide, ahead of its layout.
using PdfFirstPageSink = std::function<void(Picture)>;

// The layout of the document open in file (a regular file): {"pages": N, "sizes": [[w, h], …]} as the helper
// writes it. With a first_page sink the first page is drawn as well and given to it; a first page that the helper
// cannot draw within pdf_first_page_wait (or at all) leaves the layout to a second run without it. Fails with the
// helper's reason ("the document is protected by a password", "the document cannot be read: …", a limit that ended
// it).
[[nodiscard]] result<std::string> read_pdf_layout(OpenedFile& file, const PdfFirstPageSink& first_page = {});

// Page page (from 1) of the PDF file at path drawn width pixels wide, as PNG or JPEG. Fails with a short reason for a
// file that is not a PDF (classify_file), and wherever the helper fails.
[[nodiscard]] result<Picture> pdf_page_picture(const std::string& path, std::uint32_t page, std::uint32_t width);

// The words of page page of the PDF file at path, as the helper's JSON ({"width", "height", "words"}); fails as
// pdf_page_picture does.
[[nodiscard]] result<std::string> pdf_page_words(const std::string& path, std::uint32_t page);

}  // namespace brevora::core
