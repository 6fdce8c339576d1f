// Numbers of the playing side of the runtime: the instance pool, particle
// states, emission and handles. Shared by the code and its tests.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace particle {

// Particle states.
constexpr int32_t kParticleActive = 0;
constexpr int32_t kParticleKilled = 1;
constexpr int32_t kParticleRemoved = 2;

// The cache line blocks are aligned to and particles are fetched by.
constexpr size_t kCacheLineBytes = 64;
// One pooled particle takes a block of this many bytes (whole lines, so
// that a particle's leading lines are its own).
constexpr size_t kInstanceBlockBytes = 896;
// The leading bytes of a particle that every update and draw reads.
constexpr size_t kInstanceHotBytes = 192;
// Draws of the particle lists ask for the pool blocks this far ahead (an
// update does enough per particle for its links' fetches to keep up).
constexpr size_t kPrefetchBlocksAhead = 4;
// Bytes a node kind may keep per particle (colour state and the like).
constexpr size_t kInstanceKindDataBytes = 192;
// Bytes a node kind may keep per sibling group (the track's drawn colours
// and widths).
constexpr size_t kGroupNodeDataBytes = 208;
// Emission counters of up to this many child nodes live inside the
// particle; more children get arrays from the manager's allocator.
constexpr int32_t kInlineChildSlots = 15;
// Emissions of one child are at least this many frames apart.
constexpr float kMinEmitInterval = 0.0015f;

// Handles: -1 means not playing; the counter wraps to 0 after the largest.
constexpr int32_t kNoHandle = -1;
constexpr int32_t kMaxHandle = 2147483647;
// The largest value of the default random function.
constexpr int32_t kDefaultRandomMax = 2147483647;
// Draw sets are reserved for this many playing effects.
constexpr size_t kDrawListReserve = 64;
// Removal passes run at shutdown, so that every record is freed.
constexpr int32_t kShutdownRemovalPasses = 5;

// Generation location: squared line lengths below this give no offset;
// line directions steeper than this use the depth axis as "up".
constexpr float kMinLineLengthSquared = 0.001f;
constexpr float kSteepLineY = 0.999f;
// Translations whose components are all this close to zero are skipped.
constexpr float kZeroTranslation = 1e-8f;
// Keeps the attraction's velocity length away from zero.
constexpr float kAttractionEpsilon = 0.0001f;

}  // namespace particle
