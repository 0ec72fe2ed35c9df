/*
 * Builds the preview content for video, audio and font files, and obtains font pictures from a
 * helper program. fill_media_content picks the route by kind: a video needs only its file URL,
 * while audio and fonts are passed as an open descriptor to a helper run under limits, and the
 * name and value rows it answers are copied into a JSON object with fixed keys. Font pictures take
 * two steps: font_picture_request turns an address into a mode and ordered arguments, then
 * font_picture_for_page opens the file by path, checks its kind and runs the helper with them.
 * Nothing is kept between calls, so each picture request classifies its file anew.
 */
#include "core/preview/media_preview.hpp"

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <utility>

#include "core/file_reader.hpp"
#include "core/helper/process.hpp"
#include "core/own_programs.hpp"
#include "core/text/path_text.hpp"
#include "core/text/utf8_decode.hpp"

namespace brevora::core {
namespace {

using namespace std::string_view_literals;
using json = nlohmann::ordered_json;

// A song's tags take milliseconds; a font's faces, even a large collection's, a few tens of them.
helper::Limits tag_limits() {
    helper::Limits limits;
    // Wall time is limited as well as processor time, because a helper that waits without
    // computing uses up no processor seconds.
    limits.wall_time = std::chrono::milliseconds(3000);
    limits.cpu_seconds = 3;
    limits.address_space_bytes = 1ULL << 30;
    limits.output_bytes = 16ULL * 1024 * 1024;
    return limits;
}

result<helper::Fields> run_for_fields(std::string_view program, helper::Mode mode, const OpenedFile& file,
                                      std::string_view mime_type) {
    const helper::Call call{own_program_path(program),
                            mode,
                            std::string(mime_type),
                            false,
                            {file.fd(), file.path()},
                            tag_limits(),
                            {},
                            program == helper::audio_program ? "audio reader" : "font reader"};
    result<std::string> out = helper::run_helper(call);
    if (!out)
        return error{std::move(out).take_message()};
    std::optional<helper::Fields> fields = helper::fields_answer(out.value());
    if (!fields)
        return error{"the helper's answer is not one of fields"};
    // The explicit move is needed because *fields is not itself a local variable name, so a plain
    // return would copy all rows and any picture.
    return std::move(*fields);
}

// Text from a helper as the page gets it: valid UTF-8, whatever the file held.
std::string shown(const std::string& value) {
    // Needed before text goes into JSON: dump() throws on a string that is not valid UTF-8, and
    // tags can hold arbitrary bytes.
    return decode_utf8_lossy_owned(std::string(value));
}

// Never reports failure: when the file is not open or the helper gives no fields, the result is
// still the URL with empty tags and duration 0, so a song without readable tags keeps its source.
// The defaults also fix which keys are present.
std::string audio_content(OpenedFile& file, std::string_view mime_type,
                          const std::function<std::string(Picture)>& keep_picture) {
    json content = {{"source", file_url(file.path())},
                    {"title", ""},
                    {"artist", ""},
                    {"album", ""},
                    {"duration", 0},
                    {"cover", ""}};
    result<helper::Fields> fields =
        file.is_open() ? run_for_fields(helper::audio_program, helper::Mode::AudioTags, file, mime_type)
                       : result<helper::Fields>(error{"not open"});
    if (!fields)
        return content.dump();
    for (const auto& [name, value] : fields->rows) {
        if (name == "title" || name == "artist" || name == "album") {
            content[name] = shown(value);
        } else if (name == "duration") {
            // The helper's whole milliseconds become seconds for the page: "215500" gives 215.5. A
            // value that does not parse, or overflows long, leaves the default 0.
            long milliseconds = 0;
            if (std::from_chars(value.data(), value.data() + value.size(), milliseconds).ec == std::errc())
                content["duration"] = static_cast<double>(milliseconds) / 1000.0;
        }
    }
    // keep_picture takes ownership of the picture and returns the text stored as the cover. An
    // empty function is allowed and leaves the cover empty.
    if (fields->picture && keep_picture)
        content["cover"] = keep_picture(std::move(*fields->picture));
    return content.dump();
}

// Unlike audio_content, this fails when the file is closed, the helper fails or no face was
// listed. Rows are read in order: each "face" row starts a new entry, and the rows after it fill
// that entry until the next one.
result<std::string> font_content(OpenedFile& file, std::string_view mime_type) {
    if (!file.is_open())
        return error{"the file is not open"};
    result<helper::Fields> fields = run_for_fields(helper::font_program, helper::Mode::FontFaces, file, mime_type);
    if (!fields)
        return error{std::move(fields).take_message()};
    json content = {{"faces", 0}, {"list", json::array()}};
    // Points into the list's last element. A push_back may move the elements, so it is set again
    // after every push and must not be kept across one.
    json* face = nullptr;
    for (const auto& [name, value] : fields->rows) {
        long number = 0;
        // Tried on every row, though only number rows use it. Where a number was expected and none
        // parses, 0 is stored and the face stays listed.
        const bool numeric = std::from_chars(value.data(), value.data() + value.size(), number).ec == std::errc();
        if (name == "faces") {
            content["faces"] = numeric ? number : 0;
        } else if (name == "face") {
            content["list"].push_back({{"face", numeric ? number : 0},
                                       {"family", ""},
                                       {"style", ""},
                                       {"version", ""},
                                       {"licence", ""},
                                       {"copyright", ""},
                                       {"format", ""},
                                       {"glyphs", 0},
                                       {"scripts", ""}});
            face = &content["list"].back();
        } else if (face != nullptr && name == "glyphs") {
            (*face)["glyphs"] = numeric ? number : 0;
        } else if (face != nullptr && face->contains(name) && name != "face") {
            (*face)[name] = shown(value);
        }
    }
    // The list decides, not the "faces" count: a count of 3 with no face row is still a failure.
    if (content["list"].empty())
        return error{"the file holds no face that can be read"};
    return content.dump();
}

}  // namespace

std::string file_url(const std::string& path) {
    std::string absolute = path;
    if (!path.starts_with('/')) {
        std::string folder(4096, '\0');
        if (::getcwd(folder.data(), folder.size()) != nullptr) {
            // getcwd ends the folder with a zero byte inside the larger buffer; without the cut,
            // the unused zero bytes would end up in the URL as "%00".
            folder.resize(std::strlen(folder.c_str()));
            // The root folder already ends in a slash, so "/" and "a.mp3" give "/a.mp3" and not
            // "//a.mp3".
            absolute = folder + (folder.ends_with('/') ? "" : "/") + path;
        }
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : absolute) {
        // char may be signed: without the cast, a byte above 0x7F could give a negative index into
        // hex.
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~' ||
                          byte == '/';
        if (kept) {
            url += c;
        } else {
            // Works byte by byte, so names that are not UTF-8 survive too: a space becomes "%20",
            // byte 0xC3 becomes "%C3", and a literal "%" becomes "%25".
            url += '%';
            url += hex[byte >> 4];
            url += hex[byte & 0xF];
        }
    }
    return url;
}

// preview.mime_type must be set before the call, since the audio and font helpers are given it.
// Kinds other than these three leave preview unchanged.
void fill_media_content(FilePreview& preview, OpenedFile& file, PreviewKind kind,
                        const std::function<std::string(Picture)>& keep_picture) {
    switch (kind) {
    case PreviewKind::Video:
        preview.content = json{{"source", file_url(file.path())}}.dump();
        return;
    case PreviewKind::Audio:
        preview.content = audio_content(file, preview.mime_type, keep_picture);
        return;
    case PreviewKind::Font: {
        result<std::string> content = font_content(file, preview.mime_type);
        if (content) {
            preview.content = std::move(content).value();
        } else {
            // On failure the content is a plain message instead of JSON, so the type word has to
            // change with it.
            preview.file_type = file_type_word(PreviewKind::Unsupported);
            preview.content = "Error: Cannot read font: " + content.message();
        }
        return;
    }
    default:
        return;
    }
}

namespace {

// Nine digits at most keeps every accepted value at or below 999999999, which fits a signed 32-bit
// integer. Signs, spaces and empty text are refused.
bool is_decimal(std::string_view text) {
    return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The values of names, in that order, from a query "a=1&b=2" that holds each exactly once and nothing else.
std::optional<std::vector<std::string>> query_values(std::string_view query, std::span<const std::string_view> names) {
    // One slot per name, so pairs may come in any order while the result follows names: for face,
    // width, scale, "scale=2&face=0&width=300" gives "0", "300", "2".
    std::vector<std::optional<std::string>> values(names.size());
    std::size_t given = 0;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos)
            return std::nullopt;
        const std::string_view name = pair.substr(0, equals);
        const std::string_view value = pair.substr(equals + 1);
        const auto at = std::ranges::find(names, name);
        if (at == names.end() || !is_decimal(value))
            return std::nullopt;
        auto& slot = values[static_cast<std::size_t>(at - names.begin())];
        // Refusing a repeated name makes given count distinct names. When it equals names.size(),
        // every slot is filled, which the dereference in the last loop relies on.
        if (slot)
            return std::nullopt;
        slot = std::string(value);
        ++given;
    }
    if (given != names.size())
        return std::nullopt;
    std::vector<std::string> ordered;
    for (auto& value : values)
        ordered.push_back(std::move(*value));
    return ordered;
}

}  // namespace

result<FontPictureRequest> font_picture_request(std::string_view address_rest) {
    static constexpr std::array sample_names = {"face"sv, "width"sv, "scale"sv};
    // The order here is the order of the helper's arguments, which carry no names.
    // "glyphs?face=0&first=256&width=300&scale=2" yields "0", "256", "300", "2".
    static constexpr std::array glyph_names = {"face"sv, "first"sv, "width"sv, "scale"sv};
    const auto question = address_rest.find('?');
    if (question == std::string_view::npos)
        return error{"not a font picture address"};
    const std::string_view what = address_rest.substr(0, question);
    const std::string_view query = address_rest.substr(question + 1);
    std::optional<std::vector<std::string>> values;
    FontPictureRequest request;
    if (what == "sample") {
        request.mode = helper::Mode::FontSample;
        values = query_values(query, sample_names);
    } else if (what == "glyphs") {
        request.mode = helper::Mode::FontGlyphs;
        values = query_values(query, glyph_names);
    } else {
        return error{"not a font picture address"};
    }
    if (!values)
        return error{"a font picture address with wrong parameters"};
    request.arguments = std::move(*values);
    return request;
}

// Waits for the helper, which is allowed up to four seconds. The kind is checked first, so no
// helper is started for a file that is not classified as a font.
result<Picture> font_picture_for_page(const std::string& path, const FontPictureRequest& request) {
    OpenedFile file = OpenedFile::open(path);
    const FileClassification classification = classify_file(file, path_name(path));
    if (classification.kind != PreviewKind::Font)
        return error{"'" + path + "' is not a font"};
    if (!file.is_open())
        return error{"Cannot read '" + path + "'"};
    helper::Limits limits;
    limits.wall_time = std::chrono::milliseconds(4000);
    limits.cpu_seconds = 4;
    limits.address_space_bytes = 1ULL << 30;
    // Four times the output allowed for tags and faces, as the answer here is a picture and not
    // rows of text.
    limits.output_bytes = 64ULL * 1024 * 1024;
    const helper::Call call{own_program_path(helper::font_program),
                            request.mode,
                            classification.mime_type,
                            false,
                            {file.fd(), path},
                            limits,
                            request.arguments,
                            "font reader"};
    result<std::string> out = helper::run_helper(call);
    if (!out)
        return error{"Cannot draw font '" + path + "': " + out.message()};
    std::optional<Picture> picture = helper::picture_answer(request.mode, std::move(out).value());
    if (!picture)
        return error{"Cannot draw font '" + path + "': the helper sent no picture"};
    return std::move(*picture);
}

}  // namespace brevora::core
