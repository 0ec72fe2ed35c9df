#pragma once
// What brevora-pdf makes of a document: its layout, a page as a picture, a page's words. Each function works on the
// helper's input (core/helper/protocol.hpp) and returns what to send, or a short English reason (no path in it: the
// viewer names the file). The document's scripts, links and actions are never run or followed: only pages are drawn
// and text is read.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "core/picture.hpp"

using PopplerDocument = struct _PopplerDocument;

namespace brevora::pdf {

struct failure {
    std::string reason;
};

template <class T>
using outcome = std::variant<T, failure>;

struct document_deleter {
    void operator()(PopplerDocument* document) const noexcept;
};
using document_ptr = std::unique_ptr<PopplerDocument, document_deleter>;

// Opens the document on descriptor (a duplicate is taken; the descriptor stays the caller's). Fails with "the
// document is protected by a password" for an encrypted one, else with the library's reason.
[[nodiscard]] outcome<document_ptr> open_document(int descriptor);

// The document's layout as JSON: {"pages": count, "sizes": [[width, height], …]} in points, as each page is shown
// (turned as the document says), for at most core::helper::pdf_listed_pages pages.
[[nodiscard]] std::string layout_json(PopplerDocument* document);

// Page page (from 1) drawn width pixels wide on white, as PNG; narrower when the page would hold more than
// core::helper::pdf_page_pixels. Fails for a page the document lacks and when the library cannot draw it.
[[nodiscard]] outcome<core::Picture> render_page(PopplerDocument* document, std::uint32_t page, std::uint32_t width);

// Page page's words as JSON: {"width": w, "height": h, "words": [[x, y, width, height, text], …]}, boxes in points
// from the page's top left, in reading order, at most a bounded number of them.
[[nodiscard]] outcome<std::string> page_words_json(PopplerDocument* document, std::uint32_t page);

}  // namespace brevora::pdf
