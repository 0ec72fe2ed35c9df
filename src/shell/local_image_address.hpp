#pragma once
// The addresses under which the page asks for an image that a Markdown file shows from the disk. Nothing here
// touches GTK or WebKit.

#include <optional>
#include <string>
#include <string_view>

namespace brevora::shell {

// The host of our scheme that serves such images, beside the stored page's own host. The page asks for
// local_image_prefix followed by the image's source exactly as the document wrote it, percent-encoded as one path
// segment (encodeURIComponent).
inline constexpr std::string_view local_image_prefix = "brevora://local-image/";
// The address of the previewed image's first screen: a smaller picture shown until the web view has decoded the
// whole one. The page may add a query, which is ignored.
inline constexpr std::string_view first_screen_address = "brevora://first-screen/";

// The host that serves the pictures stored inside the previewed office document: this prefix, then the part's name
// percent-encoded as one path segment (encodeURIComponent).
inline constexpr std::string_view document_picture_prefix = "brevora://document-picture/";

// The part name that a document-picture address carries, or nullopt for any other address or an empty name.
[[nodiscard]] std::optional<std::string> document_picture_part(std::string_view uri);

// The image source that uri carries, or nullopt when uri is not a local-image address (another host, or a source
// that is empty).
[[nodiscard]] std::optional<std::string> local_image_reference(std::string_view uri);

}  // namespace brevora::shell
