#pragma once
// What the warm instance gives back when its last preview has closed, so that while it waits it holds little more
// than the hidden page that makes the next preview quick.

#include <webkit2/webkit2.h>

namespace brevora::shell {

// Has this process keep each large block (a preview's record, a picture's answer) in a mapping of its own, which
// goes back to the system as soon as the block is freed, on whichever thread and whenever that happens. Call once,
// before the first preview.
void keep_large_blocks_apart();

// Has context's web processes drop their memory caches (decoded pictures, the stored page's resources) and returns
// the freed heap of this process to the system. Call with no preview shown; the hidden page stays as it is.
void release_idle_memory(WebKitWebContext* context);

}  // namespace brevora::shell
