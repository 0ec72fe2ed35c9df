#include "core/preview/image_decoder.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

#include "core/file_reader.hpp"
#include "core/text/utf8_decode.hpp"

namespace brevora::core {
namespace {

struct route_row {
    std::string_view mime_type;
    ImageRoute route;
    // A still picture above direct_image_limit_bytes goes to the helper; formats that may animate never do.
    bool still = false;
};

// Types not listed here take the Raster route: the helper's image library knows far more formats than this table.
constexpr std::array route_table = {
    route_row{"image/png", ImageRoute::Direct, true},
    route_row{"image/apng", ImageRoute::Direct},
    route_row{"image/jpeg", ImageRoute::Direct, true},
    route_row{"image/pjpeg", ImageRoute::Direct, true},
    route_row{"image/gif", ImageRoute::Direct},
    route_row{"image/webp", ImageRoute::Direct},
    route_row{"image/bmp", ImageRoute::Direct, true},
    route_row{"image/x-ms-bmp", ImageRoute::Direct, true},
    route_row{"image/x-icon", ImageRoute::Direct, true},
    route_row{"image/vnd.microsoft.icon", ImageRoute::Direct, true},
    route_row{"image/avif", ImageRoute::Direct},
    route_row{"image/svg+xml", ImageRoute::Svg},
    route_row{"image/x-adobe-dng", ImageRoute::CameraRaw},
    route_row{"image/x-canon-cr2", ImageRoute::CameraRaw},
    route_row{"image/x-canon-cr3", ImageRoute::CameraRaw},
    route_row{"image/x-canon-crw", ImageRoute::CameraRaw},
    route_row{"image/x-epson-erf", ImageRoute::CameraRaw},
    route_row{"image/x-fuji-raf", ImageRoute::CameraRaw},
    route_row{"image/x-hasselblad-3fr", ImageRoute::CameraRaw},
    route_row{"image/x-kodak-dcr", ImageRoute::CameraRaw},
    route_row{"image/x-kodak-k25", ImageRoute::CameraRaw},
    route_row{"image/x-kodak-kdc", ImageRoute::CameraRaw},
    route_row{"image/x-leica-rwl", ImageRoute::CameraRaw},
    route_row{"image/x-minolta-mrw", ImageRoute::CameraRaw},
    route_row{"image/x-nikon-nef", ImageRoute::CameraRaw},
    route_row{"image/x-nikon-nrw", ImageRoute::CameraRaw},
    route_row{"image/x-olympus-orf", ImageRoute::CameraRaw},
    route_row{"image/x-panasonic-raw", ImageRoute::CameraRaw},
    route_row{"image/x-panasonic-rw2", ImageRoute::CameraRaw},
    route_row{"image/x-pentax-pef", ImageRoute::CameraRaw},
    route_row{"image/x-samsung-srw", ImageRoute::CameraRaw},
    route_row{"image/x-sigma-x3f", ImageRoute::CameraRaw},
    route_row{"image/x-sony-arw", ImageRoute::CameraRaw},
    route_row{"image/x-sony-sr2", ImageRoute::CameraRaw},
    route_row{"image/x-sony-srf", ImageRoute::CameraRaw},
    route_row{"image/x-dcraw", ImageRoute::CameraRaw},
};

// Where the helper lies relative to the folder of the program that runs it: beside a program installed with it in
// the helper's own folder (the viewer), else in that folder as the install lays it out from the programs' folder
// (bin/). Both come from the build's install folders (src/core/CMakeLists.txt).
constexpr std::string_view decoder_beside_program = BREVORA_DECODER_NAME;
constexpr std::string_view decoder_from_program_folder = BREVORA_DECODER_FROM_BINDIR;
// The build tree puts its programs at other depths (src/inspect/, tests/e2e/); a program that runs from inside
// it takes the build's own helper.
constexpr std::string_view build_tree = BREVORA_BUILD_TREE "/";
constexpr std::string_view decoder_in_build_tree = BREVORA_DECODER_IN_BUILD_TREE;

// Bytes of the helper's standard error that are kept for its reason.
constexpr std::size_t reason_limit_bytes = 4096;
// The helper's reason is shown on the page; it is cut to this many bytes.
constexpr std::size_t reason_shown_bytes = 300;

std::string_view mode_of(ImageRoute route) noexcept {
    switch (route) {
    case ImageRoute::Svg:
        return "svg";
    case ImageRoute::CameraRaw:
        return "camera-raw";
    case ImageRoute::Raster:
    case ImageRoute::Direct:
        break;
    }
    return "raster";
}

// Closes a descriptor when it goes out of scope.
struct descriptor {
    int fd = -1;
    descriptor() = default;
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    ~descriptor() { reset(); }
    void reset() noexcept {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

struct pipe_pair {
    descriptor read_end;
    descriptor write_end;
};

result<bool> open_pipe(pipe_pair& pair) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return error{os_error_text(errno)};
    pair.read_end.fd = ends[0];
    pair.write_end.fd = ends[1];
    return true;
}

// The child between fork and exec: only async-signal-safe calls, since the viewer may have other threads.
[[noreturn]] void become_decoder(const char* program, char* const* argv, char* const* envp, int null_fd, int out_fd,
                                 int err_fd, const DecoderLimits& limits) {
    if (::dup2(null_fd, STDIN_FILENO) < 0 || ::dup2(out_fd, STDOUT_FILENO) < 0 || ::dup2(err_fd, STDERR_FILENO) < 0) {
        ::_exit(126);
    }
    ::close_range(3, ~0U, 0);
    const rlimit address_space{limits.address_space_bytes, limits.address_space_bytes};
    const rlimit cpu{limits.cpu_seconds, limits.cpu_seconds + 1};
    const rlimit nothing{0, 0};
    const rlimit descriptors{32, 32};
    if (::setrlimit(RLIMIT_AS, &address_space) != 0 || ::setrlimit(RLIMIT_CPU, &cpu) != 0 ||
        ::setrlimit(RLIMIT_FSIZE, &nothing) != 0 || ::setrlimit(RLIMIT_CORE, &nothing) != 0 ||
        ::setrlimit(RLIMIT_NOFILE, &descriptors) != 0) {
        ::_exit(126);
    }
    // The helper never outlives the thread that waits for it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::execve(program, argv, envp);
    ::_exit(127);
}

// Reads both pipes until the child closes them, the deadline passes or the output grows too large.
enum class collect_end { Closed, TimedOut, TooLarge, Failed };

// on_output sees out after each read that added to it, and may move the deadline.
collect_end collect(int out_fd, int err_fd, std::string& out, std::string& err, std::uint64_t out_limit,
                    const std::chrono::steady_clock::time_point& deadline,
                    const std::function<void(std::string&)>& on_output) {
    std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
    std::vector<char> block(std::size_t{256} * 1024);
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return collect_end::TimedOut;
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()) + 1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return collect_end::Failed;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t got = ::read(fds[i].fd, block.data(), block.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                fds[i].fd = -1;
                continue;
            }
            std::string& sink = i == 0 ? out : err;
            if (i == 1 && sink.size() >= reason_limit_bytes)
                continue;
            sink.append(block.data(), static_cast<std::size_t>(got));
            if (i == 0 && sink.size() > out_limit)
                return collect_end::TooLarge;
            if (i == 0)
                on_output(sink);
        }
    }
    return collect_end::Closed;
}

// Waits until child has ended (without reaping it) or the deadline has passed; true when it has ended.
bool wait_until(pid_t child, std::chrono::steady_clock::time_point deadline) {
    descriptor process;
    process.fd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    // Without process descriptors (kernels before 5.3) the caller waits without a deadline.
    if (process.fd < 0)
        return true;
    pollfd ended{process.fd, POLLIN, 0};
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        const int ready = ::poll(&ended, 1, static_cast<int>(left.count()) + 1);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// The last line the helper wrote to its standard error, as UTF-8 text of bounded length.
std::string last_line(std::string_view err) {
    while (!err.empty() && (err.back() == '\n' || err.back() == '\r' || err.back() == ' '))
        err.remove_suffix(1);
    if (const auto start = err.rfind('\n'); start != std::string_view::npos)
        err.remove_prefix(start + 1);
    if (err.size() > reason_shown_bytes)
        err = err.substr(0, reason_shown_bytes);
    return decode_utf8_lossy(err);
}

std::string seconds_text(std::chrono::milliseconds time) {
    const auto whole = time.count() / 1000;
    const auto tenths = time.count() % 1000 / 100;
    return std::to_string(whole) + (tenths != 0 ? "." + std::to_string(tenths) : "") + " seconds";
}

// What the helper's end means to the user.
std::string ending_reason(int status, const std::string& err, const DecoderLimits& limits) {
    if (WIFSIGNALED(status)) {
        const int signal_number = WTERMSIG(status);
        if (signal_number == SIGXCPU) {
            return "the decoder used more than " + std::to_string(limits.cpu_seconds) + " seconds of processor time";
        }
        const char* description = ::sigdescr_np(signal_number);
        return "the decoder crashed (signal " + std::to_string(signal_number) + ", " +
               (description != nullptr ? description : "unknown") + ")";
    }
    const int code = WEXITSTATUS(status);
    if (code == 127)
        return "the decoder could not be started";
    if (code == 126)
        return "the decoder could not be confined";
    std::string reason = last_line(err);
    if (reason.empty())
        return "the decoder failed (exit status " + std::to_string(code) + ")";
    return reason;
}

}  // namespace

ImageRoute image_route(std::string_view mime_type, std::uint64_t file_size) noexcept {
    for (const route_row& row : route_table) {
        if (row.mime_type != mime_type)
            continue;
        if (row.still && file_size > direct_image_limit_bytes)
            return ImageRoute::Raster;
        return row.route;
    }
    return ImageRoute::Raster;
}

std::optional<PictureSize> picture_dimensions(std::string_view head) noexcept {
    const auto byte = [&](std::size_t at) -> std::uint32_t { return static_cast<unsigned char>(head[at]); };
    const auto big16 = [&](std::size_t at) { return byte(at) << 8 | byte(at + 1); };
    const auto big32 = [&](std::size_t at) { return big16(at) << 16 | big16(at + 2); };
    if (head.size() >= 24 && head.starts_with("\x89PNG\r\n\x1a\n") && head.substr(12, 4) == "IHDR") {
        return PictureSize{big32(16), big32(20)};
    }
    if (head.size() < 4 || !head.starts_with("\xFF\xD8"))
        return std::nullopt;
    // Segments up to the frame header: SOF0 to SOF15, except DHT (C4), JPG (C8) and DAC (CC).
    for (std::size_t at = 2; at + 9 <= head.size() && byte(at) == 0xFF;) {
        const std::uint32_t marker = byte(at + 1);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            return PictureSize{big16(at + 7), big16(at + 5)};
        }
        at += 2 + big16(at + 2);
    }
    return std::nullopt;
}

std::optional<PictureSize> file_picture_size(const std::string& path) {
    const auto head = read_prefix(path, picture_header_bytes);
    return head ? picture_dimensions(head.value()) : std::nullopt;
}

ImageRoute route_for_picture(std::string_view mime_type, std::uint64_t file_size,
                             std::optional<PictureSize> size) noexcept {
    if ((mime_type != "image/png" && mime_type != "image/jpeg") || !size)
        return image_route(mime_type, file_size);
    if (size->width > max_picture_side || size->height > max_picture_side)
        return ImageRoute::Raster;
    // A picture within the side limit goes to the web view as it is, however large its file: the helper would
    // only decode it and encode it again at full size (a large photo often into a larger JPEG), a second of work
    // that spares the web view nothing.
    return ImageRoute::Direct;
}

ImageRoute route_for_file(const std::string& path, std::string_view mime_type, std::uint64_t file_size) {
    const bool declares_size = mime_type == "image/png" || mime_type == "image/jpeg";
    return route_for_picture(mime_type, file_size, declares_size ? file_picture_size(path) : std::nullopt);
}

std::string installed_decoder_path() {
    std::array<char, 4096> self{};
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= self.size())
        return {};
    const std::string_view program(self.data(), static_cast<std::size_t>(length));
    const std::string_view folder = program.substr(0, program.rfind('/') + 1);
    std::string beside;
    beside.reserve(folder.size() + decoder_beside_program.size());
    beside.append(folder).append(decoder_beside_program);
    if (::access(beside.c_str(), X_OK) == 0)
        return beside;
    if (program.starts_with(build_tree))
        return std::string(decoder_in_build_tree);
    std::string installed;
    installed.reserve(folder.size() + decoder_from_program_folder.size());
    installed.append(folder).append(decoder_from_program_folder);
    return installed;
}

namespace {

// Runs the helper program at decoder in mode on the file at path: run_decoder's contract, for any of the helpers.
result<DecodedImage> run_helper(const std::string& decoder, std::string_view helper_mode, const std::string& path,
                                const DecoderLimits& limits, const FirstScreenSink& first_screen = {}) {
    if (decoder.empty() || ::access(decoder.c_str(), X_OK) != 0) {
        return error{"the image decoder is not installed (" + decoder + ": " +
                     os_error_text(decoder.empty() ? ENOENT : errno) + ")"};
    }
    // Only regular files go to the helper: a FIFO or a device would hold it until its time runs out.
    auto metadata = stat_following_links(path);
    if (!metadata)
        return error{metadata.message()};
    if (!S_ISREG(metadata->st_mode))
        return error{"not a regular file"};

    pipe_pair out_pipe;
    pipe_pair err_pipe;
    if (auto opened = open_pipe(out_pipe); !opened)
        return error{"cannot start the decoder: " + opened.message()};
    if (auto opened = open_pipe(err_pipe); !opened)
        return error{"cannot start the decoder: " + opened.message()};
    descriptor null_input;
    null_input.fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_input.fd < 0)
        return error{"cannot start the decoder: " + os_error_text(errno)};

    // Everything the child needs is made before the fork: it may not allocate.
    std::string mode(helper_mode);
    std::string file = path;
    std::string program = decoder;
    std::string first_screen_flag = "first-screen";
    std::array<char*, 5> argv{program.data(), mode.data(), file.data(),
                              first_screen ? first_screen_flag.data() : nullptr, nullptr};
    // A fixed environment: English messages, few threads and memory arenas inside the address-space limit.
    std::array<std::string, 5> environment{"LC_ALL=C", "VIPS_CONCURRENCY=2", "OMP_NUM_THREADS=2", "MALLOC_ARENA_MAX=2",
                                           "VIPS_WARNING=0"};
    std::array<char*, environment.size() + 1> envp{};
    for (std::size_t i = 0; i < environment.size(); ++i)
        envp[i] = environment[i].data();

    const auto started = std::chrono::steady_clock::now();
    auto deadline = started + limits.wall_time;
    // vfork: the child shares this process's memory until it runs the helper, instead of a copy of the page tables of a
    // web view's hundreds of megabytes; until then it only makes system calls (become_decoder).
    const pid_t child = ::vfork();
    if (child < 0)
        return error{"cannot start the decoder: " + os_error_text(errno)};
    if (child == 0) {
        become_decoder(decoder.c_str(), argv.data(), envp.data(), null_input.fd, out_pipe.write_end.fd,
                       err_pipe.write_end.fd, limits);
    }
    out_pipe.write_end.reset();
    err_pipe.write_end.reset();
    null_input.reset();

    std::string out;
    std::string err;
    // The first screen goes on as soon as it is whole, and leaves the output as the picture alone.
    bool first_screen_pending = static_cast<bool>(first_screen);
    const auto pass_first_screen = [&](std::string& output) {
        if (!first_screen_pending)
            return;
        FirstScreenPart part = first_screen_part(output);
        if (part.state == FirstScreenState::Arriving)
            return;
        first_screen_pending = false;
        if (part.state == FirstScreenState::Whole) {
            output.erase(0, part.length);
            first_screen(std::move(part.picture));
            // The page shows the picture now: ending the helper at the first limit would put an error in its
            // place while the rest is on its way. It gets the time limit again for the rest; the processor-time
            // limit still ends one that spins.
            deadline = std::chrono::steady_clock::now() + limits.wall_time;
        }
    };
    const collect_end end =
        collect(out_pipe.read_end.fd, err_pipe.read_end.fd, out, err, limits.output_bytes, deadline, pass_first_screen);
    // A helper that closed its output may still be running: it gets what is left of its time, then it is killed.
    const bool ended = end == collect_end::Closed && wait_until(child, deadline);
    if (!ended)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const std::string too_long =
        "the decoder took longer than " +
        seconds_text(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - started));
    if (end == collect_end::Closed && !ended)
        return error{too_long};

    switch (end) {
    case collect_end::TimedOut:
        return error{too_long};
    case collect_end::TooLarge:
        return error{"the decoded image is larger than " + std::to_string(limits.output_bytes >> 20) + " MiB"};
    case collect_end::Failed:
        return error{"cannot read the decoder's answer: " + os_error_text(errno)};
    case collect_end::Closed:
        break;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return error{ending_reason(status, err, limits)};

    const auto header_end = out.find('\n');
    const std::string_view mime_type = std::string_view(out).substr(0, header_end);
    if (header_end == std::string::npos ||
        (mime_type != "image/jpeg" && mime_type != "image/png" && mime_type != "image/svg+xml")) {
        return error{"the decoder's answer is malformed"};
    }
    DecodedImage decoded{std::string(mime_type), {}};
    out.erase(0, header_end + 1);
    decoded.bytes = std::move(out);
    return decoded;
}

}  // namespace

result<DecodedImage> run_decoder(const std::string& decoder, ImageRoute route, const std::string& path,
                                 const DecoderLimits& limits, const FirstScreenSink& first_screen) {
    const bool may_have_first_screen = route == ImageRoute::Raster || route == ImageRoute::CameraRaw;
    return run_helper(decoder, mode_of(route), path, limits, may_have_first_screen ? first_screen : FirstScreenSink());
}

FirstScreenPart first_screen_part(std::string_view out) {
    constexpr std::string_view tag = "first-screen ";
    // Longer than any header a first screen has: "first-screen image/jpeg" and a length of up to 20 digits.
    constexpr std::size_t header_limit = 64;
    const FirstScreenPart absent{FirstScreenState::Absent, {}, 0};
    if (out.size() < tag.size())
        return tag.starts_with(out) ? FirstScreenPart{} : absent;
    if (!out.starts_with(tag))
        return absent;
    const auto line_end = out.find('\n');
    if (line_end == std::string_view::npos)
        return out.size() > header_limit ? absent : FirstScreenPart{};
    const std::string_view header = out.substr(tag.size(), line_end - tag.size());
    const auto space = header.find(' ');
    const std::string_view mime_type = header.substr(0, space);
    if (space == std::string_view::npos || (mime_type != "image/jpeg" && mime_type != "image/png"))
        return absent;
    const std::string_view digits = header.substr(space + 1);
    std::size_t length = 0;
    if (digits.empty() || digits.size() > 12)
        return absent;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9')
            return absent;
        length = length * 10 + static_cast<std::size_t>(digit - '0');
    }
    const std::size_t picture_start = line_end + 1;
    if (out.size() - picture_start < length)
        return FirstScreenPart{};
    return FirstScreenPart{FirstScreenState::Whole,
                           DecodedImage{std::string(mime_type), std::string(out.substr(picture_start, length))},
                           picture_start + length};
}

std::string installed_first_screen_path() {
    std::string decoder = installed_decoder_path();
    if (decoder.empty())
        return decoder;
    decoder.resize(decoder.rfind('/') + 1);
    return decoder.append(first_screen_helper_name);
}

result<DecodedImage> run_first_screen(const std::string& helper, const std::string& path, const DecoderLimits& limits) {
    result<DecodedImage> picture = run_helper(helper, "first-screen", path, limits);
    if (picture && picture->mime_type != "image/jpeg")
        return error{"the decoder's answer is malformed"};
    return picture;
}

}  // namespace brevora::core
