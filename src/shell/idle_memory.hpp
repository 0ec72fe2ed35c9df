#pragma once
// What the warm instance gives back when its last preview has closed, so that while it waits it holds little more
// than the hidden page that makes the next preview quick.

#include <webkit2/webkit2.h>

namespace brevora::shell {

// Has context's web processes drop their memory caches (decoded pictures, the stored page's resources) and returns
// the freed heap of this process to the system. Call with no preview shown; the hidden page stays as it is.
void release_idle_memory(WebKitWebContext* context);

}  // namespace brevora::shell
