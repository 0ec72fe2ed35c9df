#pragma once
// Images that a Markdown file shows from the disk: which reference names which file, and which files may be handed
// to the page at all. The page can only ever see the bytes of an image file the user could open anyway; a text,
// key or any other file stays unreadable through this route, however the reference is written.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/picture.hpp"
#include "core/result.hpp"

namespace brevora::core {

class OpenedFile;

// Largest image file that a Markdown file can show from the disk. Smaller than the image preview's own limit: a
// document may show many images at once, and each is held in memory twice on its way to the page.
inline constexpr std::uint64_t local_image_limit_bytes = 16ull * 1024 * 1024;

// The file that an image reference of a Markdown document names. reference is the image's source as the document
// wrote it (percent-encoded, as a URL): a relative path ("docs/shot.png", "./a.svg", "../logo.png"), an absolute
// path, or a file: URL with no host or the host "localhost"; a query and a fragment are dropped, percent escapes
// are decoded to bytes (so names that are not UTF-8 can be written). Relative references are taken from the
// directory of document_path, the previewed file's path as passed on the command line. Fails, with a short reason,
// for a reference with any other scheme or host, an empty path, or a path holding a zero byte.
[[nodiscard]] result<std::string> local_image_path(std::string_view document_path, std::string_view reference);

// The folder whose tree a document's local images must come from: the directory of document_path, taken from
// working_folder when it is relative (and from the process's working folder when that is empty too), as an absolute
// path without "." or ".." components.
[[nodiscard]] std::string document_folder(std::string_view document_path, std::string_view working_folder);

// The name, relative to folder (an absolute path without "." or ".."), of the file at path (as local_image_path
// gives it, relative paths taken from working_folder), with "." and ".." resolved by their text. Fails for a file
// outside folder's tree: the images a document shows are the ones beside it and below, as in a project's README.
[[nodiscard]] result<std::string> name_below(std::string_view folder, std::string_view path,
                                             std::string_view working_folder);

// text with each "%XX" (two hex digits) turned into the byte XX; any other "%" stays as it is, as URL parsers
// leave it.
[[nodiscard]] std::string decode_percent_escapes(std::string_view text);

// Reads the image file at path for the page, under the type classify_file gives it (so the web view does not have
// to guess). Only a regular file (after symbolic links) of at most local_image_limit_bytes that classify_file calls
// an image and whose first bytes agree (a known image signature, or SVG markup for an SVG) is read; anything else
// fails with a short reason naming path. Never blocks on FIFOs or devices.
[[nodiscard]] result<Picture> read_local_image(const std::string& path);
// read_local_image of a file already opened, named path in the reasons.
[[nodiscard]] result<Picture> read_local_image(OpenedFile& file, const std::string& path);

// read_local_image, then, for an image the web view cannot draw itself (or an SVG, which must pass the helper's
// check first), the picture the confined decoder helper makes of it, under the type it sends. Fails with the
// helper's reason when nothing can decode it. May take seconds: never call it on the page's thread.
[[nodiscard]] result<Picture> local_image_for_page(const std::string& path);
// local_image_for_page of a file already opened, named path in the reasons; a decoder helper that runs for it is
// ended once cancelled is set.
[[nodiscard]] result<Picture> local_image_for_page(OpenedFile& file, const std::string& path,
                                                   const std::atomic<bool>* cancelled = nullptr);

// The first screen of the previewed image at path: for a JPEG that the web view draws itself (classify_file's type
// and image_route Direct), the smaller picture of run_first_screen, which the page shows until the web view has
// decoded the whole one. Fails with a short reason naming path for any other file, and when the picture is too
// small for a smaller one to pay. Takes tens of milliseconds: never call it on the page's thread.
[[nodiscard]] result<Picture> first_screen_for_page(const std::string& path);

}  // namespace brevora::core
