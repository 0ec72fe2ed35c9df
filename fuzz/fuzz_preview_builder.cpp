// Classification and the record builder over a file's name and bytes: the input's first line is the file's name,
// the rest its contents. A name that starts with "!" puts the contents at the text limit instead, after as many
// filler bytes as reach it less the contents' first byte modulo 8, so that the cut of a long text is fuzzed too. The
// file is a memory file, so the run never touches the disk.

#include <nlohmann/json.hpp>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/opened_file.hpp"
#include "core/preview/classification.hpp"
#include "core/preview/file_preview.hpp"
#include "core/preview/image_route.hpp"
#include "core/preview/preview_builder.hpp"
#include "core/text/base64.hpp"
#include "core/text/utf8_decode.hpp"
#include "fuzz_check.hpp"

using namespace brevora;
using brevora::fuzz::check;

namespace {

// One memory file for the whole run, rewritten for each input and opened anew through /proc like any path.
const std::string& file_with(std::string_view bytes) {
    static const int fd = ::memfd_create("fuzz-file", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    check(fd >= 0, "memfd_create");
    check(::ftruncate(fd, 0) == 0 && ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()),
          "writing the memory file");
    return path;
}

}  // namespace

// Kinds whose record a helper program makes from the file: each helper's reader is a target of its own, and none is
// started here. No default: a new kind must be placed on one side or the other.
bool made_by_helper(core::PreviewKind kind) {
    switch (kind) {
    case core::PreviewKind::Pdf:
    case core::PreviewKind::Audio:
    case core::PreviewKind::Font:
    case core::PreviewKind::Archive:
    case core::PreviewKind::Document:
        return true;
    case core::PreviewKind::Markdown:
    case core::PreviewKind::Image:
    case core::PreviewKind::Code:
    case core::PreviewKind::Text:
    case core::PreviewKind::Unsupported:
    case core::PreviewKind::Video:
    case core::PreviewKind::Folder:
    case core::PreviewKind::Table:
        return false;
    }
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string name(fuzz::take_line(input));
    std::string long_text;
    if (name.starts_with('!') && !input.empty()) {
        long_text.assign(core::text_limit_bytes - static_cast<unsigned char>(input[0]) % 8, 'a');
        long_text.append(input.substr(1));
        input = long_text;
    }
    const std::string_view bytes = input;
    const std::string& path = file_with(bytes);
    const core::PathName parts = core::path_name(name);

    core::OpenedFile file = core::OpenedFile::open(path);
    const core::FileClassification classification = core::classify_file(file, parts);
    check(!classification.mime_type.empty(), "a classification always has a MIME type");
    check((classification.kind == core::PreviewKind::Image) == classification.mime_type.starts_with("image/"),
          "exactly the image/ types are images");

    // Pictures that the decoder helper would take are the helper's own target; here only what the viewer reads.
    if (classification.kind == core::PreviewKind::Image &&
        core::route_for_picture(classification.mime_type, bytes.size(),
                                core::picture_dimensions(bytes.substr(0, core::picture_header_bytes))) !=
            core::ImageRoute::Direct) {
        return 0;
    }

    if (made_by_helper(classification.kind))
        return 0;

    const auto preview = core::build_preview(file, parts, classification.kind, classification.mime_type);
    check(preview.ok(), "a readable memory file always gets a record");
    check(preview->file_size == bytes.size(), "file_size is the file's length");
    check(preview->file_type == core::file_type_word(classification.kind), "file_type follows the kind");
    switch (classification.kind) {
    case core::PreviewKind::Image:
        check(preview->content == core::base64_encode(bytes), "an image's content is its Base64 text");
        break;
    case core::PreviewKind::Unsupported:
        check(preview->content.empty(), "an unsupported file has no content");
        break;
    case core::PreviewKind::Markdown:
    case core::PreviewKind::Code:
    case core::PreviewKind::Text:
        check(preview->content == core::decode_utf8_lossy(bytes.substr(0, core::text_limit_bytes)),
              "a text's content is its repaired text up to the limit");
        check(preview->truncated == (bytes.size() > core::text_limit_bytes), "only a text above the limit is cut");
        break;
    default:
        break;
    }

    // The answer the page gets, written straight from the file, is the record's JSON, and that is valid JSON that
    // gives the record back.
    const std::string json = core::to_json(preview.value());
    core::OpenedFile again = core::OpenedFile::open(path);
    const auto answer = core::build_preview_json(again, parts, classification.kind, classification.mime_type);
    check(answer.ok() && answer.value() == json, "the direct answer is the record's JSON");
    const auto parsed = nlohmann::json::parse(json, nullptr, false);
    check(parsed.is_object() && parsed.size() == 7, "the record is one JSON object of seven keys");
    check(parsed["content"] == preview->content && parsed["file_name"] == preview->file_name &&
              parsed["mime_type"] == preview->mime_type && parsed["file_size"] == preview->file_size,
          "the JSON gives the record back");
    return 0;
}
