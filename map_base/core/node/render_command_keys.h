// Draw-order keys of the map core's render commands: where in the frame each
// command runs.
#pragma once

#include <stdint.h>

namespace maco {

inline constexpr int64_t kViewportBeginKey = 129006;
inline constexpr int64_t kViewportEndKey = 129007;
inline constexpr int64_t kScissorBeginKey = 129009;
inline constexpr int64_t kScissorEndKey = 129010;
inline constexpr int64_t kResetStateKey = 129011;
inline constexpr int64_t kTargetBeginEndKey = 129002;
inline constexpr int64_t kTargetCommandKey = 129003;

// Clear-mask bits of the clear command.
inline constexpr int32_t kClearMaskColor = 1;
inline constexpr int32_t kClearMaskDepth = 2;
inline constexpr int32_t kClearMaskStencil = 4;

// Most colour attachments a clear command names.
inline constexpr int32_t kMaxClearTargets = 8;

// Push mask of the scissor command (the render system's scissor state).
inline constexpr uint32_t kScissorPushMask = 16;

}  // namespace maco
