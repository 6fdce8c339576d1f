// ETC2 encoding with mipmaps runs a filter thread per generated level, each
// waiting for the one before it while the caller encodes: several encodings
// at once, each with its own chain, give the output of one alone.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>
#include <vector>

#include "qtk/codec/etc_helper.h"

namespace etc_helper_mt_test {
namespace {

std::vector<uint8_t> Encode(const std::vector<uint8_t>& px, int32_t side) {
  vitrel::PixelFormat format = vitrel::kPixelFormatRGBA8;
  uint32_t length = 0;
  vitrel::Vector2i size;
  size.x = side;
  size.y = side;
  uint8_t* out =
      vitrel::EtcHelper::Encode2ETC2(px.data(), static_cast<uint32_t>(px.size()), format, true, size, length);
  std::vector<uint8_t> bytes;
  if (out != nullptr) bytes.assign(out, out + length);
  free(out);
  return bytes;
}

TEST(EtcEncodeMtTest, ConcurrentEncodingsWithChainsMatchASingleOne) {
  // 1024 x 1024: the base level spans several parts, so encoding overlaps
  // the filtering of the next levels.
  constexpr int32_t kSide = 1024;
  std::vector<uint8_t> px(size_t{kSide} * kSide * 4);
  uint32_t x = 7;
  for (size_t i = 0; i < px.size(); ++i) {
    x = x * 1664525u + 1013904223u;
    px[i] = static_cast<uint8_t>(((i / 4) % kSide) / 4 + (x >> 29));
  }
  const std::vector<uint8_t> reference = Encode(px, kSide);
  ASSERT_FALSE(reference.empty());

  constexpr int kThreads = 3;
  std::vector<std::vector<uint8_t>> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] { results[t] = Encode(px, kSide); });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(results[t], reference) << t;
}

}  // namespace
}  // namespace etc_helper_mt_test
