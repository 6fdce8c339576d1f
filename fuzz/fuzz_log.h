// The engine's log while fuzzing: warnings and errors only. At its default
// (every priority) the decoders' debug and info lines of millions of inputs
// fill the disk and slow every run; a fault is reported by the sanitizers
// and the targets' own checks, not by log lines.
#pragma once

#include "platform/log.h"

namespace fuzz {

inline void QuietEngineLog() { platform::SetLogMinPriority(platform::kLogWarn); }

}  // namespace fuzz
