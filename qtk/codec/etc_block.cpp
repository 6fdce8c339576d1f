/*
 * Turns a 4 x 4 block of pixels into 64-bit colour and alpha codes and back, keeping no state
 * between calls. LoadBlock splits the pixels by channel; EncodeColourBlock then builds a planar
 * and an ETC1-style candidate and keeps one by comparing their errors, while EncodeAlphaBlock
 * searches the EAC tables on its own. Decoding accepts more than encoding produces:
 * DecodeColourBlock also reads T and H blocks, which the encoders here do not write. Bit positions
 * are spelled out separately for each direction, so a change of layout has to be made in both.
 */
#include "qtk/codec/etc_block.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace vitrel {
namespace etc {

namespace {

// The standard's ETC modifier tables: small and large value of each.
constexpr int32_t kModifierSmall[8] = {2, 5, 9, 13, 18, 24, 33, 47};
// Entry t of both tables belongs together: one index bit picks small or large and another the
// sign, so table 2 offers -29, -9, 9 and 29.
constexpr int32_t kModifierLarge[8] = {8, 17, 29, 42, 60, 80, 106, 183};
// The T and H mode distances.
constexpr int32_t kThDistance[8] = {3, 6, 11, 16, 23, 32, 41, 64};
// The standard's EAC modifier tables.
constexpr int32_t kEacModifier[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11},  {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},  {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},   {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8}};
// 0x100FF / (1 + m7 - m3) of each EAC table: the multiplier that spreads a
// table over an alpha range.
constexpr int32_t kEacRangeScale[16] = {2193, 2530, 2530, 2530, 2741, 2990, 2990, 2990,
                                        3289, 3289, 3289, 3289, 3289, 3289, 3655, 3655};

// Luma weights of the error measures; they sum to 128.
constexpr int32_t kWeightR = 38;
constexpr int32_t kWeightG = 76;
constexpr int32_t kWeightB = 14;

inline int32_t Clamp255(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
// Repeats the four bits, as 17 v equals v << 4 | v, so 15 becomes exactly 255.
inline int32_t Expand4(int32_t v) { return v * 17; }
// Copies the top bits into the freed low ones, which keeps the ends exact: 31 becomes 248 | 7 =
// 255. The 6-bit and 7-bit versions work alike.
inline int32_t Expand5(int32_t v) { return (v << 3) | (v >> 2); }
inline int32_t Expand6(int32_t v) { return (v << 2) | (v >> 4); }
inline int32_t Expand7(int32_t v) { return (v << 1) | (v >> 6); }
// Gives a * b / 255 rounded, without a division: for 100 and 31, t is 3228 and the result is (3228
// + 12) >> 8 = 12.
inline int32_t Mul8Bit(int32_t a, int32_t b) {
  const int32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}
// Reads three bits as two's complement: 3 stays 3, 4 becomes -4 and 7 becomes -1.
inline int32_t SignExtend3(uint64_t v) { return static_cast<int32_t>(v & 4 ? (v & 7) - 8 : v & 7); }
// The width must stay below 64, since a shift by 64 is undefined.
inline uint64_t Field(uint64_t bits, int shift, int width) { return (bits >> shift) & ((uint64_t{1} << width) - 1); }

// A quarter-step planar value (0-1020 for 8-bit colours) truncated,
// clamped and quantised to 6 or 7 bits.
int32_t QuantisePlanar(float value, bool seven_bits) {
  int32_t v = static_cast<int32_t>(value);
  // A fitted corner is extrapolated beyond the pixels, so it can fall outside the range even when
  // no pixel does.
  v = v < 0 ? 0 : (v > 1023 ? 1023 : v);
  // t may be negative, and the corrections below rely on that. An input of 0 gives -8 and, in
  // seven bits, (-8 + 9 + 1 - 0) >> 2 = 0; 1023 gives 504 and (504 + 9 - 1 - 2) >> 2 = 127.
  const int32_t t = (v - 15) >> 1;
  if (seven_bits) return (t + 9 - ((t + 6) >> 8) - ((t + 9) >> 8)) >> 2;
  return (t + 11 - ((t + 4) >> 7) - ((t + 11) >> 7)) >> 3;
}

// 16 bytes handled at once (SSE2 on x86, NEON on ARM).
typedef uint8_t ByteVector __attribute__((vector_size(16)));

inline ByteVector Splat(uint8_t v) {
  ByteVector out;
  memset(&out, v, sizeof out);
  return out;
}

inline ByteVector AbsDifference(ByteVector a, ByteVector b) {
  // A vector comparison yields 0xFF in the bytes where it holds and 0 elsewhere. Both differences
  // are computed modulo 256 and the mask keeps the one that did not wrap: for 5 and 9 these are
  // 252 and 4, and 4 is kept.
  const ByteVector greater = reinterpret_cast<ByteVector>(a > b);
  return ((a - b) & greater) | ((b - a) & ~greater);
}

// Interpolates from the origin o toward h along x and v along y, where h and v lie at position 4,
// one past the block. The 2 rounds the quarter: with o = v = 0, h = 255 and x = 3 the result is
// 767 >> 2 = 191. The two gradients add up, so the sum can pass 255 or drop below 0 and needs the
// clamp.
inline int32_t PlanarValue(int32_t o, int32_t h, int32_t v, int32_t x, int32_t y) {
  return Clamp255((x * (h - o) + y * (v - o) + 4 * o + 2) >> 2);
}

}  // namespace

void LoadBlock(const uint8_t* src, uint32_t stride, uint32_t pixel_bytes, BlockPixels* block) {
  for (int y = 0; y < 4; ++y) {
    const uint8_t* row = src + static_cast<size_t>(y) * stride;
    for (int x = 0; x < 4; ++x) {
      const uint8_t* p = row + x * pixel_bytes;
      // The source runs row by row and the block column by column, so x = 1, y = 2 lands at 6.
      const int i = 4 * x + y;
      block->r[i] = p[0];
      block->g[i] = p[1];
      block->b[i] = p[2];
      // The fourth byte is read only when it belongs to the pixel; for 3-byte pixels it would be
      // the next pixel's, or lie past the end of the buffer.
      block->a[i] = pixel_bytes == 4 ? p[3] : 255;
    }
  }
}

// Fits a plane to each channel by least squares, quantises its values at the origin and the two
// corners, and measures the error on the pixels rebuilt from those quantised values with the
// decoder's own formula.
uint64_t EncodePlanar(const BlockPixels& block, uint64_t* error) {
  // Positions measured from the block's centre, 170 apart, so that they sum to zero. On this scale
  // position 0 is -255 and position 4, where the corners lie, is 425.
  static constexpr int32_t kWeights[4] = {-255, -85, 85, 255};
  // The bracket is the sum of the squared weights over 16 pixels. The 16 undoes the scaling of d,
  // the 4 gives quarter steps, and the sign makes a and b negated slopes.
  constexpr float k = -4.0f / ((255.0f * 255.0f * 8.0f + 85.0f * 85.0f * 8.0f) * 16.0f);
  const int32_t* channels[3] = {block.r, block.g, block.b};
  int32_t q[3][3];  // [channel][origin, horizontal corner, vertical corner]
  for (int c = 0; c < 3; ++c) {
    const int32_t* v = channels[c];
    int32_t s = 0;
    for (int i = 0; i < 16; ++i) s += v[i];
    int32_t x_sum = 0;
    int32_t y_sum = 0;
    for (int i = 0; i < 16; ++i) {
      const int32_t d = 16 * v[i] - s;
      x_sum += d * kWeights[i >> 2];
      y_sum += d * kWeights[i & 3];
    }
    const float a = static_cast<float>(x_sum) * k;
    const float b = static_cast<float>(y_sum) * k;
    // s is sixteen times the mean, so a quarter of it is the mean in quarter steps, the unit
    // QuantisePlanar expects.
    const float m = static_cast<float>(s) * 0.25f;
    const float o = fmaf(255.0f, a, fmaf(255.0f, b, m));
    const float h = fmaf(-425.0f, a, fmaf(255.0f, b, m));
    const float vv = fmaf(255.0f, a, fmaf(-425.0f, b, m));
    const bool green = c == 1;
    q[c][0] = QuantisePlanar(o, green);
    q[c][1] = QuantisePlanar(h, green);
    q[c][2] = QuantisePlanar(vv, green);
  }

  // Error of the reconstruction from the expanded values.
  int32_t e[3][3];
  for (int c = 0; c < 3; ++c) {
    for (int j = 0; j < 3; ++j) e[c][j] = c == 1 ? Expand7(q[c][j]) : Expand6(q[c][j]);
  }
  uint64_t sum = 0;
  for (int i = 0; i < 16; ++i) {
    const int32_t x = i >> 2;
    const int32_t y = i & 3;
    const int32_t dr = block.r[i] - PlanarValue(e[0][0], e[0][1], e[0][2], x, y);
    const int32_t dg = block.g[i] - PlanarValue(e[1][0], e[1][1], e[1][2], x, y);
    const int32_t db = block.b[i] - PlanarValue(e[2][0], e[2][1], e[2][2], x, y);
    // The weighted differences keep their signs until the sum is squared. EncodeEtc1 measures its
    // error in the same way and scale, which makes the two totals comparable.
    const int64_t d = kWeightR * dr + kWeightG * dg + kWeightB * db;
    sum += static_cast<uint64_t>(d * d);
  }
  *error = sum;

  // The fields are split around bits 63, 55, 45-47 and 42, which carry no colour and are settled
  // below.
  const uint64_t ro = q[0][0], go = q[1][0], bo = q[2][0];
  const uint64_t rh = q[0][1], gh = q[1][1], bh = q[2][1];
  const uint64_t rv = q[0][2], gv = q[1][2], bv = q[2][2];
  uint64_t bits = ro << 57 | (go >> 6) << 56 | (go & 63) << 49 | (bo >> 5) << 48 | ((bo >> 3) & 3) << 43 |
                  (bo & 7) << 39 | (rh >> 1) << 34 | uint64_t{1} << 33 | (rh & 1) << 32 | gh << 25 | bh << 19 |
                  rv << 13 | gv << 6 | bv;
  // The free bits: red and green must not overflow, blue must, which marks
  // the block as planar.
  if (static_cast<int32_t>(Field(bits, 59, 4)) + SignExtend3(Field(bits, 56, 3)) < 0) bits |= uint64_t{1} << 63;
  // Setting the top bit adds 16 to the green base: 1 with a difference of -3 would give -2, but 17
  // - 3 = 14 stays within 0-31. A sum that is not negative is at most 15 + 3 = 18 and needs
  // nothing.
  if (static_cast<int32_t>(Field(bits, 51, 4)) + SignExtend3(Field(bits, 48, 3)) < 0) bits |= uint64_t{1} << 55;
  // Two bits of the blue base and two of its difference are already fixed. With 1 and 2 the result
  // is 1 + (2 - 4) = -1, below 0; with 2 and 3 it is 30 + 3 = 33, above 31. Either way the decoder
  // sees blue overflow.
  if (Field(bits, 43, 2) + Field(bits, 40, 2) < 4) {
    bits |= uint64_t{1} << 42;  // blue 0-3 with a negative difference
  } else {
    bits |= uint64_t{7} << 45;  // blue 28-31 with a difference of at least 4 - its low bits
  }
  return bits;
}

// Chooses in two stages: first the split and colour mode, by plain squared distance to the half
// averages, then, for that mode alone, the tables and indexes by the luma-weighted error. Only the
// second stage enters the reported error.
uint64_t EncodeEtc1(const BlockPixels& block, uint64_t* error) {
  // Channel sums of the four halves: 0 right (columns 2-3), 1 left
  // (columns 0-1), 2 bottom (rows 2-3), 3 top (rows 0-1).
  int32_t sums[4][3] = {};
  const int32_t* channels[3] = {block.r, block.g, block.b};
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 16; ++i) {
      const int32_t v = channels[c][i];
      sums[(i >> 2) >= 2 ? 0 : 1][c] += v;
      sums[(i & 3) >= 2 ? 2 : 3][c] += v;
    }
  }
  int32_t avg[4][3];
  for (int h = 0; h < 4; ++h) {
    // The 4 rounds the mean of eight pixels: a sum of 804 gives 101 instead of 100.
    for (int c = 0; c < 3; ++c) avg[h][c] = (sums[h][c] + 4) >> 3;
  }

  // Candidate colours (8-bit) and codes of each mode's two sub-blocks: the
  // first is left (vertical split) or top (horizontal split).
  struct Mode {
    int32_t colour[2][3];
    int32_t code[2][3];  // 4-bit colours, or the 5-bit colour and the 3-bit difference
    int half[2];
  };
  // Bit 0 of the position is the horizontal split and bit 1 the differential mode; flip and
  // diff_bit are read back from it.
  Mode modes[4];
  const int split_halves[2][2] = {{1, 0}, {3, 2}};  // vertical: left, right; horizontal: top, bottom
  for (int split = 0; split < 2; ++split) {
    Mode& individual = modes[split];
    Mode& differential = modes[2 + split];
    for (int s = 0; s < 2; ++s) {
      individual.half[s] = differential.half[s] = split_halves[split][s];
    }
    for (int c = 0; c < 3; ++c) {
      for (int s = 0; s < 2; ++s) {
        const int32_t q4 = Mul8Bit(avg[split_halves[split][s]][c], 15);
        individual.code[s][c] = q4;
        individual.colour[s][c] = Expand4(q4);
      }
      const int32_t c1 = Mul8Bit(avg[split_halves[split][0]][c], 31);
      const int32_t c2 = Mul8Bit(avg[split_halves[split][1]][c], 31);
      int32_t diff = c2 - c1;
      // Three signed bits hold -4 to 3. Clamping pulls the second colour toward the first, so c1 +
      // diff stays between c1 and c2 and never leaves 0-31, which would signal another mode to the
      // decoder. With c1 = 10 and c2 = 20 the second colour becomes 13.
      diff = diff < -4 ? -4 : (diff > 3 ? 3 : diff);
      differential.code[0][c] = c1;
      differential.code[1][c] = diff;
      differential.colour[0][c] = Expand5(c1);
      differential.colour[1][c] = Expand5(c1 + diff);
    }
  }
  // The mode whose half colours lie nearest their pixels (the squared
  // distance less the pixels' own squares, which every mode shares).
  int best_mode = 0;
  int64_t best_mode_error = 0;
  for (int m = 0; m < 4; ++m) {
    int64_t e = 0;
    for (int s = 0; s < 2; ++s) {
      for (int c = 0; c < 3; ++c) {
        const int64_t col = modes[m].colour[s][c];
        e += 8 * col * col - 2 * col * sums[modes[m].half[s]][c];
      }
    }
    // The totals can be negative, so the first mode is taken unconditionally. On a tie the earlier
    // mode stays, which puts individual before differential.
    if (m == 0 || e < best_mode_error) {
      best_mode = m;
      best_mode_error = e;
    }
  }
  const Mode& mode = modes[best_mode];
  const bool flip = (best_mode & 1) != 0;
  const bool diff_bit = (best_mode & 2) != 0;

  // Table and indexes of each sub-block.
  uint32_t index_msb = 0;
  uint32_t index_lsb = 0;
  int tables[2] = {0, 0};
  uint64_t total = 0;
  for (int s = 0; s < 2; ++s) {
    int32_t dist[8];
    int count = 0;
    int pixel[8];
    for (int i = 0; i < 16; ++i) {
      const int sub = flip ? ((i & 3) >= 2 ? 1 : 0) : ((i >> 2) >= 2 ? 1 : 0);
      if (sub != s) continue;
      // Positive when the base colour is brighter than the pixel. The weights sum to 128, so a
      // modifier of m shifts this value by 128 m, hence the factor below.
      dist[count] = kWeightR * (mode.colour[s][0] - block.r[i]) + kWeightG * (mode.colour[s][1] - block.g[i]) +
                    kWeightB * (mode.colour[s][2] - block.b[i]);
      pixel[count++] = i;
    }
    uint64_t table_error[8] = {};
    for (int t = 0; t < 8; ++t) {
      for (int p = 0; p < 8; ++p) {
        // Each modifier exists with both signs, so only the size of the distance matters for
        // choosing the table.
        const int32_t ad = abs(dist[p]);
        const int64_t es = abs(ad - 128 * kModifierSmall[t]);
        const int64_t el = abs(ad - 128 * kModifierLarge[t]);
        const int64_t e = es < el ? es : el;
        table_error[t] += static_cast<uint64_t>(e * e);
      }
    }
    int best = 0;
    for (int t = 1; t < 8; ++t) {
      if (table_error[t] < table_error[best]) best = t;
    }
    tables[s] = best;
    total += table_error[best];
    for (int p = 0; p < 8; ++p) {
      const int32_t ad = abs(dist[p]);
      const int32_t es = abs(ad - 128 * kModifierSmall[best]);
      const int32_t el = abs(ad - 128 * kModifierLarge[best]);
      // A base at or above its pixel needs a negative modifier, which the high bit marks; the low
      // bit picks the large one. A distance of 10 * 128 with table 0 sets both, as 10 is nearer to
      // 8 than to 2.
      if (dist[p] >= 0) index_msb |= 1u << pixel[p];
      if (el < es) index_lsb |= 1u << pixel[p];
    }
  }
  *error = total;

  uint64_t bits = 0;
  if (diff_bit) {
    for (int c = 0; c < 3; ++c) {
      bits |= static_cast<uint64_t>(mode.code[0][c]) << (59 - 8 * c);
      // The mask keeps a negative difference inside its three bits; without it the sign bits would
      // overwrite the fields above.
      bits |= static_cast<uint64_t>(mode.code[1][c] & 7) << (56 - 8 * c);
    }
  } else {
    for (int c = 0; c < 3; ++c) {
      bits |= static_cast<uint64_t>(mode.code[0][c]) << (60 - 8 * c);
      bits |= static_cast<uint64_t>(mode.code[1][c]) << (56 - 8 * c);
    }
  }
  bits |= static_cast<uint64_t>(tables[0]) << 37 | static_cast<uint64_t>(tables[1]) << 34;
  bits |= static_cast<uint64_t>(diff_bit) << 33 | static_cast<uint64_t>(flip) << 32;
  bits |= static_cast<uint64_t>(index_msb) << 16 | index_lsb;
  return bits;
}

uint64_t EncodeColourBlock(const BlockPixels& block) {
  uint64_t planar_error = 0;
  uint64_t etc1_error = 0;
  const uint64_t planar = EncodePlanar(block, &planar_error);
  const uint64_t etc1 = EncodeEtc1(block, &etc1_error);
  return etc1_error < planar_error ? etc1 : planar;
}

uint64_t EncodeAlphaBlock(const BlockPixels& block) {
  const int32_t* a = block.a;
  bool solid = true;
  for (int i = 1; i < 16; ++i) solid = solid && a[i] == a[0];
  // Multiplier, table and indexes are all zero, so every pixel decodes to exactly the base.
  if (solid) return static_cast<uint64_t>(a[0]) << 56;

  int32_t lo = a[0];
  int32_t hi = a[0];
  for (int i = 1; i < 16; ++i) {
    if (a[i] < lo) {
      lo = a[i];
    } else if (a[i] > hi) {
      hi = a[i];
    }
  }
  const int32_t base = lo + (hi - lo) / 2;
  uint8_t alpha[16];
  for (int i = 0; i < 16; ++i) alpha[i] = static_cast<uint8_t>(a[i]);
  ByteVector pixels;
  memcpy(&pixels, alpha, 16);
  uint64_t best_error = UINT64_MAX;
  uint64_t best_bits = 0;
  for (int r = 0; r < 16; ++r) {
    // The 1 keeps the multiplier above zero and widens the reach: alphas 100-200 with table 0 give
    // 3 + 1 = 4, covering 150 - 60 = 90 to 150 + 56 = 206. The extreme case, 255 * 3655, gives 15
    // and still fits four bits.
    const int32_t multiplier = (((hi - lo) * kEacRangeScale[r]) >> 16) + 1;
    uint8_t values[8];
    for (int j = 0; j < 8; ++j) values[j] = static_cast<uint8_t>(Clamp255(base + kEacModifier[r][j] * multiplier));
    // Per pixel the index of the least error, the lowest index on a tie
    // (index 0 first, a later one only when strictly better). Distances
    // order like their squares, and the 16 of a block fill one vector of
    // bytes.
    ByteVector best = AbsDifference(pixels, Splat(values[0]));
    ByteVector chosen = Splat(0);
    for (int j = 1; j < 8; ++j) {
      const ByteVector e = AbsDifference(pixels, Splat(values[j]));
      const ByteVector better = reinterpret_cast<ByteVector>(e < best);
      best = (e & better) | (best & ~better);
      chosen = (Splat(static_cast<uint8_t>(j)) & better) | (chosen & ~better);
    }
    uint8_t error[16];
    uint8_t index[16];
    memcpy(error, &best, 16);
    memcpy(index, &chosen, 16);
    uint64_t sum = 0;
    for (int i = 0; i < 16; ++i) sum += uint32_t{error[i]} * error[i];
    if (sum < best_error) {
      uint64_t indexes = 0;
      // Pixel 0 takes the highest three index bits and pixel 15 the lowest, the reverse of the
      // colour block, where pixel i uses bits i and 16 + i.
      for (int i = 0; i < 16; ++i) indexes |= static_cast<uint64_t>(index[i]) << (45 - 3 * i);
      best_error = sum;
      best_bits = static_cast<uint64_t>(base) << 56 | static_cast<uint64_t>(multiplier) << 52 |
                  static_cast<uint64_t>(r) << 48 | indexes;
      if (sum == 0) break;
    }
  }
  return best_bits;
}

// With bit 33 set, a base plus difference outside 0-31 selects another mode. Red is tested first,
// then green, then blue, and the order matters: in a T block the green and blue fields hold other
// data that may overflow as well.
void DecodeColourBlock(uint64_t bits, uint8_t rgb[16][3]) {
  const bool diff = Field(bits, 33, 1) != 0;
  const bool flip = Field(bits, 32, 1) != 0;
  int32_t colour[2][3];
  if (diff) {
    int32_t base[3];
    int32_t delta[3];
    for (int c = 0; c < 3; ++c) {
      base[c] = static_cast<int32_t>(Field(bits, 59 - 8 * c, 5));
      delta[c] = SignExtend3(Field(bits, 56 - 8 * c, 3));
    }
    const bool r_over = base[0] + delta[0] < 0 || base[0] + delta[0] > 31;
    const bool g_over = base[1] + delta[1] < 0 || base[1] + delta[1] > 31;
    const bool b_over = base[2] + delta[2] < 0 || base[2] + delta[2] > 31;
    if (r_over || g_over) {
      // T or H mode: four paint colours picked by 2-bit indexes.
      int32_t c1[3];
      int32_t c2[3];
      int32_t distance = 0;
      int32_t paint[4][3];
      if (r_over) {
        c1[0] = static_cast<int32_t>(Field(bits, 59, 2) << 2 | Field(bits, 56, 2));
        c1[1] = static_cast<int32_t>(Field(bits, 52, 4));
        c1[2] = static_cast<int32_t>(Field(bits, 48, 4));
        c2[0] = static_cast<int32_t>(Field(bits, 44, 4));
        c2[1] = static_cast<int32_t>(Field(bits, 40, 4));
        c2[2] = static_cast<int32_t>(Field(bits, 36, 4));
        // The distance index lies on both sides of bit 33, which is already taken by the
        // differential flag.
        distance = kThDistance[Field(bits, 34, 2) << 1 | Field(bits, 32, 1)];
        for (int c = 0; c < 3; ++c) {
          c1[c] = Expand4(c1[c]);
          c2[c] = Expand4(c2[c]);
          paint[0][c] = c1[c];
          paint[1][c] = Clamp255(c2[c] + distance);
          paint[2][c] = c2[c];
          paint[3][c] = Clamp255(c2[c] - distance);
        }
      } else {
        c1[0] = static_cast<int32_t>(Field(bits, 59, 4));
        c1[1] = static_cast<int32_t>(Field(bits, 56, 3) << 1 | Field(bits, 52, 1));
        c1[2] = static_cast<int32_t>(Field(bits, 51, 1) << 3 | Field(bits, 47, 3));
        c2[0] = static_cast<int32_t>(Field(bits, 43, 4));
        c2[1] = static_cast<int32_t>(Field(bits, 39, 4));
        c2[2] = static_cast<int32_t>(Field(bits, 35, 4));
        const int32_t v1 = c1[0] << 8 | c1[1] << 4 | c1[2];
        const int32_t v2 = c2[0] << 8 | c2[1] << 4 | c2[2];
        // The lowest bit of the index is not stored but follows from the order of the two colours,
        // compared as 12-bit numbers with red on top. This has to come before the widening below,
        // as the shifts assume 4-bit channels.
        const uint64_t index = Field(bits, 34, 1) << 2 | Field(bits, 32, 1) << 1 | (v1 >= v2 ? 1 : 0);
        distance = kThDistance[index];
        for (int c = 0; c < 3; ++c) {
          c1[c] = Expand4(c1[c]);
          c2[c] = Expand4(c2[c]);
          paint[0][c] = Clamp255(c1[c] + distance);
          paint[1][c] = Clamp255(c1[c] - distance);
          paint[2][c] = Clamp255(c2[c] + distance);
          paint[3][c] = Clamp255(c2[c] - distance);
        }
      }
      for (int i = 0; i < 16; ++i) {
        const uint64_t index = Field(bits, 16 + i, 1) << 1 | Field(bits, i, 1);
        for (int c = 0; c < 3; ++c) rgb[i][c] = static_cast<uint8_t>(paint[index][c]);
      }
      return;
    }
    if (b_over) {
      // Gathers the fields EncodePlanar writes and skips the bits that only force or prevent an
      // overflow.
      const int32_t ro = Expand6(static_cast<int32_t>(Field(bits, 57, 6)));
      const int32_t go = Expand7(static_cast<int32_t>(Field(bits, 56, 1) << 6 | Field(bits, 49, 6)));
      const int32_t bo =
          Expand6(static_cast<int32_t>(Field(bits, 48, 1) << 5 | Field(bits, 43, 2) << 3 | Field(bits, 39, 3)));
      const int32_t rh = Expand6(static_cast<int32_t>(Field(bits, 34, 5) << 1 | Field(bits, 32, 1)));
      const int32_t gh = Expand7(static_cast<int32_t>(Field(bits, 25, 7)));
      const int32_t bh = Expand6(static_cast<int32_t>(Field(bits, 19, 6)));
      const int32_t rv = Expand6(static_cast<int32_t>(Field(bits, 13, 6)));
      const int32_t gv = Expand7(static_cast<int32_t>(Field(bits, 6, 7)));
      const int32_t bv = Expand6(static_cast<int32_t>(Field(bits, 0, 6)));
      for (int i = 0; i < 16; ++i) {
        const int32_t x = i >> 2;
        const int32_t y = i & 3;
        rgb[i][0] = static_cast<uint8_t>(PlanarValue(ro, rh, rv, x, y));
        rgb[i][1] = static_cast<uint8_t>(PlanarValue(go, gh, gv, x, y));
        rgb[i][2] = static_cast<uint8_t>(PlanarValue(bo, bh, bv, x, y));
      }
      return;
    }
    for (int c = 0; c < 3; ++c) {
      colour[0][c] = Expand5(base[c]);
      // The sum is within 0-31 here, because blocks with any channel outside it have returned
      // above.
      colour[1][c] = Expand5(base[c] + delta[c]);
    }
  } else {
    for (int c = 0; c < 3; ++c) {
      colour[0][c] = Expand4(static_cast<int32_t>(Field(bits, 60 - 8 * c, 4)));
      colour[1][c] = Expand4(static_cast<int32_t>(Field(bits, 56 - 8 * c, 4)));
    }
  }
  const int tables[2] = {static_cast<int>(Field(bits, 37, 3)), static_cast<int>(Field(bits, 34, 3))};
  for (int i = 0; i < 16; ++i) {
    const int sub = flip ? ((i & 3) >= 2 ? 1 : 0) : ((i >> 2) >= 2 ? 1 : 0);
    const bool negative = Field(bits, 16 + i, 1) != 0;
    const bool large = Field(bits, i, 1) != 0;
    int32_t modifier = large ? kModifierLarge[tables[sub]] : kModifierSmall[tables[sub]];
    if (negative) modifier = -modifier;
    for (int c = 0; c < 3; ++c) rgb[i][c] = static_cast<uint8_t>(Clamp255(colour[sub][c] + modifier));
  }
}

void DecodeAlphaBlock(uint64_t bits, uint8_t alpha[16]) {
  const int32_t base = static_cast<int32_t>(Field(bits, 56, 8));
  const int32_t multiplier = static_cast<int32_t>(Field(bits, 52, 4));
  const int32_t* table = kEacModifier[Field(bits, 48, 4)];
  for (int i = 0; i < 16; ++i) {
    // The clamp matters near the ends: base 250 with modifier 14 and multiplier 4 gives 306,
    // stored as 255.
    alpha[i] = static_cast<uint8_t>(Clamp255(base + table[Field(bits, 45 - 3 * i, 3)] * multiplier));
  }
}

}  // namespace etc
}  // namespace vitrel
