// Text layout from several threads at once over one engine: the
// process-wide HarfBuzz face and font functions, the per-thread HarfBuzz
// font and buffer, the default truncators and the engine's caches are
// shared; every thread gets the spans one thread alone gets.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "glyph/layout/tests/layout_test_support.h"
#include "glyph/layout/text_layout.h"

namespace glyph {
namespace {

using layout_test::TestEngine;

constexpr int kLayoutThreads = 4;
constexpr int kLayoutRounds = 50;

const std::vector<std::string>& MtTexts() {
  static const std::vector<std::string> texts = {
      "Oak Avenue 4",
      "\xE6\xA9\xA1\xE6\xA0\x91\xE5\xA4\xA7\xE9\x81\x93"
      "4",
      "\xD7\xA7\xD7\x95 1 (\xD7\x90\xD7\x93\xD7\x95\xD7\x9D)",
      "Central Park and Silver River",
      "\xD8\xB4\xD8\xA7\xD8\xB1\xD8\xB9 \xD8\xA7\xD9\x84\xD9\x85\xD9\x84\xD9\x83 12",
      "Cafe\xCC\x81 \xE0\xB8\xAA\xE0\xB8\xB8\xE0\xB8\x82"};
  return texts;
}

std::vector<float> Positions(const TextLayoutSpan& span) {
  std::vector<float> out;
  for (const TextLayoutGlyph& g : span.glyphs) {
    out.push_back(g.x);
    out.push_back(g.y);
  }
  out.push_back(span.w);
  out.push_back(span.h);
  return out;
}

class TextLayoutMtEngines : public ::testing::TestWithParam<bool> {};

// Both breaking modes: at any glyph, and at the line iterator's breaks
// (each thread's iterators cloned from the engine's ICU prototypes).
TEST_P(TextLayoutMtEngines, ThreadsLayOutAsOneThreadDoes) {
  for (int32_t textBreak : {0, 1}) {
    SCOPED_TRACE(textBreak);
    TestEngine test(GetParam());
    const Font font = test.MakeFont(24.0f);
    TextLayoutParam param;
    param.maxWidth = 70.0f;
    param.lineClamp = 2;
    param.textTruncating = 1;
    param.textAlign = 1;
    param.textBreak = textBreak;
    std::vector<std::vector<float>> expected;
    for (const std::string& text : MtTexts()) {
      TextLayoutSpan span;
      TextLayout::layoutText(test.context, text.data(), text.size(), font, param, span);
      expected.push_back(Positions(span));
    }
    std::vector<int> mismatches(kLayoutThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kLayoutThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < kLayoutRounds; ++round) {
          for (size_t i = 0; i < MtTexts().size(); ++i) {
            TextLayoutSpan span;
            TextLayout::layoutText(test.context, MtTexts()[i].data(), MtTexts()[i].size(), font, param, span);
            if (Positions(span) != expected[i]) ++mismatches[t];
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kLayoutThreads; ++t) EXPECT_EQ(mismatches[t], 0) << t;
  }
}

INSTANTIATE_TEST_SUITE_P(PlainAndHarfBuzz, TextLayoutMtEngines, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "HarfBuzz" : "Plain"; });

}  // namespace
}  // namespace glyph
