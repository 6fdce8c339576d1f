// The drawing order of TECH_GAUSSIAN_RADIX_TEXTURE_16's splats: the stage
// blends in the order of the keys in its vertex buffer, so a caller sorts
// the splat numbers far to near under the frame's view before it writes the
// buffer.
//
// A splat's depth key is its eye-space z (the technique's `view` applied to
// the centre its record gives) mapped monotonically to an unsigned 32-bit
// integer, so that ascending keys run from the farthest splat (most negative
// z, the camera looking down -z) to the nearest. -0 and +0 share a key; a
// centre whose eye z is NaN gets key 0, ahead of every other (-inf
// included): such splats are drawn first, in their given order.
//
// SplatDepthSorter sorts by those keys with a stable least-significant-digit
// radix sort (four passes of a byte each, the bucket counts of all four
// taken in one read of the keys; a pass whose byte is the same for every
// key is skipped). Its scratch buffers grow to the largest count it was
// given and are kept, so a frame's keys, sort and quad writes allocate
// nothing once the sorter has seen that many splats.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <vector>

namespace vitrel {

// The most splats one buffer draws: the stage reads the key as a float,
// exact for integers up to 2^24.
inline constexpr uint32_t kMaxSortedSplats = 1u << 24;
// Words of one splat's record in the data texture (six 32-bit slots).
inline constexpr uint32_t kSplatRecordWords = 6;
// Floats of the tile-origin block (1000 vec4, two origins each).
inline constexpr size_t kSplatTileOriginFloats = 4000;
// The tile origins the block holds.
inline constexpr int32_t kSplatTileOrigins = 2000;
// Vertex buffer form: four corners a splat, each (corner x, corner y, key).
inline constexpr uint32_t kSplatQuadCorners = 4;
inline constexpr uint32_t kSplatVertexFloats = 3;
inline constexpr uint32_t kSplatQuadFloats = kSplatQuadCorners * kSplatVertexFloats;
// Two triangles a splat.
inline constexpr uint32_t kSplatQuadIndices = 6;
// The corners sit at +-2 splat units, where the stage's falloff ends.
inline constexpr float kSplatQuadCorner = 2.0f;

// The depth key of eye-space z `eye_z` (ascending keys: far to near).
uint32_t SplatDepthKey(float eye_z);

// Writes the vertices of `count` splats in the order `order` gives: four
// corners (-c, -c), (c, -c), (-c, c), (c, c), c = kSplatQuadCorner, each
// followed by the splat's number as a float. False (nothing written) when
// `capacity` floats are fewer than count x kSplatQuadFloats or a number is
// not below kMaxSortedSplats.
bool WriteSplatQuads(const uint32_t* order, uint32_t count, float* vertices, size_t capacity);

// Writes the index list of `count` quads as WriteSplatQuads lays them out:
// corners 0, 1, 2 and 2, 1, 3 of each. It does not depend on the order, so
// it is written once. False (nothing written) when `capacity` is short or
// `count` exceeds kMaxSortedSplats.
bool WriteSplatQuadIndices(uint32_t count, uint32_t* indices, size_t capacity);

class SplatDepthSorter {
 public:
  // Grows the scratch buffers to `count` splats. False when `count`
  // exceeds kMaxSortedSplats.
  bool Reserve(uint32_t count);

  // The depth keys of `count` splats whose world centres are `centres`
  // (x, y, z a splat) under `view` (column-major, as the technique's `view`
  // uniform takes it). False (keys unchanged) when `count` exceeds
  // kMaxSortedSplats or a pointer is null while `count` is not 0.
  bool KeysFromCentres(const float* centres, uint32_t count, const float* view);

  // The same from the data texture's words (`word_count` of them, splat k in
  // words 6k .. 6k + 5) and the tile-origin block (`origin_floats` floats)
  // with the grid width `rect_width`: the centre is the record's half-float
  // position plus its tile's origin, the tile number clamped to the block as
  // the vertex stage does. False (keys unchanged) when the words hold fewer
  // than `count` records, the block is shorter than kSplatTileOriginFloats,
  // or `count` exceeds kMaxSortedSplats.
  bool KeysFromRecords(const uint32_t* words, size_t word_count, uint32_t count, const float* origins,
                       size_t origin_floats, int32_t rect_width, const float* view);

  // The keys the last KeysFrom* call computed, one a splat.
  const uint32_t* keys() const { return keys_.data(); }
  uint32_t key_count() const { return key_count_; }

  // Sorts the splat numbers `order[0 .. count)` in place by their splats'
  // keys (those of the last KeysFrom* call), ascending and stable: splats of
  // one key keep the order they had, so sorting last frame's order again
  // keeps ties from swapping between frames. False (order unchanged) when a
  // number is not below key_count() or `count` exceeds kMaxSortedSplats.
  bool SortOrder(uint32_t* order, uint32_t count);

  // Sorts `values[0 .. count)` in place by the paired `keys`, ascending and
  // stable (the keys themselves are not moved). False (values unchanged)
  // when `count` exceeds kMaxSortedSplats or a pointer is null while
  // `count` is not 0.
  bool SortByKeys(const uint32_t* keys, uint32_t* values, uint32_t count);

 private:
  static constexpr uint32_t kDigitBits = 8;
  static constexpr uint32_t kPasses = 32 / kDigitBits;  // of a 32-bit key
  static constexpr uint32_t kBuckets = 1u << kDigitBits;

  // Radix-sorts the first `count` packed entries (key in the high 32 bits,
  // value in the low) whose digit histograms are in `counts_`; returns the
  // buffer holding the result.
  const uint64_t* SortPacked(uint32_t count);
  void ClearCounts();
  void CountKey(uint32_t key);

  std::vector<uint32_t> keys_;
  uint32_t key_count_ = 0;
  std::vector<uint64_t> packed_;
  std::vector<uint64_t> scratch_;
  std::array<std::array<uint32_t, kBuckets>, kPasses> counts_{};
};

}  // namespace vitrel
