/*
 * Turns a song in a seekable stream into the helper's fields answer. tags_answer has read_song
 * open the stream with the TagLib reader that the MIME type calls for, which yields a song: the
 * open file, the raw bytes of one cover and, for WAV, a choice of tags. The cover is picked while
 * the concrete file type is still at hand, since only the general FileRef is kept afterwards. Text
 * fields and duration are then written first and the redrawn picture last.
 */
#include "helpers/audio/tags.hpp"

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <memory>
#include <utility>

#include "core/helper/protocol.hpp"
#include "helpers/audio/cover.hpp"

namespace brevora::audio {
namespace {

namespace helper = core::helper;

// The picture bytes of the front cover among an ID3v2 tag's pictures, else of its first picture.
std::optional<TagLib::ByteVector> id3_cover(TagLib::ID3v2::Tag* tag) {
    if (tag == nullptr)
        return std::nullopt;
    std::optional<TagLib::ByteVector> first;
    for (TagLib::ID3v2::Frame* frame : tag->frameList("APIC")) {
        // The frame list is typed by the base class, so a frame that is not an attached picture
        // gives null here and is passed over.
        auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (picture == nullptr)
            continue;
        if (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
            return picture->picture();
        // Kept only as a fallback, so the search goes on: for a back cover followed by a front
        // cover, the front one is returned.
        if (!first)
            first = picture->picture();
    }
    return first;
}

// Same choice as id3_cover, for the pictures of FLAC files and of the Vorbis and Opus comments,
// which share this picture type.
std::optional<TagLib::ByteVector> flac_cover(const TagLib::List<TagLib::FLAC::Picture*>& pictures) {
    std::optional<TagLib::ByteVector> first;
    for (const TagLib::FLAC::Picture* picture : pictures) {
        if (picture->type() == TagLib::FLAC::Picture::FrontCover)
            return picture->data();
        if (!first)
            first = picture->data();
    }
    return first;
}

std::optional<TagLib::ByteVector> mp4_cover(TagLib::MP4::Tag* tag) {
    if (tag == nullptr || !tag->contains("covr"))
        return std::nullopt;
    const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
    // front() needs at least one element. No picture type is looked at here, so the first cover is
    // taken.
    if (covers.isEmpty())
        return std::nullopt;
    return covers.front().data();
}

// A song as read: the tag reader's file (which holds the tags and properties; null when none could read it) and its
// cover's bytes.
struct song {
    // Owns the reader's file, so tags below points into it and is valid only as long as this
    // lives.
    TagLib::FileRef file;
    std::optional<TagLib::ByteVector> cover;
    TagLib::Tag* tags = nullptr;  // the file's tags when not the reader's own tag() (a WAV file's INFO list)
};

// Opens the stream as one given format, or returns null if it is not valid as that. Before holds
// the constructor arguments that come between the stream and the final true, which asks for the
// audio properties: the frame factory for MPEG and FLAC, none for the others.
template <class File, class... Before>
std::unique_ptr<File> opened(TagLib::IOStream* stream, Before... before) {
    auto file = std::make_unique<File>(stream, before..., true);
    return file->isValid() ? std::move(file) : nullptr;
}

song read_song(TagLib::IOStream* stream, std::string_view format) {
    if (format == "audio/mpeg") {
        auto file = opened<TagLib::MPEG::File>(stream, TagLib::ID3v2::FrameFactory::instance());
        if (!file)
            return {};
        // Taken before release() empties the pointer; FileRef then owns the file. The other
        // branches keep the same order.
        auto cover = id3_cover(file->ID3v2Tag());
        return {TagLib::FileRef(file.release()), std::move(cover)};
    }
    if (format == "audio/flac" || format == "audio/x-flac") {
        auto file = opened<TagLib::FLAC::File>(stream, TagLib::ID3v2::FrameFactory::instance());
        if (!file)
            return {};
        auto cover = flac_cover(file->pictureList());
        return {TagLib::FileRef(file.release()), std::move(cover)};
    }
    if (format == "audio/mp4" || format == "audio/x-m4a" || format == "video/mp4") {
        auto file = opened<TagLib::MP4::File>(stream);
        if (!file)
            return {};
        auto cover = mp4_cover(file->tag());
        return {TagLib::FileRef(file.release()), std::move(cover)};
    }
    if (format == "audio/wav" || format == "audio/x-wav" || format == "audio/vnd.wave") {
        auto file = opened<TagLib::RIFF::WAV::File>(stream);
        if (!file)
            return {};
        auto cover = id3_cover(file->ID3v2Tag());
        // ID3v2Tag() gives a tag object even if the file has none, so hasID3v2Tag() decides, not a
        // null test.
        TagLib::Tag* tags = file->hasID3v2Tag() ? static_cast<TagLib::Tag*>(file->ID3v2Tag()) : file->InfoTag();
        return {TagLib::FileRef(file.release()), std::move(cover), tags};
    }
    if (format == "audio/aiff" || format == "audio/x-aiff") {
        auto file = opened<TagLib::RIFF::AIFF::File>(stream);
        if (!file)
            return {};
        auto cover = id3_cover(file->tag());
        return {TagLib::FileRef(file.release()), std::move(cover)};
    }
    if (format == "audio/ogg" || format == "audio/opus" || format == "audio/x-vorbis+ogg") {
        if (auto file = opened<TagLib::Ogg::Vorbis::File>(stream)) {
            auto cover = flac_cover(file->tag()->pictureList());
            return {TagLib::FileRef(file.release()), std::move(cover)};
        }
        // The failed attempt has moved the stream's position, so the next reader starts again from
        // the beginning.
        stream->seek(0);
        if (auto file = opened<TagLib::Ogg::Opus::File>(stream)) {
            auto cover = flac_cover(file->tag()->pictureList());
            return {TagLib::FileRef(file.release()), std::move(cover)};
        }
        stream->seek(0);
        if (auto file = opened<TagLib::Ogg::FLAC::File>(stream))
            return {TagLib::FileRef(file.release()), std::nullopt};
        return {};
    }
    // Any other format TagLib can tell from the content; its tags without a cover.
    stream->seek(0);
    return {TagLib::FileRef(stream, true), std::nullopt};
}

void add_text(std::string& answer, std::string_view name, const TagLib::String& value) {
    // Trimmed before the empty test, so a title of three spaces gives no field; true asks for
    // UTF-8.
    const std::string text = value.stripWhiteSpace().to8Bit(true);
    if (!text.empty())
        answer += helper::field_line(name, text);
}

}  // namespace

std::optional<std::string> tags_answer(TagLib::IOStream* stream, std::string_view format) {
    song read = read_song(stream, format);
    if (read.file.isNull())
        return std::nullopt;
    std::string answer = helper::answer_line(helper::fields_type);
    if (const TagLib::Tag* tag = read.tags != nullptr ? read.tags : read.file.tag()) {
        add_text(answer, "title", tag->title());
        add_text(answer, "artist", tag->artist());
        add_text(answer, "album", tag->album());
    }
    if (const TagLib::AudioProperties* properties = read.file.audioProperties()) {
        // A length of 0 means none is known, so the field is left out.
        if (properties->lengthInMilliseconds() > 0)
            answer += helper::field_line("duration", std::to_string(properties->lengthInMilliseconds()));
    }
    std::optional<core::Picture> cover =
        read.cover ? redrawn_cover(std::string_view(read.cover->data(), read.cover->size())) : std::nullopt;
    // A cover that cannot be redrawn is dropped and the text fields still go out. The raw picture
    // bytes end the answer, so any new field has to be added before this.
    if (cover) {
        answer += helper::field_line("picture", cover->mime_type);
        answer += '\n';
        answer += cover->bytes;
    }
    return answer;
}

}  // namespace brevora::audio
