// 64-bit tile keys of the engine's visible tiles: column in bits 0-23 (a
// signed 24-bit value, taken modulo 2^level when unpacked), row in bits
// 24-47, level in bits 48-52. The engine lists its visible tiles in them;
// overlays that draw per tile read them back.
#pragma once

#include <stdint.h>

inline constexpr uint64_t kTileKey24Bits = 0xffffffu;
inline constexpr uint64_t kTileKeyLevelBits = 0x1fu;
inline constexpr int kTileKeyYShift = 24;
inline constexpr int kTileKeyLevelShift = 48;

uint64_t PackTileKey(uint32_t level, uint32_t x, uint32_t y);
void UnpackTileKey(uint64_t key, uint32_t* level, uint32_t* x, uint32_t* y);
