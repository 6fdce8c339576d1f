// The splat depth sort: the radix sort against std::stable_sort by the same
// keys over clouds of keys that exercise each digit pass and its skipping,
// the depth keys' order (far to near, NaN first, infinities at the ends, -0
// with +0), the keys of centres and of data-texture records under a view,
// the quad vertices and indices, and the refusals.
#include "techniques/effects/splat_depth_sort.h"

#include <float.h>
#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "techniques/effects/tests/splat_record_support.h"

namespace vitrel {
namespace {

// The reference: the values stably sorted by their paired keys.
std::vector<uint32_t> StableSortedValues(const std::vector<uint32_t>& keys, const std::vector<uint32_t>& values) {
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  for (size_t i = 0; i < keys.size(); ++i) pairs.emplace_back(keys[i], values[i]);
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<uint32_t> sorted;
  for (const auto& p : pairs) sorted.push_back(p.second);
  return sorted;
}

// The sort by key, one sorter reused over every case (larger counts before
// smaller, so stale scratch entries would show); values are distinct and
// shuffled so that a lost or reordered tie shows.
TEST(SplatDepthSortTest, RadixSortMatchesStableSortByTheSameKeys) {
  std::mt19937 rng(20270103u);
  const struct {
    const char* what;
    uint32_t count;
    std::function<uint32_t(uint32_t)> key;  // of position i
  } cases[] = {
      {"random, full range", 100003, [&rng](uint32_t) { return static_cast<uint32_t>(rng()); }},
      {"random, many ties", 50000, [&rng](uint32_t) { return static_cast<uint32_t>(rng() % 16); }},
      {"top byte only", 4099, [&rng](uint32_t) { return static_cast<uint32_t>(rng() % 256) << 24; }},
      {"middle bits only", 4099, [&rng](uint32_t) { return static_cast<uint32_t>(rng() % 4096) << 10; }},
      {"low byte only", 4099, [&rng](uint32_t) { return static_cast<uint32_t>(rng() % 256); }},
      {"all the same", 777, [](uint32_t) { return 0xDEADBEEFu; }},
      {"descending", 2049, [](uint32_t i) { return 0xFFFFFFFFu - i * 1000003u; }},
      {"ascending", 2049, [](uint32_t i) { return i * 1000003u; }},
      {"extremes", 1001, [](uint32_t i) { return i % 3 == 0 ? 0u : (i % 3 == 1 ? 0xFFFFFFFFu : 0x80000000u); }},
      {"two", 2, [](uint32_t i) { return 1u - i; }},
      {"one", 1, [](uint32_t) { return 5u; }},
      {"none", 0, [](uint32_t) { return 0u; }},
  };
  SplatDepthSorter sorter;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> keys(c.count);
    for (uint32_t i = 0; i < c.count; ++i) keys[i] = c.key(i);
    std::vector<uint32_t> values(c.count);
    std::iota(values.begin(), values.end(), 0u);
    std::shuffle(values.begin(), values.end(), rng);
    const std::vector<uint32_t> want = StableSortedValues(keys, values);
    const std::vector<uint32_t> given_keys = keys;
    ASSERT_TRUE(sorter.SortByKeys(keys.data(), values.data(), c.count));
    EXPECT_EQ(values, want);
    EXPECT_EQ(keys, given_keys);
  }
}

// Depth keys sorted ascending run far to near as the floats do, -0 and +0
// as one depth (ties keep their order), every NaN (either sign) ahead of
// -inf, +inf last. The sorter's order matches std::stable_sort by the
// floats under that rule.
TEST(SplatDepthSortTest, DepthKeysOrderFarToNear) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float tiny = std::numeric_limits<float>::denorm_min();
  // Ascending, each distinct from the next.
  const float ladder[] = {-inf, -FLT_MAX, -1e10f, -3.5f, -1.0f, -FLT_MIN, -tiny, 0.0f,
                          tiny, FLT_MIN,  0.5f,   1.0f,  7e20f, FLT_MAX,  inf};
  EXPECT_LT(SplatDepthKey(nan), SplatDepthKey(-inf));
  EXPECT_EQ(SplatDepthKey(-nan), SplatDepthKey(nan));
  EXPECT_EQ(SplatDepthKey(-0.0f), SplatDepthKey(0.0f));
  for (size_t i = 1; i < sizeof ladder / sizeof ladder[0]; ++i) {
    EXPECT_LT(SplatDepthKey(ladder[i - 1]), SplatDepthKey(ladder[i])) << ladder[i - 1] << " < " << ladder[i];
  }

  std::mt19937 rng(7u);
  std::uniform_real_distribution<float> depth(-100.0f, 10.0f);
  std::vector<float> random(5000);
  for (float& d : random) d = depth(rng);
  std::vector<float> mixed;
  for (int i = 0; i < 300; ++i) {
    const float pick[] = {nan, -nan, inf, -inf, -0.0f, 0.0f, -2.0f, 3.0f, tiny, -FLT_MAX};
    mixed.push_back(pick[rng() % 10]);
  }
  const struct {
    const char* what;
    std::vector<float> depths;
  } cases[] = {
      {"random", random},
      {"ties", {-1, -2, -1, -2, -0.0f, 0.0f, -0.0f, -1, 0.0f}},
      {"NaN, infinities, zeros", mixed},
      {"all NaN", std::vector<float>(33, nan)},
      {"one", {nan}},
  };
  const auto far_first = [](float a, float b) { return isnan(a) ? !isnan(b) : !isnan(b) && a < b; };
  SplatDepthSorter sorter;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t count = static_cast<uint32_t>(c.depths.size());
    std::vector<uint32_t> keys;
    for (float d : c.depths) keys.push_back(SplatDepthKey(d));
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    std::vector<uint32_t> want = order;
    std::stable_sort(want.begin(), want.end(),
                     [&c, &far_first](uint32_t a, uint32_t b) { return far_first(c.depths[a], c.depths[b]); });
    ASSERT_TRUE(sorter.SortByKeys(keys.data(), order.data(), count));
    EXPECT_EQ(order, want);
  }
}

// A column-major view: the camera at `eye` looking along `forward`
// (normalised, not vertical), y up.
std::vector<float> LookAlong(const float eye[3], const float forward[3]) {
  const double f[3] = {forward[0], forward[1], forward[2]};
  double s[3] = {-f[2], 0, f[0]};  // forward x up
  const double sl = sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
  for (double& v : s) v /= sl;
  const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
  std::vector<float> m(16, 0.0f);
  for (int i = 0; i < 3; ++i) {
    m[static_cast<size_t>(i * 4 + 0)] = static_cast<float>(s[i]);
    m[static_cast<size_t>(i * 4 + 1)] = static_cast<float>(u[i]);
    m[static_cast<size_t>(i * 4 + 2)] = static_cast<float>(-f[i]);
  }
  m[12] = static_cast<float>(-(s[0] * eye[0] + s[1] * eye[1] + s[2] * eye[2]));
  m[13] = static_cast<float>(-(u[0] * eye[0] + u[1] * eye[1] + u[2] * eye[2]));
  m[14] = static_cast<float>(f[0] * eye[0] + f[1] * eye[1] + f[2] * eye[2]);
  m[15] = 1.0f;
  return m;
}

// Centres in a box seen from a turned camera: sorted, each splat is at
// least as far along the view direction as the next (the distance computed
// here in double, not through the view), and last frame's order sorted
// again gives the same result. The keys of the same centres packed as
// data-texture records (half positions relative to tile origins, the tile
// number clamped to the block) are the keys of the centres.
TEST(SplatDepthSortTest, KeysFollowTheViewFromCentresAndRecords) {
  const float eye[3] = {3.0f, 1.0f, 4.0f};
  const float forward[3] = {-0.6f, 0.0f, -0.8f};
  const std::vector<float> view = LookAlong(eye, forward);
  // An 8 x 8 grid of tiles in a block 20 tiles wide.
  constexpr int kGrid = 8;
  constexpr int kRectWidth = 20;
  constexpr int kCount = 3001;
  std::mt19937 rng(11u);
  std::uniform_int_distribution<int> cell(0, kGrid - 1);
  std::uniform_int_distribution<int> offset(-64, 64);  // eighths: exact halves
  std::vector<float> origins(kSplatTileOriginFloats, 0.0f);
  const auto origin = [&origins](int t) { return &origins[static_cast<size_t>(t / 2 * 4 + t % 2 * 2)]; };
  for (int row = 0; row < kGrid; ++row) {
    for (int column = 0; column < kGrid; ++column) {
      origin(row * kRectWidth + column)[0] = static_cast<float>(column) - 4.0f;
      origin(row * kRectWidth + column)[1] = static_cast<float>(row) * 0.5f;
    }
  }
  // The last origin of the block, for tile numbers past it.
  origin(kSplatTileOrigins - 1)[0] = 40.0f;
  origin(kSplatTileOrigins - 1)[1] = -8.0f;
  std::vector<uint32_t> words;
  std::vector<float> centres;
  for (int i = 0; i < kCount; ++i) {
    splat_test::Splat s = {
        offset(rng) / 8.0f, offset(rng) / 8.0f, offset(rng) / 8.0f, 1, 2, 3, 4, 0, 0, 0, 0.01f, 0, 0, 0.01f, 0, 0.01f};
    // Now and then the last tile word, 127 x 20 + 127: past the block.
    s.column = i % 500 == 0 ? 127 : cell(rng);
    s.row = i % 500 == 0 ? 127 : cell(rng);
    const int t = std::min(s.row * kRectWidth + s.column, kSplatTileOrigins - 1);
    splat_test::AppendRecord(s, &words);
    centres.insert(centres.end(), {s.x + origin(t)[0], s.y + origin(t)[1], s.z});
  }

  SplatDepthSorter sorter;
  ASSERT_TRUE(sorter.KeysFromCentres(centres.data(), kCount, view.data()));
  const std::vector<uint32_t> centre_keys(sorter.keys(), sorter.keys() + kCount);
  ASSERT_TRUE(sorter.KeysFromRecords(words.data(), words.size(), kCount, origins.data(), origins.size(), kRectWidth,
                                     view.data()));
  ASSERT_EQ(sorter.key_count(), static_cast<uint32_t>(kCount));
  EXPECT_EQ(std::vector<uint32_t>(sorter.keys(), sorter.keys() + kCount), centre_keys);

  std::vector<uint32_t> order(kCount);
  std::iota(order.begin(), order.end(), 0u);
  std::shuffle(order.begin(), order.end(), rng);
  ASSERT_TRUE(sorter.SortOrder(order.data(), kCount));
  const auto along = [&](uint32_t k) {
    double d = 0;
    for (int i = 0; i < 3; ++i) d += (centres[k * 3 + static_cast<size_t>(i)] - eye[i]) * forward[i];
    return d;
  };
  std::vector<bool> seen(kCount, false);
  for (size_t i = 0; i < order.size(); ++i) {
    ASSERT_LT(order[i], static_cast<uint32_t>(kCount));
    EXPECT_FALSE(seen[order[i]]) << order[i];
    seen[order[i]] = true;
    if (i > 0) EXPECT_GE(along(order[i - 1]), along(order[i]) - 1e-4) << "at " << i;
  }
  const std::vector<uint32_t> sorted = order;
  ASSERT_TRUE(sorter.SortOrder(order.data(), kCount));
  EXPECT_EQ(order, sorted);
  // Splats of one depth keep the order they were given in.
  centres.assign(9, 1.0f);
  ASSERT_TRUE(sorter.KeysFromCentres(centres.data(), 3, view.data()));
  std::vector<uint32_t> ties = {2, 0, 1};
  ASSERT_TRUE(sorter.SortOrder(ties.data(), 3));
  EXPECT_EQ(ties, (std::vector<uint32_t>{2, 0, 1}));
}

// The quads carry each splat's number on its four corners, in the sorted
// order; the indices make two triangles of each quad's corners.
TEST(SplatDepthSortTest, QuadsCarryTheOrder) {
  const uint32_t order[] = {4, 0, 9};
  std::vector<float> vertices(3 * kSplatQuadFloats, -1.0f);
  ASSERT_TRUE(WriteSplatQuads(order, 3, vertices.data(), vertices.size()));
  const float c = kSplatQuadCorner;
  const std::vector<float> first = {-c, -c, 4, c, -c, 4, -c, c, 4, c, c, 4};
  EXPECT_EQ(std::vector<float>(vertices.begin(), vertices.begin() + kSplatQuadFloats), first);
  for (uint32_t i = 0; i < 3; ++i) {
    for (uint32_t corner = 0; corner < kSplatQuadCorners; ++corner) {
      EXPECT_EQ(vertices[i * kSplatQuadFloats + corner * kSplatVertexFloats + 2], static_cast<float>(order[i]));
    }
  }
  std::vector<uint32_t> indices(2 * kSplatQuadIndices);
  ASSERT_TRUE(WriteSplatQuadIndices(2, indices.data(), indices.size()));
  EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
  // The largest number the stage reads exactly.
  const uint32_t last = kMaxSortedSplats - 1;
  ASSERT_TRUE(WriteSplatQuads(&last, 1, vertices.data(), vertices.size()));
  EXPECT_EQ(static_cast<uint32_t>(vertices[2]), last);
}

// What the sort and the writers refuse, leaving their outputs as they were.
TEST(SplatDepthSortTest, RefusesBadInput) {
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float centres[6] = {0, 0, -1, 0, 0, -2};
  const std::vector<uint32_t> words(2 * kSplatRecordWords, 0u);
  const std::vector<float> origins(kSplatTileOriginFloats, 0.0f);
  SplatDepthSorter sorter;
  ASSERT_TRUE(sorter.KeysFromCentres(centres, 2, identity));
  const std::vector<uint32_t> keys(sorter.keys(), sorter.keys() + 2);
  uint32_t order[] = {1, 0};
  uint32_t values[] = {5, 6};
  float vertices[kSplatQuadFloats] = {};
  uint32_t indices[kSplatQuadIndices] = {};
  const uint32_t too_large = kMaxSortedSplats;
  const struct {
    const char* what;
    std::function<bool()> call;
  } cases[] = {
      {"keys: too many centres", [&] { return sorter.KeysFromCentres(centres, kMaxSortedSplats + 1, identity); }},
      {"keys: no centres", [&] { return sorter.KeysFromCentres(nullptr, 2, identity); }},
      {"keys: no view", [&] { return sorter.KeysFromCentres(centres, 2, nullptr); }},
      {"records: fewer than asked",
       [&] {
         return sorter.KeysFromRecords(words.data(), words.size() - 1, 2, origins.data(), origins.size(), 1, identity);
       }},
      {"records: short origin block",
       [&] {
         return sorter.KeysFromRecords(words.data(), words.size(), 2, origins.data(), origins.size() - 1, 1, identity);
       }},
      {"records: no words", [&] { return sorter.KeysFromRecords(nullptr, 12, 2, origins.data(), 4000, 1, identity); }},
      {"order: a number past the keys",
       [&] {
         uint32_t bad[] = {0, 2};
         const bool ok = sorter.SortOrder(bad, 2);
         EXPECT_EQ(bad[0], 0u);
         EXPECT_EQ(bad[1], 2u);
         return ok;
       }},
      {"order: more than the limit", [&] { return sorter.SortOrder(order, kMaxSortedSplats + 1); }},
      {"by keys: no keys", [&] { return sorter.SortByKeys(nullptr, values, 2); }},
      {"quads: short buffer", [&] { return WriteSplatQuads(order, 2, vertices, kSplatQuadFloats); }},
      {"quads: a number the stage cannot read", [&] { return WriteSplatQuads(&too_large, 1, vertices, 12); }},
      {"indices: short buffer", [&] { return WriteSplatQuadIndices(2, indices, kSplatQuadIndices); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(sorter.key_count(), 2u);
    EXPECT_EQ(std::vector<uint32_t>(sorter.keys(), sorter.keys() + 2), keys);
    EXPECT_EQ(order[0], 1u);
    EXPECT_EQ(values[0], 5u);
    EXPECT_EQ(vertices[2], 0.0f);
    EXPECT_EQ(indices[1], 0u);
  }
}

}  // namespace
}  // namespace vitrel
