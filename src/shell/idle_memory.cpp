#include "shell/idle_memory.hpp"

#include <malloc.h>

namespace brevora::shell {

void release_idle_memory(WebKitWebContext* context) {
    webkit_web_context_clear_cache(context);
    // A preview's record (a picture's Base64 text, a file's text) and its window's surfaces went with it, but the
    // heap keeps the pages they took until it is told to give them back.
    malloc_trim(0);
}

}  // namespace brevora::shell
