// Text layout of a glyph engine whose glyphs and line breaks come from the
// Java host, on a native pool thread as the label layout runs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devkit/jvm/jvm_test.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/layout/text_layout.h"
#include "jni/engine/library_load.h"
#include "jni/glyph/glyph_bridge.h"

namespace {

class TextLayoutJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    ASSERT_EQ(orvo_jni::loadRuntime(vm_), orvo_jni::kJniVersion);
    engine_ = std::make_unique<glyph::Engine>(0);
    engine_->init(glyph::GlyphEngineParam());
    engine_->setFontLoaderCreator(&orvo_jni::JavaFontLoader::Create, nullptr);
    engine_->registerBreakIteratorFactory(&factory_, true);
    context_.engine = engine_.get();
  }
  void TearDown() override {
    engine_.reset();
    JvmTest::TearDown();
  }

  // Lays `text` out on a native thread of its own.
  glyph::TextLayoutSpan LayOut(const std::string& text, const glyph::TextLayoutParam& param) {
    glyph::TextLayoutSpan span;
    std::thread pool([&] {
      glyph::Font font(&context_, 24.0f);
      glyph::TextLayout::layoutText(context_, text.data(), text.size(), font, param, span);
    });
    pool.join();
    return span;
  }

  orvo_jni::JavaBreakIteratorFactory factory_;
  std::unique_ptr<glyph::Engine> engine_;
  glyph::Context context_;
};

TEST_F(TextLayoutJvmTest, TheFixtureNamesAreLaidOutWithJavaGlyphs) {
  struct Case {
    const char* name;
    size_t glyphs;
  };
  const Case cases[] = {
      {"Riverside Park", 14},
      {"\xE4\xB8\xAD\xE5\x85\xB3\xE6\x9D\x91\xE5\xA4\xA7\xE8\xA1\x97", 5},  // 中关村大街
      {"\xD7\xAA\xD7\x9C \xD7\x90\xD7\x91\xD7\x99\xD7\x91", 7},             // תל אביב
  };
  for (const Case& c : cases) {
    const glyph::TextLayoutSpan span = LayOut(c.name, glyph::TextLayoutParam());
    ASSERT_EQ(span.glyphs.size(), c.glyphs) << c.name;
    for (const glyph::TextLayoutGlyph& g : span.glyphs) {
      EXPECT_GT(g.metrics.ad, 0.0f) << c.name;
    }
  }
}

// A line narrower than "Hello world" wraps at the space that Java's line
// iterator gives.
TEST_F(TextLayoutJvmTest, LinesBreakWhereJavaSays) {
  const std::string text = "Hello world";
  const glyph::TextLayoutSpan whole = LayOut(text, glyph::TextLayoutParam());
  ASSERT_EQ(whole.glyphs.size(), text.size());
  glyph::TextLayoutParam param;
  param.textBreak = 1;
  param.maxWidth = whole.glyphs[7].rightEdge();  // "Hello wo"
  const glyph::TextLayoutSpan span = LayOut(text, param);
  ASSERT_EQ(span.lines.size(), 2u);
  EXPECT_EQ(span.lines[1].start, 6u);
  EXPECT_EQ(span.lines[1].count, 5u);
}

}  // namespace
