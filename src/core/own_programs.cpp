#include "core/own_programs.hpp"

#include <unistd.h>

#include <array>
#include <cstddef>

namespace brevora::core {
namespace {

// Both come from the build's install folders (src/core/CMakeLists.txt): the programs' folder of the install as seen
// from its bin/, and the build tree, whose programs sit at other depths (src/, src/inspect/, tests/e2e/) and take
// the programs that the build lays out as the install does.
constexpr std::string_view programs_from_program_folder = BREVORA_PROGRAMS_FROM_BINDIR "/";
constexpr std::string_view build_tree = BREVORA_BUILD_TREE "/";
constexpr std::string_view programs_in_build_tree = BREVORA_PROGRAMS_IN_BUILD_TREE "/";

std::string joined(std::string_view folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + name.size());
    path.append(folder).append(name);
    return path;
}

}  // namespace

std::string own_program_path(std::string_view name) {
    std::array<char, 4096> self{};
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= self.size())
        return {};
    const std::string_view program(self.data(), static_cast<std::size_t>(length));
    const std::string_view folder = program.substr(0, program.rfind('/') + 1);
    if (std::string beside = joined(folder, name); ::access(beside.c_str(), X_OK) == 0)
        return beside;
    if (program.starts_with(build_tree))
        return joined(programs_in_build_tree, name);
    return joined(folder, programs_from_program_folder) + std::string(name);
}

}  // namespace brevora::core
