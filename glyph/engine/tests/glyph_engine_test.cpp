// Engines by id, their parameters and process-wide registrations, and the
// system font lookup.
#include "glyph/engine/glyph_engine.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "glyph/engine/system_font_finder.h"
#include "glyph/text/break_iterators.h"
#include "qtk/tests/temp_dir.h"

namespace {

using glyph::GlyphEngine;

TEST(GlyphEngineRegistryTest, EnginesAreFoundByIdExceptIdZeroAndNegativeIds) {
  GlyphEngine zero(GlyphEngine::Param(), 0);
  // Id 7 falls in the slots (2 to 9) and 20 outside them, so both stores are looked up.
  GlyphEngine seven(GlyphEngine::Param(), 7);
  GlyphEngine twenty(GlyphEngine::Param(), 20);
  GlyphEngine negative(GlyphEngine::Param(), -5);
  EXPECT_EQ(GlyphEngine::getEngine(0), nullptr);
  EXPECT_EQ(GlyphEngine::getEngine(7), &seven);
  EXPECT_EQ(GlyphEngine::getEngine(20), &twenty);  // the locked map
  EXPECT_EQ(GlyphEngine::getContext(20), twenty.getOwnContext());
  EXPECT_EQ(GlyphEngine::getContext(20)->engine, twenty.getDataLoader());
  EXPECT_EQ(GlyphEngine::getContext(21), nullptr);
  EXPECT_EQ(GlyphEngine::getEngine(-5), nullptr);
  EXPECT_EQ(GlyphEngine::getContext(0), nullptr);
  // Unregistered engines still work.
  EXPECT_NE(zero.getDataLoader()->getGlyphCache(), nullptr);
  EXPECT_NE(negative.getDataLoader()->getGlyphCache(), nullptr);
}

TEST(GlyphEngineRegistryTest, AnEngineLeavesTheRegistryWithItsDestruction) {
  // Id 9 is the last slot and 33 lives in the map, so removal is checked in both.
  for (int32_t id : {9, 33}) {
    auto engine = std::make_unique<GlyphEngine>(GlyphEngine::Param(), id);
    EXPECT_EQ(GlyphEngine::getEngine(id), engine.get());
    engine.reset();
    EXPECT_EQ(GlyphEngine::getEngine(id), nullptr) << id;
  }
}

TEST(GlyphEngineParamTest, PixelModesOtherThanZeroAndTwoBecomeZero) {
  struct Case {
    int32_t given;
    int32_t kept;
  } cases[] = {{0, 0}, {1, 0}, {2, 2}, {3, 0}, {6, 0}, {-1, 0}};
  for (const Case& c : cases) {
    GlyphEngine::Param param;
    param.pixelMode = c.given;
    // Key 0 keeps these engines out of the registry. The mode is read back from the engine, which
    // holds the corrected value.
    GlyphEngine engine(param, 0);
    EXPECT_EQ(engine.getParam().pixelMode, c.kept) << c.given;
  }
  // The cache sizes reach the caches.
  GlyphEngine::Param param;
  param.GlyphCacheStrategy = glyph::GlyphCacheStrategy(4096, 8);
  GlyphEngine engine(param, 0);
  EXPECT_EQ(engine.getParam().GlyphCacheStrategy.metricsCacheCount, 4096u);
  // A cache needs a count of at least 2, so 8 is enough for rasters.
  EXPECT_TRUE(engine.getDataLoader()->getGlyphCache()->hasRasterCache());
}

// Serves only by its address: the test compares the factory pointer and breaks no text, so null
// iterators do.
class CountingFactory : public glyph::BreakIteractorFactory {
 public:
  std::unique_ptr<glyph::BreakIterator> createLineBreakIterator() override { return nullptr; }
  std::unique_ptr<glyph::BreakIterator> createCharacterIterator() override { return nullptr; }
};

// Registrations reach only engines constructed afterwards; the dump folder
// is the first non-empty path given.
TEST(GlyphEngineRegistrationTest, RegistrationsReachLaterEnginesOnly) {
  // Must be constructed before the registration below, as an engine settles its factory at
  // construction.
  GlyphEngine before(GlyphEngine::Param(), 0);
  CountingFactory factory;
  GlyphEngine::registerGlobalBreakIteratorFactory(&factory);
  // Declared after the factory and so destroyed before it, since this engine keeps the pointer.
  GlyphEngine after(GlyphEngine::Param(), 0);
  EXPECT_NE(dynamic_cast<glyph::DefaultBreakIteractorFactory*>(before.getBreakIteratorFactory()), nullptr);
  EXPECT_FALSE(before.getDataLoader()->breakIteratorFactoryIsGlobal());
  EXPECT_EQ(after.getBreakIteratorFactory(), &factory);
  EXPECT_TRUE(after.getDataLoader()->breakIteratorFactoryIsGlobal());
  // The factory is a local of this test. Without this, engines of later tests would pick up a
  // dangling pointer.
  GlyphEngine::registerGlobalBreakIteratorFactory(nullptr);

  GlyphEngine::setDumpPath("");
  // The path is process-wide and the first one stays, so this holds only while nothing earlier in
  // the process has set one. It also shows that an empty path does not count as the first.
  EXPECT_EQ(GlyphEngine::getDumpPath(), "");
  GlyphEngine::setDumpPath("/tmp/first");
  GlyphEngine::setDumpPath("/tmp/second");
  EXPECT_EQ(GlyphEngine::getDumpPath(), "/tmp/first");
}

// ---------------------------------------------------------------------------
// System fonts below a fixture root.

class SystemFontFinderTest : public ::testing::Test {
 protected:
  // The finder expects both folders below its root; dir_ is already constructed when this body
  // runs.
  SystemFontFinderTest() {
    mkdir((root() + "/fonts").c_str(), 0755);
    mkdir((root() + "/etc").c_str(), 0755);
  }
  std::string root() { return dir_.path(); }
  // An empty file is enough, because the finder goes by existence and not by content. The ASSERT
  // leaves only this helper, not the calling test.
  void Touch(const std::string& relative) {
    FILE* f = fopen((root() + "/" + relative).c_str(), "wb");
    ASSERT_NE(f, nullptr) << relative;
    fclose(f);
  }
  // Opening with "wb" truncates, so each call replaces the previous list.
  void WriteList(const std::string& xml) {
    FILE* f = fopen((root() + "/etc/fonts.xml").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(xml.data(), 1, xml.size(), f);
    fclose(f);
  }
  std::string Find(uint32_t weight) {
    // A marker value, so that a failed find shows as a path left untouched.
    std::string path = "unchanged";
    // The low 16 bits of the style value carry the weight: 600 gives 327680 + 600 = 328280.
    glyph::FontStyle style((5u << 16) | weight);
    glyph::SystemFontFinder(root()).find(path, style);
    return path;
  }

  qtk_test::TempDir dir_;
};

TEST_F(SystemFontFinderTest, RobotoFilesWinByWeight) {
  Touch("fonts/Roboto-Regular.ttf");
  Touch("fonts/Roboto-Bold.ttf");
  // 599 and 600 sit on either side of the boundary between the two files.
  EXPECT_EQ(Find(599), root() + "/fonts/Roboto-Regular.ttf");
  EXPECT_EQ(Find(600), root() + "/fonts/Roboto-Bold.ttf");
  EXPECT_EQ(Find(100), root() + "/fonts/Roboto-Regular.ttf");
  // The engine's lookup reads the root it is given.
  GlyphEngine::setSystemFontRoot(root());
  std::string path;
  glyph::FontStyle style;
  EXPECT_TRUE(GlyphEngine::findSystemFontFile(path, style));
  EXPECT_EQ(path, root() + "/fonts/Roboto-Regular.ttf");
  GlyphEngine engine(GlyphEngine::Param(), 0);
  // Runs the same lookup and makes its result the engine's custom font file.
  EXPECT_TRUE(engine.useSystemFont());
  EXPECT_EQ(engine.getDataLoader()->getCustomFontFile(), root() + "/fonts/Roboto-Regular.ttf");
  GlyphEngine::setSystemFontRoot(glyph::SystemFontFinder::kDefaultRoot);
}

TEST_F(SystemFontFinderTest, TheFontListGivesTheFirstUsableEntryOfTheWeight) {
  // No Roboto files are created here, so the lookup has to go on to the list. The emoji font
  // exists and matches in weight and style; only being a colour font rules it out.
  Touch("fonts/NotoColorEmoji.ttf");
  Touch("fonts/Sans-Light.ttf");
  Touch("fonts/Sans-Regular.ttf");
  Touch("fonts/Sans-Bold.ttf");
  Touch("fonts/Other-Regular.ttf");
  // Exists exactly where "fonts/../outside.ttf" would lead, so the existence check alone would
  // accept it and only the name rule keeps it out.
  Touch("outside.ttf");
  // For weight 400 the search passes the alias (not a family), the emoji font, the ".." name, the
  // italic, the 300 and the missing file. It stops at Sans-Regular.ttf, whose surrounding line
  // breaks and spaces are trimmed, before reaching Other-Regular.ttf.
  WriteList(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<familyset version=\"23\">\n"
      "  <alias name=\"x\" to=\"y\"><font weight=\"400\" style=\"normal\">Other-Regular.ttf</font></alias>\n"
      "  <family name=\"emoji\"><font weight=\"400\" style=\"normal\">NotoColorEmoji.ttf</font></family>\n"
      "  <family><font weight=\"400\" style=\"normal\">../outside.ttf</font>\n"
      "    <font weight=\"400\" style=\"italic\">Sans-Regular.ttf</font>\n"
      "    <font weight=\"300\" style=\"normal\">Sans-Light.ttf</font>\n"
      "    <font weight=\"400\" style=\"normal\">Missing.ttf</font>\n"
      "    <font weight=\"400\" style=\"normal\">\n      Sans-Regular.ttf\n    </font>\n"
      "    <font weight=\"700\" style=\"normal\">Sans-Bold.ttf</font>\n"
      "    <font weight=\"400\" style=\"normal\">Other-Regular.ttf</font>\n"
      "  </family>\n"
      "</familyset>\n");
  EXPECT_EQ(Find(400), root() + "/fonts/Sans-Regular.ttf");
  // Weights from 600 up search the list for 700, so 650 gets the bold entry.
  EXPECT_EQ(Find(650), root() + "/fonts/Sans-Bold.ttf");

  // Nothing usable, or a list that does not parse: the path stays.
  WriteList("<familyset><family><font weight=\"400\" style=\"normal\">NotoColorEmoji.ttf</font></family></familyset>");
  // Sans-Regular.ttf is still in the folder, but only listed files are considered.
  EXPECT_EQ(Find(400), "unchanged");
  // Both elements are left open, which makes the parse fail.
  WriteList("<familyset><family>");
  EXPECT_EQ(Find(400), "unchanged");
  // A list that cannot be read ends like one without a usable entry.
  remove((root() + "/etc/fonts.xml").c_str());
  EXPECT_EQ(Find(400), "unchanged");
}

}  // namespace
