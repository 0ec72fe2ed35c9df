/*
 * Checks that the registry hands back a shared object by its type, and null for a type not yet put
 * in.
 */
#include "core/preview/state.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "core/preview/state_registry.hpp"

namespace brevora::core {
namespace {

TEST(StateRegistry, FindsEachObjectByItsTypeAndNothingElse) {
    StateRegistry states;
    EXPECT_EQ(states.find<FilePath>(), nullptr);
    const auto path = std::make_shared<FilePath>(std::string("a.png"));
    states.manage(path);
    // The same object is expected, not an equal copy.
    EXPECT_EQ(states.find<FilePath>(), path);
    EXPECT_EQ(states.find<FileState>(), nullptr);
}

}  // namespace
}  // namespace brevora::core
