#pragma once
// Start-up: the command line becomes the preview's state, with the start-up record built at once or on a thread of
// its own while the window comes up.

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "core/preview/preview_builder.hpp"
#include "core/preview/state.hpp"

namespace brevora::core {

// The start-up record's JSON answer for the path passed, whose file is found at file (passed itself, or passed
// taken from another folder): the built record, or start-up's not-found or build-failure record. Never fails. A
// picture that the helper decodes goes as delivery says (see build_preview_json).
[[nodiscard]] std::string startup_record(const std::string& passed, const std::string& file,
                                         const DecodedDelivery& delivery = {});

// Makes the start-up record's JSON answer as startup_record does; a stand-in may take its place in a test.
using RecordMaker =
    std::function<std::string(const std::string& passed, const std::string& file, const DecodedDelivery& delivery)>;

// Reads the arguments after the program name (args[0] is the first argument, not the program), builds the
// start-up record and returns the preview's state: its FileState and its FilePath. A picture that the helper decodes
// is kept in FileState beside the record, which names it by startup_picture_address. A relative path is taken from
// folder (an absolute folder; empty: the working folder), while the record and FilePath keep it as passed. Never fails.
[[nodiscard]] std::shared_ptr<const PreviewState> prepare_startup(std::span<const char* const> args,
                                                                  const std::string& folder = {});

// As prepare_startup, but returns at once: make builds the record on a thread of its own, and FileState holds it
// once made. FileState's first screen is ready as soon as make has passed one on, else once the record is made
// (a large JPEG's is made then, see first_screen_for_page). get_file_preview waits for it on the thread that runs the
// command. The thread is not joined; it owns what it works on and ends when the record is made, whether or not anyone
// still waits for it. When no thread can be started, the record is built before this returns.
[[nodiscard]] std::shared_ptr<const PreviewState> begin_startup(std::span<const char* const> args,
                                                                const std::string& folder = {},
                                                                RecordMaker make = startup_record);

}  // namespace brevora::core
