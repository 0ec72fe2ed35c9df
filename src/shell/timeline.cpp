#include "shell/timeline.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace brevora::shell {
namespace {

bool timeline_on() noexcept {
    static const bool on = [] {
        const char* value = std::getenv(timeline_variable);
        return value != nullptr && value[0] != '\0';
    }();
    return on;
}

// The process's start in CLOCK_BOOTTIME seconds: field 22 of /proc/self/stat, in clock ticks since boot; -1 when
// it cannot be read.
double process_start_s() noexcept {
    std::FILE* stat = std::fopen("/proc/self/stat", "r");
    if (stat == nullptr)
        return -1;
    char text[1024] = {};
    const std::size_t size = std::fread(text, 1, sizeof text - 1, stat);
    std::fclose(stat);
    // The command name in parentheses may hold spaces: the fields are counted from its closing parenthesis.
    std::string line(text, size);
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    const char* field = line.c_str() + close + 1;
    for (int number = 3; number < 22 && *field != '\0'; ++number) {
        field = std::strchr(field + 1, ' ');
        if (field == nullptr)
            return -1;
    }
    const long ticks = sysconf(_SC_CLK_TCK);
    return ticks > 0 ? std::strtod(field, nullptr) / static_cast<double>(ticks) : -1;
}

}  // namespace

void timeline_mark(const char* name) noexcept {
    if (!timeline_on())
        return;
    static const double started = process_start_s();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double since_boot = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    std::fprintf(stderr, "brevora-timeline %s %.1f\n", name, started < 0 ? -1.0 : (since_boot - started) * 1000);
}

}  // namespace brevora::shell
