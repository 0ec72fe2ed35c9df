#pragma once
// The hand-off's descriptors are the core's self-closing ones.

#include "core/unique_fd.hpp"

namespace brevora::handoff {

using core::unique_fd;

}  // namespace brevora::handoff
