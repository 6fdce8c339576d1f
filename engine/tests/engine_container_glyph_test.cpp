// The engine container makes the glyph engines of the process: engine 1
// with 4096 metrics and 8 rasters, engine 3 with the default cache sizes,
// both with the host's font loader registered before the container's first
// use (here the FreeType stand-in, registered for every test of this
// program before any test runs).
#include <gtest/gtest.h>

#include "devkit/font_loader/freetype_font_loader.h"
#include "devkit/font_loader/icu_break_iterators.h"
#include "engine/orvo_engine_container.h"
#include "glyph/engine/glyph_engine.h"

namespace {

class HostFontLoaderEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { platform::RegisterHostFontLoader(); }
};

const ::testing::Environment* const kHostFonts =
    ::testing::AddGlobalTestEnvironment(new HostFontLoaderEnvironment);  // gtest owns it

TEST(EngineContainerGlyphTest, TheContainerMakesGlyphEnginesOneAndThreeOnce) {
  OrvoEngineContainer* container = OrvoEngineContainer::instance();
  ASSERT_NE(container, nullptr);
  glyph::GlyphEngine* normal = glyph::GlyphEngine::getEngine(1);
  glyph::GlyphEngine* custom = glyph::GlyphEngine::getEngine(3);
  ASSERT_NE(normal, nullptr);
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(normal->getParam().GlyphCacheStrategy.metricsCacheCount, 4096u);
  EXPECT_EQ(normal->getParam().GlyphCacheStrategy.rasterCacheCount, 8u);
  EXPECT_EQ(custom->getParam().GlyphCacheStrategy.metricsCacheCount, 2048u);
  EXPECT_EQ(custom->getParam().GlyphCacheStrategy.rasterCacheCount, 16u);
  for (glyph::GlyphEngine* engine : {normal, custom}) {
    EXPECT_NE(dynamic_cast<platform::FreeTypeFontLoader*>(engine->getDataLoader()->getFontLoader()), nullptr);
    EXPECT_EQ(engine->getBreakIteratorFactory(), platform::IcuBreakIteractorFactory::Global());
  }
  EXPECT_EQ(OrvoEngineContainer::instance(), container);
  EXPECT_EQ(glyph::GlyphEngine::getEngine(1), normal);
  // The engines measure text.
  glyph::Font font(glyph::GlyphEngine::getContext(1), 24.0f);
  EXPECT_GT(font.getFontMetrics().ht, 0.0f);
  (void)kHostFonts;
}

}  // namespace
