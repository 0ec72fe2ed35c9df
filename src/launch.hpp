#pragma once
// The program's entry: hands the preview to the warm instance of this user and display when there is one, and
// otherwise starts the viewer, which shows it cold. Links neither GTK nor WebKit, so a warm start loads neither.

namespace brevora {

// The file name of the viewer program, which runs the start-up of lib.hpp; it sits beside this program in the
// build and in libexec/brevora once installed.
inline constexpr const char* viewer_name = "brevora-view";

// Runs Brevora on the process's command line as run (lib.hpp) would, and returns the same exit status: either
// through the warm instance (waiting until its window has closed) or by replacing this process with the viewer.
[[nodiscard]] int launch(int argc, char** argv);

}  // namespace brevora
