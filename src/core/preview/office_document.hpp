#pragma once
// Office documents (text, sheets, slides) read by the confined helper brevora-document: the content of their
// records, the other sheets of a workbook, and the pictures stored inside them.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/helper/process.hpp"
#include "core/picture.hpp"
#include "core/result.hpp"

namespace brevora::core {

// The MIME types of the office documents that kind Document covers.
[[nodiscard]] bool is_office_document_mime_type(std::string_view mime_type) noexcept;

// What the helper makes of the document on input (a regular file) of type mime_type: a line of JSON that says what
// follows ({"form":"text"|"slides"|"sheet",...}), then Markdown or a sheet's cells (table/table_text.hpp); for a
// workbook, its sheet numbered sheet (from 0). Fails with the helper's reason, or with what ended it. May take
// seconds: never call it on the page's thread.
[[nodiscard]] result<std::string> read_office_document(const helper::Input& input, std::string_view mime_type,
                                                       std::size_t sheet = 0);

// The same for the document at path, classified anew: the answer of the command load_sheet. Fails for a path that
// is no office document, with "Cannot read document: …" for one the helper cannot read.
[[nodiscard]] result<std::string> read_office_sheet(const std::string& path, std::size_t sheet);

// The picture stored in the document at path as the part named part, for the page: PNG, JPEG, GIF, WebP or BMP as
// its first bytes say (the helper checks them and this checks its answer). Fails with a short reason.
[[nodiscard]] result<Picture> office_document_picture(const std::string& path, std::string_view part);

}  // namespace brevora::core
