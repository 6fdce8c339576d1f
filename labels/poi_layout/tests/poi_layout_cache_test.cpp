/*
 * Tests the POI layout cache against a real SQLite store in a temporary directory, plus a few
 * cases with no storage at all. The fixture chains the directory, a storage wrapper that counts
 * calls and the owner through which a cache reaches that storage. Tests then create one or more
 * caches on the same owner, which lets a second cache read what the first one flushed. The
 * counters show whether an answer came from memory or from the store, and how many entries a flush
 * wrote.
 */
#include "labels/poi_layout/poi_layout_cache.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "app/app_storage.h"
#include "glyph/engine/glyph_character.h"
#include "labels/poi_layout/poi_layout_pack.h"
#include "labels/poi_layout/tests/poi_layout_fixture.h"
#include "map_data/sqlite/sqlite_blob_storage.h"
#include "qtk/codec/data_block.h"
#include "qtk/tests/temp_dir.h"

namespace {

using poi_layout_test::Packed;

// The SQLite store with counts of what the cache asked of it, and a switch
// that makes batch writes fail.
class CountingStorage : public orvo_app::IAppStorage {
 public:
  explicit CountingStorage(const std::string& dir) : real(dir) {}
  bool ReadBlob(int32_t type, const std::string& name, uint64_t key, void** bytes, uint32_t* size) override {
    // Counted before the real read, so lookups that find nothing count too.
    ++reads;
    return real.ReadBlob(type, name, key, bytes, size);
  }
  bool WriteBatch(int32_t type, const std::string& name,
                  const std::map<uint64_t, orvo_app::StoreBytes>& entries) override {
    ++batches;
    lastBatchSize = entries.size();
    // The batch is counted before this refusal, so a failed write and its retry make two batches.
    if (failWrites) return false;
    return real.WriteBatch(type, name, entries);
  }
  bool CommitFile(int32_t type, const std::string& name) override {
    ++commits;
    return real.CommitFile(type, name);
  }
  bool DeleteFile(int32_t type, const std::string& name) override { return real.DeleteFile(type, name); }
  std::string GetStoreDirectory(int32_t type) override { return real.GetStoreDirectory(type); }

  data_engine::SqliteBlobStorage real;
  int reads = 0;
  int batches = 0;
  int commits = 0;
  size_t lastBatchSize = 0;
  bool failWrites = false;
};

class Owner : public orvo_app::IAppStorageOwner {
 public:
  explicit Owner(orvo_app::IAppStorage* s) : storage(s) {}
  orvo_app::IAppStorage* GetStorage() override { return storage; }
  orvo_app::IAppStorage* storage;
};

class PoiLayoutCacheTest : public ::testing::Test {
 protected:
  // Members are built in the order of their declaration, so dir has its path before storage asks
  // for it, and storage exists before owner.
  PoiLayoutCacheTest() : storage(dir.path()), owner(&storage) {}

  void PutLayouts(veld::PoiLayoutCache* cache, uint64_t first, int count) {
    // The temporary smart pointer is gone after the call, so a layout found later is one that the
    // cache itself has kept.
    for (int i = 0; i < count; ++i) cache->Put(first + static_cast<uint64_t>(i), poi_layout_test::MakeLayout().Get());
  }

  qtk_test::TempDir dir{"poi-layout-cache"};
  CountingStorage storage;
  Owner owner;
};

TEST_F(PoiLayoutCacheTest, InitNamesTheStoreFileOnceWithAPlainIdentity) {
  veld::PoiLayoutCache cache(&owner);
  EXPECT_FALSE(cache.Get(1, false));
  cache.Put(1, poi_layout_test::MakeLayout().Get());  // before Init: nothing
  EXPECT_FALSE(cache.MarkInFlight(1));
  cache.Init("_v2", "city/../7");
  // The name is a fixed prefix, the identity, the first argument of Init and the extension. The
  // slashes of the identity become underscores, so city/../7 turns into city_.._7 and cannot lead
  // out of the store directory.
  EXPECT_EQ("poilayoutpers_20251215city_.._7_v2.kpz", cache.FileName());
  // A second Init is ignored, so the name stays as the first call set it.
  cache.Init("other", "x");
  EXPECT_EQ("poilayoutpers_20251215city_.._7_v2.kpz", cache.FileName());
  EXPECT_EQ(0u, cache.PendingCount());
}

TEST_F(PoiLayoutCacheTest, InitRemovesOnlyOlderVersionsOfTheStoreFile) {
  // The two files with a lower eight-digit number than the current one go, with or without an
  // identity after it. An equal or higher number stays, and so does a name with only four digits.
  const char* names[] = {"poilayoutpers_20240101city.kpz",
                         "poilayoutpers_20251214.kpz",
                         "poilayoutpers_20251215other_view.kpz",
                         "poilayoutpers_20260101city.kpz",
                         "tiles.kpz",
                         "poilayout_notes.txt",
                         "poilayoutpers_2024.kpz"};
  for (const char* n : names) ASSERT_TRUE(qtk_test::WriteFile(dir / n, "x"));
  veld::PoiLayoutCache cache(&owner);
  cache.Init(nullptr, "city");
  auto exists = [this](const char* n) { return access((dir / n).c_str(), F_OK) == 0; };
  EXPECT_FALSE(exists("poilayoutpers_20240101city.kpz"));
  EXPECT_FALSE(exists("poilayoutpers_20251214.kpz"));
  EXPECT_TRUE(exists("poilayoutpers_20251215other_view.kpz")) << "another view's file";
  EXPECT_TRUE(exists("poilayoutpers_20260101city.kpz"));
  EXPECT_TRUE(exists("tiles.kpz"));
  EXPECT_TRUE(exists("poilayout_notes.txt"));
  EXPECT_TRUE(exists("poilayoutpers_2024.kpz"));
}

TEST_F(PoiLayoutCacheTest, FlushWritesOneBatchOfEightAndAlwaysCommits) {
  veld::PoiLayoutCache cache(&owner);
  cache.Init(nullptr, "city");
  PutLayouts(&cache, 100, 7);
  EXPECT_FALSE(cache.NeedsFlush());
  cache.Flush();
  // Seven layouts are one short of a batch, so nothing is written and all seven stay pending, yet
  // the commit still happens.
  EXPECT_EQ(0, storage.batches);
  EXPECT_EQ(1, storage.commits);
  EXPECT_EQ(7u, cache.PendingCount());

  cache.Put(107, poi_layout_test::MakeLayout().Get());
  // If the second Put of 107 were added as a new entry, the batch below would hold nine layouts
  // and not eight.
  cache.Put(107, poi_layout_test::MakeLayout().Get());  // already pending: the first stays
  EXPECT_TRUE(cache.NeedsFlush());
  cache.Flush();
  EXPECT_EQ(1, storage.batches);
  EXPECT_EQ(8u, storage.lastBatchSize);
  EXPECT_EQ(2, storage.commits);
  EXPECT_EQ(0u, cache.PendingCount());
}

TEST_F(PoiLayoutCacheTest, AFailedBatchStaysPending) {
  veld::PoiLayoutCache cache(&owner);
  cache.Init(nullptr, "city");
  PutLayouts(&cache, 1, 8);
  storage.failWrites = true;
  cache.Flush();
  // A layout leaves the pending set only after its batch was written, so the same eight go out on
  // the next flush.
  EXPECT_EQ(8u, cache.PendingCount());
  storage.failWrites = false;
  cache.Flush();
  EXPECT_EQ(0u, cache.PendingCount());
  EXPECT_EQ(2, storage.batches);
}

TEST_F(PoiLayoutCacheTest, ANewCacheWithPersistenceReadsAFlushedLayoutBack) {
  // Layouts are compared by their packed bytes, which covers all stored fields at once.
  const std::string expected = Packed(*poi_layout_test::MakeLayout());
  {
    veld::PoiLayoutCache cache(&owner);
    cache.Init(nullptr, "city");
    PutLayouts(&cache, 500, 8);
    cache.Flush();
  }
  veld::PoiLayoutCache later(&owner);
  later.Init(nullptr, "city");
  EXPECT_FALSE(later.Get(503, false)) << "persistence is off";
  // With persistence off, Get does not even ask the store.
  EXPECT_EQ(0, storage.reads);
  later.SetPersistent(true);
  vitrel::SmartPtr<veld::PoiLayout> back = later.Get(503, false);
  ASSERT_TRUE(back);
  // The glyphs carry this process's font id; the rest is as it was stored.
  for (veld::PoiLayoutSlot& slot : back->templatePart->slots) {
    // Unpacking gave the glyphs a new font id, so they are set back to the one value that the
    // expected bytes hold; otherwise the comparison below would fail on the id alone.
    for (veld::PoiGlyphItem& g : slot.root->children[1]->text->block.glyphs) g.fontId = 0x1234;
  }
  EXPECT_TRUE(expected == Packed(*back));
  const int reads = storage.reads;
  EXPECT_TRUE(later.Get(503, false));
  EXPECT_EQ(reads, storage.reads) << "a loaded layout is served from memory";
  EXPECT_FALSE(later.Get(999, false));

  // Preload reads the store whatever the persistence switch says.
  veld::PoiLayoutCache third(&owner);
  third.Init(nullptr, "city");
  EXPECT_TRUE(third.Preload(504));
  EXPECT_FALSE(third.Preload(999));
  // Another identity names another file.
  veld::PoiLayoutCache other(&owner);
  other.Init(nullptr, "town");
  other.SetPersistent(true);
  EXPECT_FALSE(other.Get(503, false));
}

TEST_F(PoiLayoutCacheTest, AStoredBlobThatDoesNotUnpackIsNotServed) {
  veld::PoiLayoutCache cache(&owner);
  cache.Init(nullptr, "city");
  cache.SetPersistent(true);
  // The ending differs from the record tag in its last letter, so UnpackPoiLayout returns null for
  // this value.
  const std::string junk = std::string("\x92\xC0", 2) + "se_Idem";
  ASSERT_TRUE(storage.real.WriteBatch(orvo_app::kStoreTypePoiLayout, cache.FileName(),
                                      {{42, orvo_app::StoreBytes{junk.data(), static_cast<uint32_t>(junk.size())}}}));
  EXPECT_FALSE(cache.Get(42, false));
  EXPECT_FALSE(cache.Preload(42));
}

TEST_F(PoiLayoutCacheTest, InFlightIdsAreMarkedOnlyWhenNotBuilt) {
  veld::PoiLayoutCache cache(&owner);
  cache.Init(nullptr, "city");
  EXPECT_TRUE(cache.MarkInFlight(7));
  EXPECT_FALSE(cache.MarkInFlight(7)) << "already in flight";
  cache.Put(7, poi_layout_test::MakeLayout().Get());
  // With true as the second argument, Get hides a layout whose id is in flight; with false it
  // returns the layout regardless.
  EXPECT_FALSE(cache.Get(7, true)) << "in flight, though held";
  EXPECT_TRUE(cache.Get(7, false));
  cache.ClearInFlight(7);
  EXPECT_TRUE(cache.Get(7, true));
  EXPECT_FALSE(cache.MarkInFlight(7)) << "the layout is held";
  EXPECT_FALSE(cache.IsInFlight(7));
}

TEST_F(PoiLayoutCacheTest, LayoutsBeyondTheCapacityLeaveMemoryButStayPending) {
  veld::PoiLayoutCache cache(&owner);
  cache.Init(nullptr, "city");
  // One layout more than the capacity pushes out id 0, the first one put and not used since.
  PutLayouts(&cache, 0, static_cast<int>(veld::PoiLayoutCache::LayoutCapacity()) + 1);
  EXPECT_FALSE(cache.Preload(0)) << "the least recently used layout left memory";
  EXPECT_TRUE(cache.Preload(640));
  // Preload above does not look at the pending layouts, while Get does, even with persistence off.
  EXPECT_TRUE(cache.Get(0, false)) << "still pending";
}

TEST_F(PoiLayoutCacheTest, TextAdvanceOfACjkIdeographIsThirtyTwoWithoutALoad) {
  veld::PoiLayoutCache cache(nullptr);
  // The values include an upper edge: 0x9FBF still gives 32, while 0x9FC0 below is measured like
  // any other character and gives 0.
  for (uint16_t u : {0x3400, 0x4E2D, 0x9FBF, 0xF900}) EXPECT_EQ(32, cache.TextAdvance(glyph::GlyphCharacter(u)));
  // No glyph engine here: other characters cannot be measured.
  EXPECT_EQ(0, cache.TextAdvance(glyph::GlyphCharacter(static_cast<uint16_t>('A'))));
  EXPECT_EQ(0, cache.TextAdvance(glyph::GlyphCharacter(static_cast<uint16_t>(0x9FC0))));
}

TEST_F(PoiLayoutCacheTest, ValuesSecondaryLayoutsAndIconRequests) {
  veld::PoiLayoutCache cache(nullptr);
  cache.Init(nullptr, "city");
  int32_t v = 0;
  cache.PutValue(5, 10, false);
  // The last argument says whether to replace: with false the existing 10 stays, with true 12
  // takes its place.
  cache.PutValue(5, 11, false);
  ASSERT_TRUE(cache.FindValue(5, &v));
  EXPECT_EQ(10, v);
  cache.PutValue(5, 12, true);
  ASSERT_TRUE(cache.FindValue(5, &v));
  EXPECT_EQ(12, v);
  cache.PutSecondaryA(3, poi_layout_test::MakeLayout().Get());
  EXPECT_TRUE(cache.GetSecondaryA(3));
  EXPECT_FALSE(cache.GetSecondaryB(3));
  EXPECT_FALSE(cache.NeedsFlush()) << "no storage";

  veld::PoiIconRequest a;
  a.kind = 9;
  a.layoutId = 77;
  a.text = "cafe";
  a.x = 10.0;
  a.y = 20.0;
  a.strings["icons_10000"] = "https://icons/cafe.png";
  // The two requests differ only in kind, so both match the query, and the order of adding decides
  // which is found.
  veld::PoiIconRequest b = a;
  b.kind = 2;
  cache.AddIconRequest(b);
  cache.AddIconRequest(a);
  veld::PoiIconRequest query;
  query.layoutId = 77;
  query.text = "cafe";
  // Coordinates match within a tolerance: a difference of 5e-9 is accepted and the 2e-8 tried
  // further down is not.
  query.x = 10.0 + 5e-9;
  query.y = 20.0;
  ASSERT_TRUE(cache.FindIconRequest(&query));
  EXPECT_EQ(2, query.kind) << "the first match";
  query.x = 10.0 + 2e-8;
  EXPECT_FALSE(cache.FindIconRequest(&query));
  // Keeps the requests of kind 9 and drops the rest, so the query now finds the request that was
  // added second.
  cache.RetainIconRequest(9);
  ASSERT_EQ(1u, cache.IconRequestCount());
  query.x = 10.0;
  ASSERT_TRUE(cache.FindIconRequest(&query));
  EXPECT_EQ(9, query.kind);
  // The query had no strings of its own, so a successful find also fills in the rest of the
  // request.
  EXPECT_EQ("https://icons/cafe.png", query.strings["icons_10000"]);
  // No request has kind 4, so nothing is kept.
  cache.RetainIconRequest(4);
  EXPECT_EQ(0u, cache.IconRequestCount());
}

}  // namespace
