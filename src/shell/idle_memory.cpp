#include "shell/idle_memory.hpp"

#include <malloc.h>

namespace brevora::shell {
namespace {

// The C library maps blocks from this size on by themselves. Left to itself it raises its threshold to the size of
// each mapped block freed (up to 32 MiB), after which a picture's answer of tens of megabytes lands in a thread's
// heap and stays resident there after it is freed.
constexpr int mapped_block_bytes = 512 * 1024;

}  // namespace

void keep_large_blocks_apart() {
    mallopt(M_MMAP_THRESHOLD, mapped_block_bytes);
}

void release_idle_memory(WebKitWebContext* context) {
    webkit_web_context_clear_cache(context);
    // A preview's record (a picture's Base64 text, a file's text) and its window's surfaces went with it, but the
    // heap keeps the pages they took until it is told to give them back.
    malloc_trim(0);
}

}  // namespace brevora::shell
