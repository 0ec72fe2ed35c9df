#include "core/preview/state.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "core/preview/state_registry.hpp"

namespace brevora::core {
namespace {

TEST(StateRegistry, FindsEachObjectByItsTypeAndNothingElse) {
    StateRegistry states;
    EXPECT_EQ(states.find<FilePath>(), nullptr);
    const auto path = std::make_shared<FilePath>(std::string("a.png"));
    states.manage(path);
    EXPECT_EQ(states.find<FilePath>(), path);
    EXPECT_EQ(states.find<FileState>(), nullptr);
}

TEST(SharedState, ReadersRunningAtOnceEachGetAWholeCopy) {
    FilePreview record{"text", std::string(64 * 1024, 'x'), "text/plain", "big.txt", 65536, "", false};
    const FileState state(record);
    std::vector<std::thread> readers;
    std::vector<bool> whole(4, false);
    for (std::size_t i = 0; i < whole.size(); ++i) {
        readers.emplace_back([&, i] {
            bool all = true;
            for (int round = 0; round < 200; ++round) all = all && state.preview.copy() == record;
            whole[i] = all;
        });
    }
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(whole, std::vector<bool>(4, true));
}

}  // namespace
}  // namespace brevora::core
