#pragma once
// The start-up timeline: with BREVORA_TIMELINE set (to any non-empty value), each mark of a preview's way to the
// screen is written to standard error as "brevora-timeline NAME MS", MS being the milliseconds since the process
// started (the process that brevora replaced with the viewer, for a cold start). Off, a mark costs one test.

namespace brevora::shell {

inline constexpr const char* timeline_variable = "BREVORA_TIMELINE";

// Writes the mark when the timeline is on; name: one word.
void timeline_mark(const char* name) noexcept;

}  // namespace brevora::shell
