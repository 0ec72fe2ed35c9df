// Listing and sorting a large directory of images through the dispatcher, against the floor of merely reading
// the directory's names. The image files are a few bytes each, so load_image_by_index measures listing and
// sorting rather than reading and encoding.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/preview/commands.hpp"
#include "core/preview/startup.hpp"

namespace {

// Fills one temporary directory with generated files, then times a plain readdir pass and two
// dispatcher commands over it. large_directory() builds the directory on its first call, ahead of
// the timed loop, and every benchmark here reuses it. The commands go through run_command, which
// prepares the state once from the first image's path and sends each reply to a CountingResponder.
// Any failed setup step or rejected command aborts the process, so no figure comes from a failed
// command.
constexpr int entry_count = 10'000;

// A directory of entry_count small files, half of them images with mixed-case names and extensions.
class LargeDirectory {
public:
    LargeDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "brevora-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_path = pattern;
        static constexpr std::array<const char*, 8> images = {"png", "PNG",  "Jpg",  "jpeg",
                                                              "GIF", "webp", "Tiff", "svg"};
        static constexpr std::array<const char*, 4> others = {"txt", "JSON", "heic", "md"};
        static constexpr std::array<const char*, 4> stems = {"IMG_", "photo_", "Photo_", "\u00C9t\u00E9_"};
        // Even i gives an image and odd i another type, while i / 2 picks stem and extension so
        // that both kinds run through their whole lists. For example, i = 0 gives IMG_0.png, i = 1
        // gives IMG_7919.txt and i = 2 gives photo_5838.PNG.
        for (int i = 0; i < entry_count; ++i) {
            const bool image = i % 2 == 0;
            // 7919 shares no factor with 10,000, so the numbers are a scrambled permutation of 0
            // to 9999: no two names collide, and creation order is not sorted order. Changing
            // entry_count must keep that, and keep i * 7919 within int.
            const std::string name = std::string(stems[static_cast<std::size_t>(i / 2) % stems.size()]) +
                                     std::to_string((i * 7919) % entry_count) + "." +
                                     (image ? images[static_cast<std::size_t>(i / 2) % images.size()]
                                            : others[static_cast<std::size_t>(i / 2) % others.size()]);
            write_small_file(join(name));
            if (i == 0)
                m_first_image = join(name);
        }
    }
    LargeDirectory(const LargeDirectory&) = delete;
    LargeDirectory& operator=(const LargeDirectory&) = delete;
    ~LargeDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    [[nodiscard]] const std::string& path() const { return m_path; }
    [[nodiscard]] const std::string& first_image() const { return m_first_image; }

private:
    [[nodiscard]] std::string join(const std::string& name) const { return m_path + "/" + name; }

    static void write_small_file(const std::string& path) {
        // Every file gets these 8 bytes whatever its extension; the - 1 below drops the string's
        // terminating zero.
        static constexpr char png_signature[] = "\x89PNG\r\n\x1a\n";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, png_signature, sizeof png_signature - 1) < 0 || ::close(fd) != 0)
            std::abort();
    }

    std::string m_path;
    std::string m_first_image;
};

const LargeDirectory& large_directory() {
    static const LargeDirectory directory;
    return directory;
}

// Adds up reply sizes across all iterations, which gives run_command a result that depends on
// every reply.
class CountingResponder : public brevora::core::Responder {
public:
    void resolve(const std::string& json_value) override { bytes += json_value.size(); }
    void reject(std::string message) override {
        std::fprintf(stderr, "rejected: %s\n", message.c_str());
        std::abort();
    }
    std::size_t bytes = 0;
};

void BM_ReadDirectoryNames(benchmark::State& state) {
    const std::string& directory = large_directory().path();
    for (auto _ : state) {
        // Built anew in each pass, so allocation and growth are timed; the names include "." and
        // "..".
        std::vector<std::string> names;
        DIR* stream = ::opendir(directory.c_str());
        while (const dirent* entry = ::readdir(stream))
            names.emplace_back(entry->d_name);
        ::closedir(stream);
        benchmark::DoNotOptimize(names.data());
    }
}
BENCHMARK(BM_ReadDirectoryNames)->Unit(benchmark::kMicrosecond);

void run_command(benchmark::State& state, const char* name, const char* args) {
    // The pointer stays valid throughout because the string belongs to the static directory
    // object.
    const char* const argv[] = {large_directory().first_image().c_str()};
    // Prepared outside the loop, so start-up is not timed and all iterations work on the same
    // state.
    const auto states = brevora::core::prepare_startup(argv);
    CountingResponder responder;
    for (auto _ : state) {
        if (!brevora::core::dispatch_command(*states, name, args, responder))
            std::abort();
    }
    benchmark::DoNotOptimize(responder.bytes);
}

void BM_GetSiblingImages(benchmark::State& state) {
    run_command(state, "get_sibling_images", "{}");
}
BENCHMARK(BM_GetSiblingImages)->Unit(benchmark::kMicrosecond);

void BM_LoadImageByIndex(benchmark::State& state) {
    // Half of the 10,000 files have image extensions, so 2500 lies in the middle of those 5,000.
    run_command(state, "load_image_by_index", R"({"index":2500})");
}
BENCHMARK(BM_LoadImageByIndex)->Unit(benchmark::kMicrosecond);

}  // namespace
