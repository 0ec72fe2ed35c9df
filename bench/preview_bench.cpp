// The cost of turning a file into the JSON the page receives (classify, build, write), beside the cost of just
// reading the same file into a fresh buffer.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "core/opened_file.hpp"
#include "core/preview/classification.hpp"
#include "core/preview/file_preview.hpp"
#include "core/preview/preview_builder.hpp"
#include "core/text/path_text.hpp"

namespace {

// Creates three input files once, then times two routes over each: preview_to_json and read_floor.
// A BM_ function gets its path from files(), whose first call writes the inputs before the timed
// loop starts, so their creation is not measured. Later calls share that one BenchFiles, which
// deletes its directory at normal exit. The random engines have fixed seeds, so successive runs
// measure the same contents.
constexpr std::size_t mib = 1024 * 1024;

class BenchFiles {
public:
    BenchFiles() {
        std::string pattern = (std::filesystem::temp_directory_path() / "brevora-bench-XXXXXX").string();
        // mkdtemp replaces the six trailing X's in place, so it needs a writable buffer, and
        // pattern holds the real directory name only after this call.
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_dir = pattern;

        std::string ascii;
        for (unsigned line = 0; ascii.size() < mib; ++line) {
            ascii += "fn step_" + std::to_string(line) + "(value: u64) -> u64 { value * 31 + \"text\".len() as u64 }\n";
        }
        // The loop stops at or just past 1 MiB; this cuts the excess, possibly inside the last
        // line, which is harmless because every character is one byte.
        ascii.resize(mib);
        ascii_text = write("ascii.txt", ascii);

        // Latin with accents, Cyrillic, Greek, CJK and emoji between ASCII words: about half the bytes are not ASCII.
        static const char* const words[] = {"caf\xC3\xA9",
                                            "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
                                            "\xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xB5",
                                            "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97",
                                            "\xF0\x9F\x98\x80",
                                            "word",
                                            "line",
                                            "\xE2\x80\x94"};
        std::string mixed;
        std::mt19937 random(7);
        // The longest word is 12 bytes and a separator adds one, so the loop ends at most 20 bytes
        // short of 1 MiB. The resize to mib - 4 therefore only pads and cannot split a character,
        // and "end\n" brings the size to exactly 1 MiB.
        while (mixed.size() < mib - 32) {
            mixed += words[random() % std::size(words)];
            mixed += random() % 12 == 0 ? '\n' : ' ';
        }
        // Whole words only, then ASCII up to the size: the file is well-formed.
        mixed.resize(mib - 4, '.');
        mixed += "end\n";
        mixed_text = write("mixed.txt", mixed);

        std::string noise(32 * mib, '\0');
        std::mt19937_64 bytes(11);
        // The size is a multiple of 8, so whole words fill it with no tail left over. Only the
        // name says PNG; the contents are random bytes.
        for (std::size_t at = 0; at + 8 <= noise.size(); at += 8) {
            const std::uint64_t word = bytes();
            std::memcpy(noise.data() + at, &word, 8);
        }
        image = write("photo.png", noise);
    }
    // A copy would share the directory, and whichever object was destroyed first would delete it
    // under the other.
    BenchFiles(const BenchFiles&) = delete;
    BenchFiles& operator=(const BenchFiles&) = delete;
    ~BenchFiles() {
        // The error_code overload reports a failed removal here instead of throwing out of a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    std::string ascii_text;
    std::string mixed_text;
    std::string image;

private:
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = m_dir + "/" + name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        // A short write or a failed close aborts, since a truncated input would skew the timings.
        // fclose counts too: it flushes buffered bytes, so a full disk may show up only there.
        if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
            std::fclose(file) != 0) {
            std::abort();
        }
        return path;
    }

    std::string m_dir;
};

const BenchFiles& files() {
    static const BenchFiles instance;
    return instance;
}

// What the start-up path does for a file, up to the text the page receives: one open, classify, build, write.
void preview_to_json(benchmark::State& state, const std::string& path) {
    // Computed once outside the loop, so the cost of splitting the name is not part of the figure.
    const brevora::core::PathName name = brevora::core::path_name(path);
    for (auto _ : state) {
        brevora::core::OpenedFile file = brevora::core::OpenedFile::open(path);
        const auto classification = brevora::core::classify_file(file, name);
        auto preview = brevora::core::build_preview(file, name, classification.kind, classification.mime_type);
        if (!preview) {
            // SkipWithError only marks the run as failed; the loop has to be left explicitly.
            state.SkipWithError(preview.message().c_str());
            break;
        }
        std::string json = brevora::core::to_json(preview.value());
        benchmark::DoNotOptimize(json.data());
    }
}

// The floor: open, read the whole file into a fresh buffer, close.
void read_floor(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            state.SkipWithError("cannot open the benchmark file");
            break;
        }
        const auto size = static_cast<std::size_t>(info.st_size);
        // Left uninitialised on purpose: zeroing up to 32 MiB first would add work to the floor
        // that reading does not need.
        auto buffer = std::make_unique_for_overwrite<char[]>(size);
        std::size_t filled = 0;
        // read may return fewer bytes than asked for, so each pass continues at filled until the
        // size from fstat is reached or read gives nothing more.
        while (filled < size) {
            const ssize_t got = ::read(fd, buffer.get() + filled, size - filled);
            if (got <= 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.get());
        // Together with DoNotOptimize on the pointer, this makes the compiler treat the buffer's
        // contents as used.
        benchmark::ClobberMemory();
    }
}

void BM_PreviewAsciiText(benchmark::State& state) {
    preview_to_json(state, files().ascii_text);
}
void BM_ReadFloorAsciiText(benchmark::State& state) {
    read_floor(state, files().ascii_text);
}
void BM_PreviewMixedUtf8Text(benchmark::State& state) {
    preview_to_json(state, files().mixed_text);
}
void BM_ReadFloorMixedUtf8Text(benchmark::State& state) {
    read_floor(state, files().mixed_text);
}
void BM_PreviewImage32MiB(benchmark::State& state) {
    preview_to_json(state, files().image);
}
void BM_ReadFloorImage32MiB(benchmark::State& state) {
    read_floor(state, files().image);
}

BENCHMARK(BM_PreviewAsciiText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadFloorAsciiText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreviewMixedUtf8Text)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadFloorMixedUtf8Text)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreviewImage32MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFloorImage32MiB)->Unit(benchmark::kMillisecond);

}  // namespace
