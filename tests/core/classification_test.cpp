/*
 * Checks how a path is given a preview kind, a media type and a highlighting language. Most tests
 * write small files into a temporary folder, or only name files that do not exist, and compare
 * classify_file and language_for_extension with tables of expected values. The cases fix the order
 * of the rules: a folder is a folder whatever its name, a telling name wins over the content, then
 * signatures, delimited rows and at last a text probe decide. The language is judged from the path
 * alone, so it can be set where the kind is not code, and missing where it is.
 */
#include "core/preview/classification.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.hpp"

namespace brevora::core {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using brevora::test::TempDir;

// The s suffix takes the length from the literal, so the zero bytes inside are kept; built from a
// plain pointer, the string would end at the first of them. The binary contents in the tables
// below need it for the same reason.
const std::string png_bytes = "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0"s;
// The type expected where neither the name nor the content yields a more telling one.
constexpr std::string_view octet_stream = "application/octet-stream";

// What a path should be classified as; an empty language means that there is none.
struct expectation {
    PreviewKind kind;
    std::string_view mime_type;
    std::string_view language;
};

// Changes the letters a to z and leaves other bytes alone, whatever the locale. The tests use it
// to check that extensions match in either case.
std::string to_upper_ascii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// Kinds are compared through their words, so a failure prints a readable name instead of the
// enum's bytes. The three checks do not stop one another, so one run shows every part that is
// wrong.
void expect_classified(const std::string& path, const expectation& expected) {
    const FileClassification got = classify_file(path);
    EXPECT_EQ(file_type_word(got.kind), file_type_word(expected.kind));
    EXPECT_EQ(got.mime_type, expected.mime_type);
    EXPECT_EQ(language_for_extension(path), expected.language);
}

// Kind, media type and language come from separate rules and may seem to disagree: script.ts is
// code although its media type is a video's, and lib.cc has the language cpp although its kind is
// text.
TEST(ClassifyFile, AppliesTheKindRulesToFilesByNameAndContent) {
    // Some contents are sized to the byte. The tar mark begins at offset 257. The disc mark begins
    // at 32,769, one byte into the sector at 16 times 2,048, and losing its last byte makes the
    // file unsupported. "%PDF-" after 1,019 bytes ends exactly at byte 1,024 and counts; after
    // 1,020 bytes it ends one byte too late, and the file is text.
    static const struct {
        std::string name;
        // Readable content does not help a file whose extension has a type of its own: main.dart
        // and Makefile.bak hold plain text and are still unsupported.
        std::string content;
        expectation expected;
    } cases[] = {
        {"README", "Read me first.\n", {PreviewKind::Text, octet_stream, ""}},
        {"Makefile", "all:\n\tcc main.c\n", {PreviewKind::Code, octet_stream, ""}},
        {"DOCKERFILE", "FROM debian:12\n", {PreviewKind::Code, octet_stream, ""}},
        {"Gemfile", "source 'x'\n", {PreviewKind::Code, octet_stream, ""}},
        {"rakefile", "task :default\n", {PreviewKind::Code, octet_stream, ""}},
        {".gitignore", "build/\n", {PreviewKind::Code, octet_stream, ""}},
        {".env", "KEY=value\n", {PreviewKind::Code, octet_stream, ""}},
        {"ma\xE2\x84\xAA"
         "efile",
         "all:\n",
         {PreviewKind::Code, octet_stream, ""}},  // Kelvin sign lowers to k
        {"Makefile.bak", "all:\n", {PreviewKind::Unsupported, "application/x-trash", ""}},
        {"script.ts", "let x: number = 1;\n", {PreviewKind::Code, "video/vnd.dlna.mpeg-tts", "typescript"}},
        {"Main.JAVA", "class Main {}\n", {PreviewKind::Code, octet_stream, "java"}},
        {"main.go", "package main\n", {PreviewKind::Code, octet_stream, "go"}},
        {"config.json", "{}\n", {PreviewKind::Code, "application/json", "json"}},
        {"photo.PNG", png_bytes, {PreviewKind::Image, "image/png", ""}},
        {"photo", png_bytes, {PreviewKind::Image, "image/png", ""}},
        {"photo.txt", png_bytes, {PreviewKind::Text, "text/plain", ""}},  // the extension wins over content
        {"notes.md", "# Notes\n", {PreviewKind::Markdown, "text/markdown", "markdown"}},
        {"notes.markdown", "# Notes\n", {PreviewKind::Markdown, "text/markdown", ""}},
        {"notes.MKD", "# Notes\n", {PreviewKind::Markdown, "text/x-markdown", ""}},
        {"notes.mdx", "# Notes\n", {PreviewKind::Text, octet_stream, "markdown"}},
        {"lib.cc", "int f();\n", {PreviewKind::Text, "text/plain", "cpp"}},
        {"notes.txt", "plain\n", {PreviewKind::Text, "text/plain", ""}},
        {"export.CSV", "a,b\n1,2\n", {PreviewKind::Table, "text/csv", ""}},
        {"export.tsv", "a\tb\n", {PreviewKind::Table, "text/tab-separated-values", ""}},
        {"letter.docx",
         "",
         {PreviewKind::Document, "application/vnd.openxmlformats-officedocument.wordprocessingml.document", ""}},
        {"book.ods", "", {PreviewKind::Document, "application/vnd.oasis.opendocument.spreadsheet", ""}},
        {"letter",
         "PK\x03\x04"s + std::string(26, '\0') + "[Content_Types].xml" + std::string(100, '\0') + "word/document.xml",
         {PreviewKind::Document, "application/vnd.openxmlformats-officedocument.wordprocessingml.document", ""}},
        {"main.dart", "void main() {}\n", {PreviewKind::Unsupported, "application/vnd.dart", ""}},
        {"archive.tar.gz", "\x1F\x8B\x08\0"s, {PreviewKind::Archive, "application/gzip", ""}},
        {"bundle.jar", "PK\x03\x04"s, {PreviewKind::Archive, "application/java-archive", ""}},
        {"sources.tzst", "\x28\xB5\x2F\xFD"s, {PreviewKind::Archive, "application/x-zstd-compressed-tar", ""}},
        // Archives without an extension, by their signatures.
        {"zipped", "PK\x03\x04\x14\0"s, {PreviewKind::Archive, "application/zip", ""}},
        {"tarball", std::string(257, '\0') + "ustar\x0000"s, {PreviewKind::Archive, "application/x-tar", ""}},
        {"packed.lz4", "\x04\x22\x4D\x18"s, {PreviewKind::Archive, "application/x-lz4", ""}},
        {"package", "\xED\xAB\xEE\xDB\x03\0"s, {PreviewKind::Archive, "application/x-rpm", ""}},
        {"initrd", "070701000000"s, {PreviewKind::Archive, "application/x-cpio", ""}},
        {"disc", std::string(32769, '\0') + "CD001\x01"s, {PreviewKind::Archive, "application/x-iso9660-image", ""}},
        {"short-disc", std::string(32769, '\0') + "CD00"s, {PreviewKind::Unsupported, octet_stream, ""}},
        {"layers.psd", "8BPS\0\x01\0\0"s, {PreviewKind::Unsupported, octet_stream, ""}},
        {"renamed.psd", "just text\n", {PreviewKind::Text, octet_stream, ""}},
        {"empty", "", {PreviewKind::Text, octet_stream, ""}},
        {"binary.\xFF", "text\n", {PreviewKind::Text, octet_stream, ""}},  // a non-UTF-8 extension is absent
        {"\xFF.rs", "fn main() {}\n", {PreviewKind::Code, "text/x-rust", "rust"}},
        {"page", "<!DOCTYPE html><p>hi</p>", {PreviewKind::Text, "text/html", ""}},
        {"configure", "#!/bin/sh\nexit 0\n", {PreviewKind::Text, "text/x-shellscript", ""}},
        {"program",
         "\x7F"
         "ELF\x02\x01\x01\0\0\0"s,
         {PreviewKind::Unsupported, "application/x-executable", ""}},
        {"font",
         "\x40\0\0\0\x20\0\0\0\0\0\x01\0"s + std::string(22, '\0') + "LP"s,
         {PreviewKind::Unsupported, octet_stream, ""}},
        {"report.PDF", "%PDF-1.7\n", {PreviewKind::Pdf, "application/pdf", ""}},
        {"report.pdf", "not a document\n", {PreviewKind::Pdf, "application/pdf", ""}},  // the helper says why
        // An extension that says nothing does not hide a PDF; one that says something of its own wins.
        {"scan.bin", "%PDF-1.4\n%\xE2\xE3\n"s, {PreviewKind::Pdf, "application/pdf", ""}},
        {"scan.txt", "%PDF-1.4\n", {PreviewKind::Text, "text/plain", ""}},
        // Readers find the header anywhere in the first 1,024 bytes, and no later.
        {"mail-header", std::string(1019, 'x') + "%PDF-1.4\n", {PreviewKind::Pdf, "application/pdf", ""}},
        {"mail-header-long", std::string(1020, 'x') + "%PDF-1.4\n", {PreviewKind::Text, octet_stream, ""}},
        // Videos, songs and fonts, by extension and by content; an extension that says only "bytes" lets the
        // content name them, and no other kind.
        {"clip.MP4",
         "\0\0\0\x18"
         "ftypisom"s,
         {PreviewKind::Video, "video/mp4", ""}},
        {"clip.bin",
         "\0\0\0\x18"
         "ftypisom"s,
         {PreviewKind::Video, "video/mp4", ""}},
        {"clip",
         "\0\0\0\x18"
         "ftypmp42"s,
         {PreviewKind::Video, "video/mp4", ""}},
        {"movie", "OggS\0\x02"s + std::string(22, '\0') + "\x80theora"s, {PreviewKind::Video, "video/ogg", ""}},
        {"song.mp3", "ID3\x04\0"s, {PreviewKind::Audio, "audio/mpeg", ""}},
        {"song.bin", "fLaC\0\0\0\x22"s, {PreviewKind::Audio, "audio/flac", ""}},
        {"song", "RIFF\0\0\0\0WAVEfmt "s, {PreviewKind::Audio, "audio/wav", ""}},
        {"tune", "MThd\0\0\0\x06"s, {PreviewKind::Audio, "audio/midi", ""}},
        {"face.ttf", "\0\x01\0\0\0\x0F"s, {PreviewKind::Font, "font/ttf", ""}},
        {"faces.otc", "ttcf\0\x02"s, {PreviewKind::Font, "font/collection", ""}},
        {"face.pfb", "\x80\x01\0\0\0\0%!PS-AdobeFont-1.0"s, {PreviewKind::Font, "application/x-font", ""}},
        {"face", "OTTO\0\x0C"s, {PreviewKind::Font, "font/otf", ""}},
        {"glyphs.bdf", "STARTFONT 2.1\n", {PreviewKind::Font, "application/x-font-bdf", ""}},
        {"layers.bin", "8BPS\0\x01\0\0"s, {PreviewKind::Unsupported, octet_stream, ""}},
        {"notes.bin", "just text\n", {PreviewKind::Text, octet_stream, ""}},
    };
    const TempDir dir;
    for (const auto& c : cases) {
        // Some names hold bytes that are not UTF-8, which PrintToString shows as escapes.
        SCOPED_TRACE(testing::PrintToString(c.name));
        expect_classified(dir.write(c.name, c.content), c.expected);
    }
}

// Delimited rows make a table of a file whose name says nothing of its type, and of no other.
TEST(ClassifyFile, TellsATableByItsContentWhereTheNameDoesNotSay) {
    const std::string csv = "id,name,city\n1,Ann,Oslo\n2,Bob,Rome\n3,Cyd,Lima\n";
    // Each row adds 12 bytes to a header of 9, so the loop stops at 1,048,581 bytes, just over the
    // text probe's limit. As text this file would be unsupported; as a table it is still accepted.
    std::string long_csv = "id,value\n";
    while (long_csv.size() <= 1'048'576)
        long_csv += "12345,67890\n";
    // The lines hold one, two and one commas: with no steady number of columns, prose must not
    // turn into a table.
    static const std::string prose =
        "Dear friends, the meeting moved to the hall on the corner\n"
        "of the square, where we met last spring, and it starts at\n"
        "seven. Bring chairs, if you can.\n";
    // Bars are not taken as a delimiter, so a Markdown table in a file without a telling name
    // stays text.
    static const std::string markdown_table = "| id | name |\n|----|------|\n| 1  | Ann  |\n| 2  | Bob  |\n";
    // Three rows are enough for a table and two are not. In prices.unknownext the commas come 0, 1
    // and 1 to a line but the semicolons 1 each, so the semicolon is the delimiter and the comma
    // belongs to the price. In notes-export a quoted field runs over a line break, so its five
    // lines are four rows of two fields.
    const struct {
        std::string name;
        std::string content;
        expectation expected;
    } cases[] = {
        {"export", csv, {PreviewKind::Table, "text/csv", ""}},
        {"data.dat", "a\tb\n1\t2\n3\t4\n", {PreviewKind::Table, "text/tab-separated-values", ""}},
        {"prices.unknownext", "item;price\nTea;2,50\nCake;3,10\n", {PreviewKind::Table, "text/csv", ""}},
        {"notes-export", "id,note\n1,\"two\nlines\"\n2,\"a, b\"\n3,plain\n", {PreviewKind::Table, "text/csv", ""}},
        {"big-export", long_csv, {PreviewKind::Table, "text/csv", ""}},
        {"README", prose, {PreviewKind::Text, octet_stream, ""}},
        {"two-rows", "a,b\n1,2\n", {PreviewKind::Text, octet_stream, ""}},
        {"TABLE", markdown_table, {PreviewKind::Text, octet_stream, ""}},
        {"table.md", markdown_table, {PreviewKind::Markdown, "text/markdown", "markdown"}},
        {"table.mdx", csv, {PreviewKind::Text, octet_stream, "markdown"}},
        {"export.txt", csv, {PreviewKind::Text, "text/plain", ""}},
        {"server.log", csv, {PreviewKind::Text, "text/plain", ""}},
        {"Rows.java", csv, {PreviewKind::Code, octet_stream, "java"}},
        {"Makefile", csv, {PreviewKind::Code, octet_stream, ""}},
    };
    const TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_classified(dir.write(c.name, c.content), c.expected);
    }
}

// The probe decides for files that neither name nor signature settles. It accepts content up to a
// size limit that has no zero byte near its start.
TEST(ClassifyFile, TextProbeAcceptsAtMostTheTextLimitWithoutAnEarlyZeroByte) {
    // 1 MiB, and inclusive: a file of exactly this size is still text, one byte more is not.
    constexpr std::size_t limit = 1'048'576;
    std::string zero_at_8191(limit, 'a');
    // Offset 8191 is the last of the first 8,192 bytes and 8192 the first after them, so this pair
    // pins down how far the probe looks for a zero. Both strings are exactly as long as the limit,
    // so their size cannot be what decides.
    zero_at_8191[8191] = '\0';
    std::string zero_at_8192(limit, 'a');
    zero_at_8192[8192] = '\0';
    // None of these bytes is valid UTF-8, and the file must still count as text: the probe does
    // not check the encoding.
    std::string invalid_utf8(4096, '\xFF');

    const struct {
        std::string label;
        std::string content;
        PreviewKind expected;
    } cases[] = {
        {"exactly the limit", std::string(limit, 'a'), PreviewKind::Text},
        {"one byte over", std::string(limit + 1, 'a'), PreviewKind::Unsupported},
        {"zero at 8191", zero_at_8191, PreviewKind::Unsupported},
        {"first zero at 8192", zero_at_8192, PreviewKind::Text},
        {"zero first", "\0abc"s, PreviewKind::Unsupported},
        {"invalid utf-8", invalid_utf8, PreviewKind::Text},
    };
    const TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // "bin" is a table row for application/octet-stream, so only the probe decides.
        const FileClassification got = classify_file(dir.write("data.bin", c.content));
        // The media type must be the same in every row; the probe changes only the kind.
        EXPECT_EQ(got.mime_type, octet_stream);
        EXPECT_EQ(file_type_word(got.kind), file_type_word(c.expected));
    }
}

// Covers missing files, folders and links that lead nowhere. None has content to read, so a name
// that says nothing leaves the kind unsupported, except for a folder, which is known by what it
// is.
TEST(ClassifyFile, ClassifiesEntriesThatCannotBeReadFromTheirNameAlone) {
    const TempDir dir;
    ASSERT_EQ(::mkdir(dir.join("x.rs").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.join("folder").c_str(), 0755), 0);
    // Without the folder rule coming first, this name would make a Markdown file of it.
    ASSERT_EQ(::mkdir(dir.join("album.md").c_str(), 0755), 0);
    // The target does not exist, so following the link fails as opening a missing file does.
    ASSERT_EQ(::symlink("nowhere", dir.join("broken").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", dir.join("broken.rs").c_str()), 0);

    // The language looks at the name even for a folder, so x.rs gives rust, with or without a
    // slash at the end. "folder/.." leads to the temporary folder itself and has no extension.
    static const struct {
        std::string name;
        expectation expected;
    } cases[] = {
        {"missing.rs", {PreviewKind::Code, "text/x-rust", "rust"}},
        {"missing", {PreviewKind::Unsupported, octet_stream, ""}},
        {"missing.png", {PreviewKind::Image, "image/png", ""}},
        {"x.rs", {PreviewKind::Folder, "inode/directory", "rust"}},
        {"x.rs/", {PreviewKind::Folder, "inode/directory", "rust"}},
        // A folder is listed whatever its name says.
        {"folder", {PreviewKind::Folder, "inode/directory", ""}},
        {"folder/..", {PreviewKind::Folder, "inode/directory", ""}},
        {"album.md", {PreviewKind::Folder, "inode/directory", "markdown"}},
        {"broken", {PreviewKind::Unsupported, octet_stream, ""}},
        {"broken.rs", {PreviewKind::Code, "text/x-rust", "rust"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // join only builds the path and nothing is written, so the names starting with "missing"
        // stay missing.
        expect_classified(dir.join(c.name), c.expected);
    }
}

TEST(ClassifyFile, FollowsSymbolicLinksToTheContent) {
    const TempDir dir;
    dir.write("image.data", png_bytes);
    // A relative target is resolved from the link's own folder, so the link works wherever the
    // temporary folder lies. The link's name has no extension, so the type can only come from the
    // bytes of the file it leads to.
    ASSERT_EQ(::symlink("image.data", dir.join("picture").c_str()), 0);
    expect_classified(dir.join("picture"), {PreviewKind::Image, "image/png", ""});
}

// Opening a FIFO for reading normally waits until someone opens it for writing, and here nobody
// does. A classification must return all the same.
TEST(ClassifyFile, DoesNotWaitForAWriterOfAFifo) {
    const TempDir dir;
    ASSERT_EQ(::mkfifo(dir.join("pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.join("pipe.rs").c_str(), 0600), 0);
    // A classification that blocked would never return; the alarm ends the run instead of hanging it.
    ::alarm(30);
    // With no writer the FIFO reads as empty at once: no signature, and the probe sees empty text.
    expect_classified(dir.join("pipe"), {PreviewKind::Text, octet_stream, ""});
    // The name settles this one, so the kind is code although the FIFO holds nothing.
    expect_classified(dir.join("pipe.rs"), {PreviewKind::Code, "text/x-rust", "rust"});
    ::alarm(0);
}

// With no right to read, a name without an extension leaves nothing to go by, while the extension
// rs still makes its file code.
TEST(ClassifyFile, TreatsAnUnreadableFileAsUnsupportedWhenTheProbeMustDecide) {
    const TempDir dir;
    const std::string secret = dir.write("secret", "plain text\n", 0000);
    const std::string secret_rs = dir.write("secret.rs", "fn main() {}\n", 0000);
    // Root may read a file of mode 0000 regardless, so the classification is made through
    // run_unprivileged. Both results travel back in one string, the callback's single return
    // value.
    const auto seen = brevora::test::run_unprivileged([&] {
        const FileClassification plain = classify_file(secret);
        const FileClassification code = classify_file(secret_rs);
        return std::string(file_type_word(plain.kind)) + " " + plain.mime_type + "|" +
               std::string(file_type_word(code.kind)) + " " + code.mime_type;
    });
    // Stops here on failure, since value() has a result to give only when the run succeeded.
    ASSERT_TRUE(seen.ok()) << seen.message();
    EXPECT_EQ(seen.value(), "unsupported application/octet-stream|code text/x-rust");
}

// This list and the table of languages differ on purpose in what they cover: vim and dhall are
// code without a language, while cc has a language and is not in this list.
TEST(ClassifyFile, MarksEveryCodeExtensionAndCodeFileNameAsCode) {
    static const std::string_view extensions[] = {
        "rs",   "js",    "ts",         "jsx", "tsx",       "py",   "rb",      "go",         "java",     "kt",    "c",
        "h",    "cpp",   "hpp",        "cs",  "swift",     "zig",  "nim",     "lua",        "sh",       "bash",  "zsh",
        "fish", "ps1",   "html",       "htm", "css",       "scss", "sass",    "less",       "json",     "yaml",  "yml",
        "toml", "xml",   "ini",        "cfg", "conf",      "sql",  "graphql", "dockerfile", "makefile", "cmake", "ex",
        "exs",  "erl",   "hs",         "ml",  "fs",        "clj",  "lisp",    "vim",        "elv",      "php",   "r",
        "pl",   "scala", "properties", "env", "gitignore", "nix",  "dhall",
    };
    // Stops the build when an extension is lost or added by an edit without the count being
    // changed with it.
    static_assert(std::size(extensions) == 62);
    // Nothing is created: the name alone makes these code, whatever the missing file would hold.
    for (const std::string_view extension : extensions) {
        // Each extension is tried in lower and in upper case, as in file.rs and FILE.RS.
        for (const std::string& path :
             {"/nonexistent/file." + std::string(extension), "/nonexistent/FILE." + to_upper_ascii(extension)}) {
            SCOPED_TRACE(path);
            EXPECT_EQ(classify_file(path).kind, PreviewKind::Code);
        }
    }
    // These are matched as whole names in any mix of cases. In .GITIGNORE and .Env the dot begins
    // the name, so they have no extension to go by.
    for (const std::string_view name : {"Dockerfile", "MAKEFILE", "GemFile", "RakeFile", ".GITIGNORE", ".Env"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(classify_file("/nonexistent/" + std::string(name)).kind, PreviewKind::Code);
    }
}

// Each extension is looked up in both cases. The paths are only strings; no such file has to
// exist.
TEST(LanguageForExtension, FollowsTheLanguageTable) {
    static const struct {
        std::string_view language;
        std::vector<std::string_view> extensions;
    } table[] = {
        {"bash", {"sh", "bash", "zsh"}},
        {"c", {"c", "h"}},
        {"clojure", {"clj"}},
        {"cpp", {"cpp", "hpp", "cc", "cxx"}},
        {"csharp", {"cs"}},
        {"css", {"css"}},
        {"elixir", {"ex", "exs"}},
        {"erlang", {"erl"}},
        {"fish", {"fish"}},
        {"fsharp", {"fs"}},
        {"go", {"go"}},
        {"graphql", {"graphql", "gql"}},
        {"haskell", {"hs"}},
        {"html", {"html", "htm"}},
        {"ini", {"ini", "cfg", "conf"}},
        {"java", {"java"}},
        {"javascript", {"js"}},
        {"json", {"json"}},
        {"jsx", {"jsx"}},
        {"kotlin", {"kt"}},
        {"less", {"less"}},
        {"lua", {"lua"}},
        {"markdown", {"md", "mdx"}},
        {"nim", {"nim"}},
        {"nix", {"nix"}},
        {"ocaml", {"ml"}},
        {"perl", {"pl"}},
        {"php", {"php"}},
        {"powershell", {"ps1"}},
        {"python", {"py"}},
        {"r", {"r"}},
        {"ruby", {"rb"}},
        {"rust", {"rs"}},
        {"sass", {"sass"}},
        {"scala", {"scala"}},
        {"scss", {"scss"}},
        {"sql", {"sql"}},
        {"swift", {"swift"}},
        {"toml", {"toml"}},
        {"tsx", {"tsx"}},
        {"typescript", {"ts"}},
        {"xml", {"xml"}},
        {"yaml", {"yaml", "yml"}},
        {"zig", {"zig"}},
    };
    for (const auto& row : table) {
        for (const std::string_view extension : row.extensions) {
            SCOPED_TRACE(extension);
            // A path with a folder in front shows that the extension is taken from the last part.
            EXPECT_EQ(language_for_extension("src/file." + std::string(extension)), row.language);
            EXPECT_EQ(language_for_extension("SRC/FILE." + to_upper_ascii(extension)), row.language);
        }
    }
}

// Covers extensions without a language, some of them code all the same, and paths that have no
// usable extension.
TEST(LanguageForExtension, IsEmptyWithoutAKnownExtension) {
    // Only what follows the last dot of the last part counts: archive.rs.gz ends in gz,
    // src.rs/README has none, and the dot that begins .env starts no extension. "name." has an
    // empty one, and the stray byte in the last but one keeps it from passing as r.
    static const std::string_view paths[] = {
        "Dockerfile",   "x.dockerfile", "x.makefile", "x.cmake",       "x.lisp",        "x.vim",          "x.elv",
        "x.properties", ".env",         "x.env",      "x.gitignore",   "x.dhall",       "notes.markdown", "notes.txt",
        "photo.png",    "name.",        "dir.rs/..",  "archive.rs.gz", "src.rs/README", "x.r\xFF",        "",
    };
    for (const std::string_view path : paths) {
        SCOPED_TRACE(testing::PrintToString(std::string(path)));
        EXPECT_EQ(language_for_extension(std::string(path)), "");
    }
    // A slash at the end is ignored, so the last part is still lib.rs.
    EXPECT_EQ(language_for_extension("lib.rs/"), "rust");
}

// The tests above compare kinds through these words, so two kinds that shared a word would pass
// for each other there.
TEST(FileTypeWord, NamesEachKind) {
    EXPECT_EQ(file_type_word(PreviewKind::Markdown), "markdown");
    EXPECT_EQ(file_type_word(PreviewKind::Image), "image");
    EXPECT_EQ(file_type_word(PreviewKind::Code), "code");
    EXPECT_EQ(file_type_word(PreviewKind::Text), "text");
    EXPECT_EQ(file_type_word(PreviewKind::Unsupported), "unsupported");
    EXPECT_EQ(file_type_word(PreviewKind::Pdf), "pdf");
    EXPECT_EQ(file_type_word(PreviewKind::Video), "video");
    EXPECT_EQ(file_type_word(PreviewKind::Audio), "audio");
    EXPECT_EQ(file_type_word(PreviewKind::Font), "font");
}

}  // namespace
}  // namespace brevora::core
