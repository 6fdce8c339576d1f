/*
 * Drives the Java font loader, the break iterators and the host registration inside a real JVM.
 * Tests that call Script() install a scripted Java host, set its next answer through static
 * methods and compare what the loader makes of it; the others run against the regular Java host.
 * The fixture loads the runtime before each test, since the loader depends on the classes cached
 * there, and puts the regular host back afterwards if it was replaced.
 */
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <thread>
#include <vector>

#include "devkit/font_loader/freetype_font_loader.h"
#include "devkit/jvm/jvm_test.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/engine/glyph_font.h"
#include "glyph/text/glyph_bitmap.h"
#include "jni/engine/library_load.h"
#include "jni/glyph/glyph_bridge.h"

namespace {

constexpr char kScripted[] = "com/tessarin/base/hostkit/ScriptedGlyphHost";

// The request points into `text` and does not copy it. The count is in UTF-16 units, so one
// character outside the basic plane counts as 2.
glyph::GlyphDataRequest RequestOf(const std::u16string& text, const glyph::Font& font) {
  glyph::GlyphDataRequest request;
  request.units = reinterpret_cast<const uint16_t*>(text.data());
  request.count = static_cast<uint32_t>(text.size());
  request.font = font;
  return request;
}

class GlyphBridgeJvmTest : public devkit::JvmTest {
 protected:
  // A fatal failure here keeps the test body from running, so no test works with uncached classes.
  void SetUp() override {
    JvmTest::SetUp();
    ASSERT_EQ(orvo_jni::loadRuntime(vm_), orvo_jni::kJniVersion);
    ASSERT_TRUE(orvo_jni::glyphClassesCached());
    ASSERT_TRUE(orvo_jni::breakIteratorClassCached());
  }
  void TearDown() override {
    // Has to come before the base class's TearDown, as the call still needs the JVM environment.
    if (scripted_) CallStatic("restore", "()V");
    JvmTest::TearDown();
  }

  void Script() {
    CallStatic("install", "()V");
    scripted_ = true;
  }
  // Returns void because the ASSERT macros leave the function with a plain return. The arguments
  // pass through C varargs, where a Java float is read as a double; that is why callers can write
  // 1.5 for an F parameter.
  template <class... Args>
  void CallStatic(const char* name, const char* signature, Args... args) {
    jclass cls = env_->FindClass(kScripted);
    ASSERT_NE(cls, nullptr);
    env_->CallStaticVoidMethod(cls, env_->GetStaticMethodID(cls, name, signature), args...);
    ASSERT_FALSE(env_->ExceptionCheck());
    env_->DeleteLocalRef(cls);
  }
  // Gives the bytes of the last request the scripted host received, or an empty vector when there
  // are none or the call threw.
  std::vector<uint8_t> LastRequest() {
    jclass cls = env_->FindClass(kScripted);
    auto bytes =
        static_cast<jbyteArray>(env_->CallStaticObjectMethod(cls, env_->GetStaticMethodID(cls, "lastRequest", "()[B")));
    std::vector<uint8_t> out;
    if (!env_->ExceptionCheck() && bytes != nullptr) {
      out.resize(static_cast<size_t>(env_->GetArrayLength(bytes)));
      env_->GetByteArrayRegion(bytes, 0, static_cast<jsize>(out.size()), reinterpret_cast<jbyte*>(out.data()));
      env_->DeleteLocalRef(bytes);
    }
    env_->DeleteLocalRef(cls);
    return out;
  }
  // The caller owns the returned local reference and deletes it.
  jbyteArray Bytes(const std::vector<uint8_t>& bytes) {
    jbyteArray array = env_->NewByteArray(static_cast<jsize>(bytes.size()));
    env_->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<const jbyte*>(bytes.data()));
    return array;
  }

  // Set by Script(), so that TearDown restores the host only in tests that replaced it.
  bool scripted_ = false;
  orvo_jni::JavaFontLoader loader_;
  glyph::Font font_{nullptr, "Sans", glyph::FontStyle(), 14.7f};
};

TEST_F(GlyphBridgeJvmTest, MetricsAnswersAreReadAndTheRequestArrivesWhole) {
  Script();
  CallStatic("answerMetrics", "(ZIIFFF)V", JNI_TRUE, 12, 7, 1.5, -2.25, 13.5);
  glyph::GlyphMetrics metrics;
  // One character but two UTF-16 units, which shows that a surrogate pair reaches Java unsplit.
  const std::u16string grin = u"\U0001F600";
  ASSERT_TRUE(loader_.loadGlyphMetrics(RequestOf(grin, font_), metrics));
  EXPECT_FLOAT_EQ(metrics.w, 12.0f);
  EXPECT_FLOAT_EQ(metrics.h, 7.0f);
  EXPECT_FLOAT_EQ(metrics.l, 1.5f);
  EXPECT_FLOAT_EQ(metrics.t, -2.25f);
  EXPECT_FLOAT_EQ(metrics.ad, 13.5f);
  EXPECT_EQ(LastRequest(), orvo_jni::glyphRequestBytes(RequestOf(grin, font_)));

  // The refused answer carries 1 x 1, unlike the 12 x 7 before it, so a record overwritten in
  // spite of the failure would show.
  CallStatic("answerMetrics", "(ZIIFFF)V", JNI_FALSE, 1, 1, 0.0, 0.0, 0.0);
  EXPECT_FALSE(loader_.loadGlyphMetrics(RequestOf(u"a", font_), metrics));
  EXPECT_FLOAT_EQ(metrics.w, 12.0f);  // a failed answer leaves the record
}

TEST_F(GlyphBridgeJvmTest, RasterAnswers) {
  Script();
  struct Case {
    const char* what;
    bool success;
    bool buffer;
    std::vector<uint8_t> pixels;
    int size, width, height, mode;
    // `result` is the expected return value, `replaced` whether the raster must end up with a new
    // bitmap. The case without a buffer is the one where they differ: it succeeds and keeps the
    // old bitmap.
    bool result;
    bool replaced;
  };
  // Each failing case breaks one condition. The 64 bytes claimed match the 8 x 8 box, but the
  // array has 2; a 3 x 2 box needs 6 pixels and gets 2; with mode 9 the 2 pixels do fill the 1 x 2
  // box, so the mode alone is at fault.
  const Case cases[] = {
      {"3 x 2 coverage", true, true, {1, 2, 3, 4, 5, 6}, 6, 3, 2, 0, true, true},
      {"no buffer", true, false, {}, 0, 0, 0, 0, true, false},
      {"empty buffer", true, true, {}, 0, 0, 0, 0, false, false},
      {"failed", false, true, {1, 2}, 2, 1, 2, 0, false, false},
      {"size past the array", true, true, {1, 2}, 64, 8, 8, 0, false, false},
      {"pixels short of the box", true, true, {1, 2}, 2, 3, 2, 0, false, false},
      {"unknown pixel mode", true, true, {1, 2}, 2, 1, 2, 9, false, false},
  };
  for (const Case& c : cases) {
    // A null array stands for no buffer and a zero-length array for an empty one; the loader must
    // tell them apart.
    jbyteArray buffer = c.buffer ? Bytes(c.pixels) : nullptr;
    CallStatic("answerRaster", "(Z[BIIII)V", c.success ? JNI_TRUE : JNI_FALSE, buffer, c.size, c.width, c.height,
               c.mode);
    if (buffer != nullptr) env_->DeleteLocalRef(buffer);
    glyph::GlyphRasterData raster;
    // A bitmap of its own per case lets the pointer comparison below reveal a replacement.
    auto before = vitrel::MakeSmart<glyph::GlyphBitmap>();
    raster.bitmap = before;
    EXPECT_EQ(loader_.loadGlyphRaster(RequestOf(u"a", font_), raster), c.result) << c.what;
    EXPECT_EQ(raster.bitmap != before, c.replaced) << c.what;
    if (c.replaced) {
      ASSERT_TRUE(raster.bitmap->hasData());
      EXPECT_EQ(raster.bitmap->width(), c.width);
      EXPECT_EQ(raster.bitmap->height(), c.height);
      EXPECT_EQ(std::vector<uint8_t>(raster.bitmap->data(), raster.bitmap->data() + raster.bitmap->size()), c.pixels);
    }
  }
}

TEST_F(GlyphBridgeJvmTest, AThrowingHostFailsTheLoadAndLeavesNoExceptionPending) {
  Script();
  CallStatic("answerFontMetrics", "(ZFFFF)V", JNI_TRUE, 11.25, 3.0, 0.5, 14.75);
  // The valid answer is set before the throwing starts, so the first load can fail only through
  // the exception. The second load then succeeds with that same answer, which proves the loader
  // still works after a throw.
  CallStatic("throwInstead", "(Z)V", JNI_TRUE);
  glyph::FontMetrics metrics;
  glyph::FontMetricsRequest request;
  request.size = 12.0f;
  EXPECT_FALSE(loader_.loadFontMetrics(request, metrics));
  EXPECT_FALSE(env_->ExceptionCheck());
  CallStatic("throwInstead", "(Z)V", JNI_FALSE);
  ASSERT_TRUE(loader_.loadFontMetrics(request, metrics));
  EXPECT_FLOAT_EQ(metrics.at, 11.25f);
  EXPECT_FLOAT_EQ(metrics.ht, 14.75f);
}

TEST_F(GlyphBridgeJvmTest, BatchesAnswerEveryEntryInOrder) {
  Script();
  CallStatic("answerMetrics", "(ZIIFFF)V", JNI_TRUE, 5, 6, 0.0, 1.0, 7.0);
  std::vector<glyph::GlyphDataRequest> requests = {RequestOf(u"a", font_), RequestOf(u"b", font_)};
  std::vector<glyph::GlyphMetrics> metrics(5);  // surplus entries go
  EXPECT_TRUE(loader_.loadGlyphMetricsBatch(requests, metrics));
  ASSERT_EQ(metrics.size(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(metrics[i].index, i);
    EXPECT_FLOAT_EQ(metrics[i].ad, 7.0f);
  }
  // Both answers now fail, yet the list must still grow from 0 to 2 entries with their indexes set
  // and no bitmaps.
  CallStatic("answerRaster", "(Z[BIIII)V", JNI_FALSE, nullptr, 0, 0, 0, 0);
  std::vector<glyph::GlyphRasterData> rasters;
  EXPECT_TRUE(loader_.loadGlyphRasterBatch(requests, rasters));  // true whatever the single results
  ASSERT_EQ(rasters.size(), 2u);
  EXPECT_EQ(rasters[1].index, 1u);
  EXPECT_EQ(rasters[1].bitmap, nullptr);
}

// Positions of Java's break iterators: the first answered position is
// given by first(), the rest by next() until -1.
TEST_F(GlyphBridgeJvmTest, BreakIteratorsWalkJavasPositions) {
  orvo_jni::JavaBreakIteratorFactory factory;
  struct Case {
    bool lines;
    std::u16string text;
    std::vector<int32_t> next;
  };
  // Positions count UTF-16 units and include the end of the text. "a b" can break after the space,
  // at 2, and ends at 3; two ideographs can break between them, at 1. A letter with its combining
  // accent, or a surrogate pair, is one character of 2 units, so no position 1 appears.
  const Case cases[] = {
      {true, u"a b", {2, 3}},
      {true, u"\u4E2D\u6587", {1, 2}},
      {false, u"e\u0301x", {2, 3}},
      {false, u"\U0001F600!", {2, 3}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<glyph::BreakIterator> it =
        c.lines ? factory.createLineBreakIterator() : factory.createCharacterIterator();
    it->setText(reinterpret_cast<const uint16_t*>(c.text.data()), c.text.size());
    EXPECT_EQ(it->first(), 0);
    std::vector<int32_t> seen;
    // The limit of 16 ends the loop, and fails the comparison, should an iterator never answer -1.
    for (int32_t at = it->next(); at != -1 && seen.size() < 16; at = it->next()) seen.push_back(at);
    EXPECT_EQ(seen, c.next);
    // The end is lasting: asking again after -1 gives -1 again.
    EXPECT_EQ(it->next(), -1);
  }
  std::unique_ptr<glyph::BreakIterator> empty = factory.createLineBreakIterator();
  empty->setText(nullptr, 0);
  EXPECT_EQ(empty->first(), 0);
  EXPECT_EQ(empty->next(), -1);
}

// The java.awt host against the FreeType loader over the same fonts, from
// a native pool thread.
TEST_F(GlyphBridgeJvmTest, TheAwtHostMeasuresLikeFreeType) {
  platform::FreeTypeFontLoader freetype(platform::FontFiles::FromEnvironment());
  ASSERT_TRUE(freetype.ready()) << "fonts missing: run scripts/setup.sh";
  glyph::Font font(nullptr, 48.0f);
  glyph::FontMetrics line;
  glyph::FontMetricsRequest lineRequest;
  lineRequest.size = 48.0f;
  // The style is a pointer obtained from `font`, so the font has to outlive the request.
  lineRequest.style = &font.getFaceWord();
  ASSERT_TRUE(freetype.loadFontMetrics(lineRequest, line));

  bool served = false;
  glyph::GlyphMetrics java;
  glyph::GlyphRasterData javaRaster;
  std::vector<std::string> unserved;
  // The thread starts without a JNI environment, so the loader must attach it. The lambda only
  // records results; they are checked after the join, which also makes its writes visible here.
  std::thread pool([&] {
    orvo_jni::JavaFontLoader loader;
    glyph::Font withMetrics = font;
    served = loader.loadGlyphMetrics(RequestOf(u"A", font), java) &&
             loader.loadGlyphRaster(RequestOf(u"A", font), javaRaster);
    // Every character of the fixture names, Latin, CJK and Hebrew.
    const std::u16string names[] = {u"Riverside Park", u"\u4E2D\u5173\u6751\u5927\u8857",
                                    u"\u05EA\u05DC \u05D0\u05D1\u05D9\u05D1"};
    for (const std::u16string& name : names) {
      // Taking one unit at a time works because these names have no surrogate pairs. The spaces
      // are requested too and must also have metrics.
      for (char16_t unit : name) {
        glyph::GlyphMetrics m;
        if (!loader.loadGlyphMetrics(RequestOf(std::u16string(1, unit), font), m)) {
          unserved.push_back(std::to_string(unit));
        }
      }
    }
  });
  pool.join();
  ASSERT_TRUE(served);
  EXPECT_TRUE(unserved.empty()) << unserved.size() << " characters without metrics";

  glyph::GlyphMetrics ft;
  ASSERT_TRUE(freetype.loadGlyphMetrics(RequestOf(u"A", font), ft));
  // The two rasterizers round and hint differently, so the advance may differ by 1 and the box by
  // 2.
  EXPECT_NEAR(java.ad, ft.ad, 1.0f);
  EXPECT_NEAR(java.w, ft.w, 2.0f);
  EXPECT_NEAR(java.h, ft.h, 2.0f);
  EXPECT_NEAR(java.l, ft.l, 2.0f);
  EXPECT_NEAR(java.t, ft.t, 2.0f);
  ASSERT_NE(javaRaster.bitmap, nullptr);
  EXPECT_EQ(javaRaster.bitmap->pixelMode(), glyph::kPixelModeCoverage);
  // No tolerance here: raster and metrics come from the same host and must agree on the box
  // exactly.
  EXPECT_EQ(javaRaster.bitmap->width(), static_cast<uint16_t>(java.w));
  EXPECT_EQ(javaRaster.bitmap->height(), static_cast<uint16_t>(java.h));
}

// Registered once however many threads ask; engines made afterwards load
// their glyphs and breaks from Java.
TEST_F(GlyphBridgeJvmTest, AnEngineMadeAfterTheRegistrationUsesTheJavaHost) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([] { orvo_jni::registerJavaGlyphHost(); });
  for (std::thread& t : threads) t.join();
  // Has to be made after the threads have joined, since the registration must be complete by then.
  glyph::GlyphEngine engine(glyph::GlyphEngine::Param(), 0);
  // The cast gives null for any other loader type, so this checks which class the engine holds,
  // not merely that it has one.
  EXPECT_NE(dynamic_cast<orvo_jni::JavaFontLoader*>(engine.getDataLoader()->getFontLoader()), nullptr);
  EXPECT_NE(dynamic_cast<orvo_jni::JavaBreakIteratorFactory*>(engine.getBreakIteratorFactory()), nullptr);
  float ascent = 0.0f;
  // Asks for the metrics on another native thread, which takes the whole path from a font through
  // the engine to Java. An ascent above 20 at size 30 rules out an unfilled zero record.
  std::thread layout([&] {
    glyph::Font font(engine.getOwnContext(), 30.0f);
    ascent = font.getFontMetrics().at;
  });
  layout.join();
  EXPECT_GT(ascent, 20.0f);
}

}  // namespace
