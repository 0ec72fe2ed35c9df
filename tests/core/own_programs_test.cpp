#include "core/own_programs.hpp"

#include <gtest/gtest.h>

#include "core/helper/protocol.hpp"

namespace brevora::core {
namespace {

// This test program runs from the build tree, at another depth than the helpers: it finds the build's own.
TEST(OwnPrograms, FindsTheBuildsHelpersFromInsideTheBuildTree) {
    EXPECT_EQ(own_program_path(helper::decoder_program), BREVORA_DECODER_PATH);
    EXPECT_EQ(own_program_path(helper::first_screen_program), BREVORA_FIRST_SCREEN_PATH);
}

}  // namespace
}  // namespace brevora::core
