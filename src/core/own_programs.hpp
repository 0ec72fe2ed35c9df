#pragma once
// Where Brevora's own programs are: the viewer that the launcher starts and the helpers that the viewer starts.
// They are found from the running program's own location, so that an install works wherever it was put and a
// build tree uses its own programs.

#include <string>
#include <string_view>

namespace brevora::core {

// The path of Brevora's program called name: beside the running program when it is there (an executable file),
// else, for a program that runs from inside the build tree, the build's own program folder (the helpers' folder),
// else where the install puts it as seen from the running program's folder (libexec/brevora from bin/). Empty when
// the running program's own location cannot be read. Only the first place is checked: the caller reports a program
// that is not where this says.
[[nodiscard]] std::string own_program_path(std::string_view name);

}  // namespace brevora::core
