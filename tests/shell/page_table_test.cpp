// The stored page table against the page files it was generated from, and the lookup rules the URI scheme uses.

#include "shell/page_table.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "page_folders.hpp"
#include "stored_page.hpp"

namespace {

using brevora::shell::PageFile;

// The order is kept, and it matters to the search below, which takes the first folder that holds a
// file.
std::vector<std::filesystem::path> page_folders() {
    return {std::begin(page_folders_of_the_build), std::end(page_folders_of_the_build)};
}

// Binary mode keeps line endings as they are on disk, which a byte for byte comparison needs. A
// file that can't be opened gives an empty string and no error, so callers check that it exists
// first.
std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(StoredPage, EveryEntryDecompressesToExactlyItsPageFile) {
    auto table = brevora::shell::stored_page();
    ASSERT_FALSE(table.empty());
    for (const auto& entry : table) {
        SCOPED_TRACE(std::string(entry.path));
        // Must come before the substr(1) calls below, which would throw on an empty path and cut a
        // real character from one without the slash.
        ASSERT_TRUE(entry.path.starts_with("/"));
        std::filesystem::path source;
        for (const auto& folder : page_folders()) {
            // The leading slash has to go: joining a folder with an absolute path such as
            // /index.html discards the folder and would look in the root of the file system.
            if (std::filesystem::exists(folder / entry.path.substr(1))) {
                source = folder / entry.path.substr(1);
                break;
            }
        }
        // Still empty when no folder had the file.
        ASSERT_FALSE(source.empty()) << "no page file for this key";
        auto plain = brevora::shell::decompress(entry);
        ASSERT_TRUE(plain.ok()) << plain.message();
        EXPECT_EQ(plain.value(), read_bytes(source));
    }
}

// Compares in both directions, so a file added to the page must be added to this list as well, and
// one removed must leave it.
TEST(StoredPage, HoldsExactlyThePageDocumentItsStylesScriptsAndDesktopEntry) {
    std::set<std::string> keys;
    for (const auto& entry : brevora::shell::stored_page()) {
        keys.emplace(entry.path);
    }
    const std::set<std::string> expected{"/index.html",
                                         "/css/styles.css",
                                         "/js/startup.js",
                                         "/js/page.js",
                                         "/js/worker.js",
                                         "/js/worker-prism.js",
                                         "/js/vendor/prism-tomorrow.css",
                                         "/brevora.desktop"};
    EXPECT_EQ(keys, expected);
}

TEST(StoredPage, LooksPathsUpExactly) {
    auto table = brevora::shell::stored_page();
    ASSERT_NE(brevora::shell::find_page_file(table, "/index.html"), nullptr);
    // Near misses of a key that does exist: no default document for "/" or an empty path, no
    // folding of case, and no tidying of missing, doubled or trailing slashes.
    for (const char* missing : {"", "/", "index.html", "/INDEX.HTML", "/index.html/", "//index.html", "/nope.js"}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(brevora::shell::find_page_file(table, missing), nullptr);
    }
}

TEST(StoredPage, ADamagedEntryIsAnErrorNotGarbage) {
    const std::string plain = "body { color: #fff; }";
    std::vector<std::uint8_t> compressed(BrotliEncoderMaxCompressedSize(plain.size()));
    // Goes in as the room available and comes out as the number of bytes written.
    std::size_t compressed_size = compressed.size();
    ASSERT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, plain.size(),
                                      reinterpret_cast<const std::uint8_t*>(plain.data()), &compressed_size,
                                      compressed.data()));
    // Drops the unused tail of the buffer, so that the entry holds just the compressed stream.
    compressed.resize(compressed_size);

    PageFile intact{"/css/a.css", compressed, plain.size()};
    // The undamaged entry has to pass first; otherwise the failures below could come from the
    // setup and not from the damage.
    auto good = brevora::shell::decompress(intact);
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(good.value(), plain);

    auto truncated = compressed;
    truncated.resize(truncated.size() / 2);
    auto flipped = compressed;
    // XOR with a value other than zero is certain to change the byte.
    flipped[flipped.size() / 2] ^= 0x5a;
    const struct {
        const char* what;
        // The last member is the size after decompression. The text has 21 bytes, so the two wrong
        // sizes are 20 and 22, each with intact data.
        PageFile file;
    } cases[] = {
        {"truncated data", {"/css/a.css", truncated, plain.size()}},
        {"a flipped byte", {"/css/a.css", flipped, plain.size()}},
        {"a size too small", {"/css/a.css", compressed, plain.size() - 1}},
        {"a size too large", {"/css/a.css", compressed, plain.size() + 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto damaged = brevora::shell::decompress(c.file);
        // A flipped byte can still decode to the right length; then it must at least not equal the original.
        if (damaged.ok()) {
            EXPECT_NE(damaged.value(), plain);
        } else {
            // The message names the entry's path and is the same for each kind of damage.
            EXPECT_EQ(damaged.message(), "stored page file /css/a.css is damaged");
        }
    }
}

// Only what follows the last dot of the last path segment counts: archive.tar.gz is judged by gz,
// and the dot in /js.d/readme belongs to a folder. Unknown or absent extensions give
// application/octet-stream. A name that is nothing but an extension, /.css, still counts as css,
// unlike in std::filesystem::path::extension, which returns nothing for it.
TEST(ContentType, FollowsTheExtensionWithoutRegardToCase) {
    const struct {
        const char* path;
        const char* type;
    } cases[] = {
        {"/index.html", "text/html"},
        {"/css/styles.css", "text/css"},
        {"/js/app.js", "text/javascript"},
        {"/js/vendor/prism-tomorrow.css", "text/css"},
        {"/js/vendor/marked.min.js", "text/javascript"},
        {"/INDEX.HTML", "text/html"},
        {"/brevora.desktop", "application/x-desktop"},
        {"/img/logo.svg", "image/svg+xml"},
        {"/img/photo.JPeG", "image/jpeg"},
        {"/js.d/readme", "application/octet-stream"},
        {"/archive.tar.gz", "application/octet-stream"},
        {"/.css", "text/css"},
        {"", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(brevora::shell::content_type_for(c.path), c.type);
    }
}

}  // namespace
