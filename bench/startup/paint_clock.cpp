// paint_clock: an external clock for "process start -> window mapped -> first content -> content final on screen"
// under an X server without a compositor (Xvfb). It starts the program, polls the server for the first new viewable
// top-level window, then reads that window's pixels every few milliseconds. A frame shows content when enough
// pixels of the window's middle (text or an image, away from a peer's menus and status bar) stand out from that
// area's most common colour, whether the page is dark or light. Quiet time is counted only once content has shown:
// the clock stops when the pixels have not changed for --quiet-ms after that, and the last change is "content
// final". A window that shows no content before --timeout-ms is a failed run, not a figure. Every distinct frame is
// measured for light pixels, and with --frames written out as a PPM image, so a light flash before the dark page
// paints shows up.
//
// usage: paint_clock [--frames DIR] [--quiet-ms N] [--timeout-ms N] -- PROGRAM [ARGUMENT ...]
// prints one JSON object: mapped_ms, first_content_ms, final_ms, frames, max_light_fraction, light_frames (frames
// with more than a quarter of their pixels light), first_light_ms (or null), and program: the file name of the
// program that the started process ran when its window was mapped (a process that replaced itself with another
// program names that one); exits with status 3 when no frame showed content.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string frames_dir;
    int quiet_ms = 1500;
    int timeout_ms = 20000;
    std::vector<char*> command;
};

// Windows come and go while we look (GTK maps and drops helper windows): an error about one is no reason to stop.
int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

double elapsed_ms(Clock::time_point since, Clock::time_point now) {
    return std::chrono::duration<double, std::milli>(now - since).count();
}

std::set<Window> top_level_windows(Display* display) {
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::set<Window> windows;
    if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count) != 0) {
        windows.insert(children, children + count);
        XFree(children);
    }
    return windows;
}

struct FrameStats {
    std::uint64_t hash = 0;
    double light_fraction = 0;
    bool content = false;
};

// A pixel stands out from the background when its luma differs by more than this (of 255); a frame shows content
// when at least this share of the pixels of its middle stand out (a few words of text do).
constexpr unsigned content_luma_step = 48;
constexpr double content_fraction = 0.002;

unsigned long pixel_at(XImage* image, int x, int y) {
    // Xvfb's 24-bit depth keeps 32 bits a pixel; read them directly, which is far faster than XGetPixel.
    if (image->bits_per_pixel == 32) {
        std::uint32_t pixel;
        std::memcpy(&pixel, image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line + x * 4, 4);
        return pixel;
    }
    return XGetPixel(image, x, y);
}

unsigned luma(unsigned long pixel) {
    unsigned r = static_cast<unsigned>((pixel >> 16) & 0xff);
    unsigned g = static_cast<unsigned>((pixel >> 8) & 0xff);
    unsigned b = static_cast<unsigned>(pixel & 0xff);
    return (299 * r + 587 * g + 114 * b) / 1000;
}

// The middle of the window: without the top 15 % (a peer's menu and tool bars) and the bottom 15 % (its status
// bar), and 5 % at each side.
bool in_middle(const XImage* image, int x, int y) {
    return y >= image->height * 15 / 100 && y < image->height * 85 / 100 && x >= image->width / 20 &&
           x < image->width - image->width / 20;
}

// FNV-1a over the pixels, the share of pixels whose luma is above 60 %, and whether the middle shows content.
FrameStats measure(XImage* image) {
    FrameStats stats{1469598103934665603ull, 0, false};
    std::size_t light = 0;
    std::size_t pixels = 0;
    std::unordered_map<unsigned long, std::size_t> middle_colours;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            unsigned long pixel = pixel_at(image, x, y) & 0xffffff;
            stats.hash = (stats.hash ^ pixel) * 1099511628211ull;
            if (luma(pixel) > 153) {
                ++light;
            }
            if (in_middle(image, x, y)) {
                ++middle_colours[pixel];
            }
            ++pixels;
        }
    }
    stats.light_fraction = pixels == 0 ? 0 : static_cast<double>(light) / static_cast<double>(pixels);
    unsigned long background = 0;
    std::size_t most = 0;
    std::size_t middle = 0;
    for (const auto& [colour, count] : middle_colours) {
        middle += count;
        if (count > most) {
            most = count;
            background = colour;
        }
    }
    std::size_t standing_out = 0;
    unsigned background_luma = luma(background);
    for (const auto& [colour, count] : middle_colours) {
        unsigned l = luma(colour);
        if ((l > background_luma ? l - background_luma : background_luma - l) > content_luma_step) {
            standing_out += count;
        }
    }
    stats.content = middle > 0 && static_cast<double>(standing_out) >= content_fraction * static_cast<double>(middle);
    return stats;
}

void write_ppm(const std::string& path, XImage* image) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return;
    }
    std::fprintf(out, "P6\n%d %d\n255\n", image->width, image->height);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            unsigned long pixel = pixel_at(image, x, y);
            unsigned char rgb[3] = {static_cast<unsigned char>((pixel >> 16) & 0xff),
                                    static_cast<unsigned char>((pixel >> 8) & 0xff),
                                    static_cast<unsigned char>(pixel & 0xff)};
            std::fwrite(rgb, 1, 3, out);
        }
    }
    std::fclose(out);
}

// The file name of the program that process pid runs now, or "" when it cannot be read.
std::string program_of(pid_t pid) {
    char target[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
    if (length <= 0) {
        return {};
    }
    std::string path(target, static_cast<std::size_t>(length));
    return path.substr(path.rfind('/') + 1);
}

bool parse(int argc, char** argv, Options& options) {
    int i = 1;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc) {
            return false;
        }
        if (arg == "--frames") {
            options.frames_dir = argv[++i];
        } else if (arg == "--quiet-ms") {
            options.quiet_ms = std::atoi(argv[++i]);
        } else if (arg == "--timeout-ms") {
            options.timeout_ms = std::atoi(argv[++i]);
        } else {
            return false;
        }
    }
    for (; i < argc; ++i) {
        options.command.push_back(argv[i]);
    }
    options.command.push_back(nullptr);
    return options.command.size() > 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: paint_clock [--frames DIR] [--quiet-ms N] [--timeout-ms N] -- PROGRAM [ARG ...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "paint_clock: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(ignore_x_error);
    auto before = top_level_windows(display);

    auto start = Clock::now();
    pid_t child = fork();
    if (child == 0) {
        // The program and the helper processes it starts must not hold our output open after we have ended.
        int null_device = open("/dev/null", O_WRONLY);
        dup2(null_device, STDOUT_FILENO);
        dup2(null_device, STDERR_FILENO);
        execvp(options.command[0], options.command.data());
        _exit(127);
    }

    Window window = 0;
    Clock::time_point mapped{};
    std::string program;
    while (window == 0) {
        auto now = Clock::now();
        if (elapsed_ms(start, now) > options.timeout_ms || waitpid(child, nullptr, WNOHANG) == child) {
            std::fprintf(stderr, "paint_clock: no window was mapped\n");
            kill(child, SIGKILL);
            return 1;
        }
        for (Window candidate : top_level_windows(display)) {
            XWindowAttributes attributes;
            if (before.contains(candidate) || XGetWindowAttributes(display, candidate, &attributes) == 0) {
                continue;
            }
            if (attributes.map_state == IsViewable && attributes.width >= 100 && attributes.height >= 100) {
                window = candidate;
                mapped = now;
                program = program_of(child);
                break;
            }
        }
        if (window == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        std::fprintf(stderr, "paint_clock: the window went away\n");
        kill(child, SIGKILL);
        return 1;
    }
    std::uint64_t last_hash = 0;
    auto last_change = mapped;
    int frames = 0;
    int light_frames = 0;
    double max_light = 0;
    double first_light_ms = -1;
    double first_content_ms = -1;
    // Quiet time counts only after content has shown: a page that stays dark while it works is not final.
    while ((first_content_ms < 0 || elapsed_ms(last_change, Clock::now()) < options.quiet_ms) &&
           elapsed_ms(start, Clock::now()) < options.timeout_ms) {
        auto now = Clock::now();
        XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (image == nullptr) {
            break;
        }
        auto stats = measure(image);
        if (frames == 0 || stats.hash != last_hash) {
            last_hash = stats.hash;
            last_change = now;
            if (stats.content && first_content_ms < 0) {
                first_content_ms = elapsed_ms(start, now);
            }
            if (stats.light_fraction > max_light) {
                max_light = stats.light_fraction;
            }
            if (stats.light_fraction > 0.25) {
                ++light_frames;
                if (first_light_ms < 0) {
                    first_light_ms = elapsed_ms(start, now);
                }
            }
            if (!options.frames_dir.empty()) {
                char name[64];
                std::snprintf(name, sizeof name, "/frame-%03d-%07.1fms.ppm", frames, elapsed_ms(start, now));
                write_ppm(options.frames_dir + name, image);
            }
            ++frames;
        }
        XDestroyImage(image);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);

    if (first_content_ms < 0) {
        std::fprintf(stderr, "paint_clock: no frame showed content within %d ms (%d frames)\n", options.timeout_ms,
                     frames);
        return 3;
    }
    std::printf(
        "{\"mapped_ms\": %.1f, \"first_content_ms\": %.1f, \"final_ms\": %.1f, \"frames\": %d, "
        "\"max_light_fraction\": %.3f, \"light_frames\": %d, \"first_light_ms\": ",
        elapsed_ms(start, mapped), first_content_ms, elapsed_ms(start, last_change), frames, max_light, light_frames);
    if (first_light_ms < 0) {
        std::printf("null");
    } else {
        std::printf("%.1f", first_light_ms);
    }
    // A file name of printable characters other than '"' and '\\' goes into the JSON as it is; any other is left out.
    bool plain = std::all_of(program.begin(), program.end(),
                             [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
    std::printf(", \"program\": \"%s\"}\n", plain ? program.c_str() : "");
    return 0;
}
