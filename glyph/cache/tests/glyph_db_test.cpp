/*
 * Drives CZvGlyphDB through opening, initialising, flushing and clearing, against real glyph
 * engines and a scratch store directory. A database holds no proxy until CheckInit runs after
 * Open, and it becomes initialised only once the engine with its id exists; the proxy is then
 * installed in that engine's data loader. The fixture routes host log lines into a recording sink,
 * so a failed initialisation can be checked by its text. Files on disk are inspected by name, to
 * tell a clear of the memory from a clear that also deletes the store files.
 */
#include "glyph/cache/glyph_db.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "glyph/cache/glyph_loader_proxy.h"
#include "glyph/cache/glyph_store.h"
#include "glyph/cache/tests/glyph_test_support.h"
#include "glyph/engine/glyph_engine.h"
#include "qtk/host_hooks.h"

namespace {

using glyph_test::Request;

// Glyph engines made by the tests (removed from the registry when they go).
class TestEngines {
 public:
  // The map owns the engine and the returned pointer is borrowed. A second call with the same id
  // builds the new engine before the old one is destroyed, so the tests use each id once.
  glyph::GlyphEngine* Make(int32_t id) {
    engines_[id] = std::make_unique<glyph::GlyphEngine>(glyph::GlyphEngine::Param(), id);
    return engines_[id].get();
  }
  static glyph::FontLoaderProxy* Installed(glyph::GlyphEngine* engine) {
    return engine->getDataLoader()->getFontLoaderProxy();
  }

 private:
  std::map<int32_t, std::unique_ptr<glyph::GlyphEngine>> engines_;
};

// Keeps each host log call as one string, "module|tag|level|text", so that a test can search for a
// prefix such as "mapcore|label|4|".
class RecordingSink : public qtk::IHostLogSink {
 public:
  void Log(const char* module, const char* tag, const char*, int, int, int level, const char* format, ...) override {
    // Longer messages are cut to 255 characters plus the terminator; a searched text has to lie
    // within that length.
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    lines.push_back(std::string(module) + "|" + tag + "|" + std::to_string(level) + "|" + text);
  }
  std::vector<std::string> lines;
};

class GlyphDBTest : public ::testing::Test {
 protected:
  GlyphDBTest() {
    hooks_.SetLogSink(&sink_);
    qtk::HostHooks::Install(&hooks_);
  }
  // The destructor body runs before the members are destroyed, so the global hook pointer is
  // dropped while hooks_ and sink_ still exist.
  ~GlyphDBTest() override { qtk::HostHooks::Install(nullptr); }

  TestEngines engines_;
  RecordingSink sink_;
  qtk::HostHooks hooks_;
  glyph_test::ScratchStore store_;
};

TEST_F(GlyphDBTest, InitialisesOnceItsEngineExistsAndUninstallsWhenDestroyed) {
  auto db = std::make_unique<CZvGlyphDB>(store_.loader());
  EXPECT_EQ(db->GetProxy(), nullptr);
  EXPECT_FALSE(db->NeedsFlush());
  EXPECT_FALSE(db->Flush());
  // Open succeeds without the engine; only CheckInit looks for it.
  EXPECT_TRUE(db->Open("fonts-2.1", 3, "custom_"));

  // Engine 3 does not exist: not ready, reported to the host, tried again
  // later with the same proxy.
  db->CheckInit();
  EXPECT_FALSE(db->IsInitialised());
  maco::CZvGlyphLoaderProxy* proxy = db->GetProxy();
  ASSERT_NE(proxy, nullptr);
  ASSERT_EQ(sink_.lines.size(), 1u);
  EXPECT_NE(sink_.lines[0].find("mapcore|label|4|"), std::string::npos);
  EXPECT_NE(sink_.lines[0].find("engineId 3 version " + maco::GlyphFontVersionText("fonts-2.1") + " not ready"),
            std::string::npos);
  EXPECT_FALSE(db->NeedsFlush());
  // The digit 4 before the suffix is kGlyphRecordRevision, appended to the version text.
  EXPECT_EQ(proxy->GetIndexFileName(), "custom_jq_i18n_glyph_idx_" + maco::GlyphFontVersionText("fonts-2.1") + "4.kpz");

  glyph::GlyphEngine* engine = engines_.Make(3);
  db->CheckInit();
  EXPECT_TRUE(db->IsInitialised());
  // The failed attempt already made the proxy. The second one has to reuse it, or pointers taken
  // earlier would dangle.
  EXPECT_EQ(db->GetProxy(), proxy);
  EXPECT_EQ(TestEngines::Installed(engine), proxy);
  db->CheckInit();  // nothing more
  EXPECT_EQ(sink_.lines.size(), 1u);

  // Nothing is pending, yet the result is true: false is what Flush gave while there was no proxy.
  EXPECT_TRUE(db->Flush());
  // The engine outlives the database here, so the database must take its proxy out of the engine,
  // which would otherwise keep a pointer to a destroyed object.
  db.reset();
  EXPECT_EQ(TestEngines::Installed(engine), nullptr);
}

TEST_F(GlyphDBTest, ClearingEmptiesTheProxyAndOptionallyItsFiles) {
  engines_.Make(1);
  CZvGlyphDB db(store_.loader());
  EXPECT_TRUE(db.ClearGlyphDB(true));  // no proxy yet
  db.Open("v", 1, "normal_");
  db.CheckInit();
  ASSERT_TRUE(db.IsInitialised());
  maco::CZvGlyphLoaderProxy* proxy = db.GetProxy();
  // Sixteen bitmaps exceed kGlyphPendingBitmapLimit (15), which makes a flush due by count,
  // without waiting for the interval.
  for (uint32_t c = 0; c < 16; ++c) proxy->putGlyphRaster(Request(c), glyph_test::Bitmap(2, 2));
  EXPECT_TRUE(db.NeedsFlush());
  EXPECT_TRUE(db.Flush());
  // One index file and one bitmap file.
  EXPECT_EQ(maco::ListGlyphStoreFiles(store_.directory()).size(), 2u);

  EXPECT_TRUE(db.ClearGlyphDB(false));
  EXPECT_EQ(maco::ListGlyphStoreFiles(store_.directory()).size(), 2u);
  glyph::GlyphRasterData result;
  EXPECT_TRUE(proxy->getGlyphRaster(Request(5), result));  // back from the files
  EXPECT_TRUE(db.ClearGlyphDB(true));
  EXPECT_TRUE(maco::ListGlyphStoreFiles(store_.directory()).empty());
  EXPECT_FALSE(proxy->getGlyphRaster(Request(5), result));
  EXPECT_EQ(db.GetProxy(), proxy);  // clearing keeps the proxy
}

// A database asked to initialise before it is opened knows no store prefix
// yet: it makes no proxy and deletes nothing, and once opened it purges the
// outdated files of its own prefix only.
TEST_F(GlyphDBTest, CheckInitBeforeOpenLeavesEveryPrefixsFilesAlone) {
  // The engine exists from the start, so the absent Open is the only reason left for the first
  // CheckInit to do nothing.
  engines_.Make(1);
  const std::string current = maco::GlyphFontVersionText("v") + "4";
  const std::vector<std::string> kept = {
      "custom_jq_i18n_glyph_idx_777.kpz",
      "custom_jq_i18n_glyph_buffer_777.kpz",
      "normal_jq_i18n_glyph_idx_" + current + ".kpz",
  };
  // One file has another version under the current marker, the other carries the earlier marker;
  // both belong to the prefix opened below.
  const std::vector<std::string> outdated = {"normal_jq_i18n_glyph_idx_777.kpz", "normal_jq_i18n_metrics_777.kpz"};
  auto touch = [this](const std::string& name) {
    FILE* f = fopen((store_.directory() + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    fclose(f);
  };
  auto exists = [this](const std::string& name) {
    FILE* f = fopen((store_.directory() + "/" + name).c_str(), "rb");
    if (f != nullptr) fclose(f);
    return f != nullptr;
  };
  for (const std::string& name : kept) touch(name);
  for (const std::string& name : outdated) touch(name);

  CZvGlyphDB db(store_.loader());
  db.CheckInit();
  EXPECT_FALSE(db.IsInitialised());
  EXPECT_EQ(db.GetProxy(), nullptr);
  EXPECT_FALSE(db.NeedsFlush());
  for (const std::string& name : kept) EXPECT_TRUE(exists(name)) << name;
  for (const std::string& name : outdated) EXPECT_TRUE(exists(name)) << name;

  db.Open("v", 1, "normal_");
  db.CheckInit();
  ASSERT_TRUE(db.IsInitialised());
  EXPECT_EQ(db.GetProxy()->GetIndexFileName(), "normal_jq_i18n_glyph_idx_" + current + ".kpz");
  for (const std::string& name : kept) EXPECT_TRUE(exists(name)) << name;
  for (const std::string& name : outdated) EXPECT_FALSE(exists(name)) << name;
}

}  // namespace
