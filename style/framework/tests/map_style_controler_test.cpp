/*
 * Checks the style manager controller and the record source that reads through it. The fixture
 * passes no framework and a clock that reads now_, so a test moves time by assigning that field.
 * Managers are built from a built-in default style, then bound, unbound, revived or expired, and
 * the active and history counts show where they went. Further tests cover replacing and merging
 * the static style, material keys, the style cache and load states. The last test runs the expiry
 * through framework frames in place of direct calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_lookup.h"
#include "render/framework/framework.h"
#include "style/framework/default_style_set.h"
#include "style/framework/map_style_controler_impl.h"
#include "style/framework/style_record_source.h"
#include "style/framework/tests/style_fixtures.h"

namespace {

using vitrel::SmartPtr;

// The clock value at which the timed tests begin; later times are written as offsets from it.
constexpr uint64_t kStart = 100000;

// Gives each test a fresh controller whose managers are already initialised, so the static manager
// is bound before the test body runs.
class StyleControlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controler_ = vitrel::MakeSmart<CMapStyleControlerImpl>(nullptr, [this] { return now_; });
    controler_->InitStyleManagers();
  }

  // A parser of a default style (all kinds built).
  static CMapStylePBParser Parsed(const char* name) {
    CMapStylePBParser parser(nullptr, maco::kStyleKindAllBits, nullptr);
    const uint8_t* data = nullptr;
    size_t length = 0;
    // ASSERT macros need a function returning void, so failures here are only recorded and the
    // parser is returned all the same.
    EXPECT_TRUE(FindDefaultStyleResource(name, &data, &length)) << name;
    EXPECT_TRUE(parser.Parse(25, data, static_cast<int32_t>(length))) << name;
    return parser;
  }

  // Makes a manager under `id` from a freshly parsed day style. `keep` decides whether the manager
  // moves to the history when it is unbound or displaced, and `key` is the material key asked for.
  maco::StyleManager* Create(uint64_t id, uint64_t version, int32_t nameHash, bool keep, uint16_t key = 0) {
    CMapStylePBParser parser = Parsed(kDefaultDayBaseStyleName);
    return controler_->CreateCustomStyleManager(parser, id, "s", version, nameHash, keep, key);
  }

  // Declared before the controller because the controller's clock reads it: members are destroyed
  // in reverse order, so the field outlives the fixture's reference to the controller.
  uint64_t now_ = kStart;
  SmartPtr<CMapStyleControlerImpl> controler_;
};

TEST_F(StyleControlerTest, InitialisationBindsTheStaticManager) {
  maco::StyleManager* manager = controler_->GetStaticStyleMgr();
  ASSERT_NE(manager, nullptr);
  // The static id is 1 << 32, just above the 32-bit range, so small ids such as the 5 and 9 used
  // below cannot meet it.
  EXPECT_EQ(manager->GetId(), 0x100000000ull);
  EXPECT_EQ(manager->GetName(), "static");
  EXPECT_EQ(manager->GetVersion(), 0u);
  EXPECT_EQ(controler_->GetStyleMgr(kStaticStyleManagerId), manager);
  EXPECT_EQ(manager->GetMaterialTable(), controler_->GetDefaultMaterialTable());
  EXPECT_NE(controler_->GetStyleRuleManager(), nullptr);
  EXPECT_EQ(controler_->GetStyleMgr(0), nullptr);

  // Unbinding the static id forgets the static manager.
  EXPECT_TRUE(controler_->UnBindStyleMgrNode(kStaticStyleManagerId));
  EXPECT_EQ(controler_->GetStaticStyleMgr(), nullptr);
  EXPECT_EQ(controler_->GetStyleMgr(kStaticStyleManagerId), nullptr);
}

TEST_F(StyleControlerTest, BindingUnbindingAndPurging) {
  // Made directly and not through Create, so no keep flag is given for it; that is why unbinding
  // it later leaves the history count at 1.
  SmartPtr<maco::StyleManager> plain = vitrel::MakeSmart<maco::StyleManager>(5, "p", nullptr, 1);
  EXPECT_FALSE(controler_->BindStyleMgrNode(0, plain.Get()));
  EXPECT_FALSE(controler_->BindStyleMgrNode(5, nullptr));
  const size_t base = controler_->GetActiveEntryCount();  // the static manager

  // Binding the same id twice keeps one active entry; the first node, kept,
  // goes to the history.
  maco::StyleManager* first = Create(5, 1, 11, true);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(controler_->BindStyleMgrNode(5, plain.Get()));
  EXPECT_EQ(controler_->GetActiveEntryCount(), base + 1);
  // The displaced manager is parked under the same id, while the active entry is reused for the
  // new one; an id can thus have an active node and history at once.
  EXPECT_EQ(controler_->GetHistoryCount(5), 1u);
  EXPECT_EQ(controler_->GetStyleMgr(5), plain.Get());

  // Unbinding: the entry stays until the purge; a second unbind still
  // answers true; an unknown id answers false.
  EXPECT_TRUE(controler_->UnBindStyleMgrNode(5));
  EXPECT_EQ(controler_->GetStyleMgr(5), nullptr);
  EXPECT_EQ(controler_->GetActiveEntryCount(), base + 1);
  EXPECT_TRUE(controler_->UnBindStyleMgrNode(5));
  EXPECT_FALSE(controler_->UnBindStyleMgrNode(77));
  EXPECT_EQ(controler_->GetHistoryCount(5), 1u);  // the plain node was not kept

  // Binding into an unbound, not yet purged entry; the purge keeps it.
  SmartPtr<maco::StyleManager> again = vitrel::MakeSmart<maco::StyleManager>(5, "q", nullptr, 2);
  ASSERT_TRUE(controler_->BindStyleMgrNode(5, again.Get()));
  controler_->PruneUnboundNodes();
  EXPECT_EQ(controler_->GetStyleMgr(5), again.Get());
  EXPECT_EQ(controler_->GetActiveEntryCount(), base + 1);

  // After an unbind the purge drops the entry.
  EXPECT_TRUE(controler_->UnBindStyleMgrNode(5));
  controler_->PruneUnboundNodes();
  EXPECT_EQ(controler_->GetActiveEntryCount(), base);
}

// Traces one parked manager through the two limits, maximum age and check interval. It is made and
// unbound at 100000. The call at 101500 checks and keeps it, which starts a new interval. At
// 102400 only 900 have passed since that check, so nothing is looked at; at 102500 it is 1000, the
// check runs, and the manager, now 2500 old, goes.
TEST_F(StyleControlerTest, HistoryExpiresAfterTheMaximumAge) {
  ASSERT_NE(Create(9, 1, 21, true), nullptr);
  ASSERT_TRUE(controler_->UnBindStyleMgrNode(9));
  ASSERT_EQ(controler_->GetHistoryCount(9), 1u);

  now_ = kStart + 1500;
  controler_->ExpireHistory();
  EXPECT_EQ(controler_->GetHistoryCount(9), 1u);
  // Past the age but within one check interval of the last check: no check.
  now_ = kStart + 2400;
  controler_->ExpireHistory();
  EXPECT_EQ(controler_->GetHistoryCount(9), 1u);
  now_ = kStart + 2500;
  controler_->ExpireHistory();
  EXPECT_EQ(controler_->GetHistoryCount(9), 0u);
}

TEST_F(StyleControlerTest, FindingAndRevivingCustomManagers) {
  // Set before the manager is made, because a manager takes over the theme hash in force at its
  // creation.
  controler_->SetRuntimeThemeHash(1);
  maco::StyleManager* made = Create(20, 3, 111, true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetRuntimeThemeHash(), 1u);
  // Id, version and name hash must all match; the two look-ups after this one each change a single
  // value by one and find nothing.
  EXPECT_EQ(controler_->FindCustomStyleManager(20, 3, 111, false), made);
  EXPECT_EQ(controler_->FindCustomStyleManager(20, 4, 111, false), nullptr);
  EXPECT_EQ(controler_->FindCustomStyleManager(20, 3, 112, false), nullptr);

  // Parked in the history: found only with revive, and bound again.
  ASSERT_TRUE(controler_->UnBindStyleMgrNode(20));
  EXPECT_EQ(controler_->FindCustomStyleManager(20, 3, 111, false), nullptr);
  // A revive with the wrong version finds nothing and leaves the parked manager where it is, as
  // the next look-up still gets it.
  EXPECT_EQ(controler_->FindCustomStyleManager(20, 4, 111, true), nullptr);
  // The revived manager is the same object and not a rebuilt one, and it leaves the history as it
  // becomes active again.
  EXPECT_EQ(controler_->FindCustomStyleManager(20, 3, 111, true), made);
  EXPECT_EQ(controler_->GetStyleMgr(20), made);
  EXPECT_EQ(controler_->GetHistoryCount(20), 0u);

  // A change of the runtime theme hash hides the manager built before.
  controler_->SetRuntimeThemeHash(2);
  // The manager is still bound under id 20 at this point; only its theme hash, 1 against the
  // controller's 2, keeps it from being found, and revive does not get round that.
  EXPECT_EQ(controler_->FindCustomStyleManager(20, 3, 111, false), nullptr);
  EXPECT_EQ(controler_->FindCustomStyleManager(20, 3, 111, true), nullptr);
}

TEST_F(StyleControlerTest, StaticStyleIsReplacedOrMerged) {
  CMapStylePBParser day = Parsed(kDefaultDayBaseStyleName);
  maco::StyleManager* manager = controler_->UpdateStaticStyle(day, kStaticStyleManagerId, 7, 99, false);
  ASSERT_EQ(manager, controler_->GetStaticStyleMgr());
  EXPECT_EQ(manager->GetVersion(), 7u);
  EXPECT_EQ(manager->GetVersionText(), "1");
  const uint64_t background = maco::MakeStyleRecordId(kDefaultBackgroundStyleId, 0);
  const int32_t row = manager->FindRecordIndex(background);
  ASSERT_NE(row, maco::kStyleNoIndex);
  // Kept to compare addresses later: the same pointer after the merge shows that the record was
  // left in place, not rebuilt with equal content.
  maco::StyleRecord* before = manager->GetRecordAt(row);
  ASSERT_NE(before, nullptr);
  // The parser keeps its content (it may sit in the style cache).
  EXPECT_FALSE(day.GetRecords().empty());
  EXPECT_NE(day.GetStyleTable(), nullptr);

  // The light variant merges: its line records replace those of the same
  // id, the areas stay; the version is the base style's.
  CMapStylePBParser light = Parsed("default_day_sl_25");
  const uint64_t road = maco::MakeStyleRecordId(100, 0);
  maco::StyleRecord* roadBefore = manager->GetRecordAt(manager->FindRecordIndex(road));
  ASSERT_EQ(controler_->UpdateStaticStyle(light, kStaticStyleManagerId, 8, 98, true), manager);
  // The merge was given version 8, but the manager still reports the 7 of the full update before
  // it.
  EXPECT_EQ(manager->GetVersion(), 7u);
  EXPECT_EQ(manager->GetRecordAt(manager->FindRecordIndex(background)), before);
  maco::StyleRecord* roadAfter = manager->GetRecordAt(manager->FindRecordIndex(road));
  ASSERT_NE(roadAfter, nullptr);
  EXPECT_NE(roadAfter, roadBefore);

  // Night replaces every record.
  CMapStylePBParser night = Parsed(kDefaultNightBaseStyleName);
  ASSERT_EQ(controler_->UpdateStaticStyle(night, kStaticStyleManagerId, 9, 97, false), manager);
  EXPECT_NE(manager->GetRecordAt(manager->FindRecordIndex(background)), before);
  // No manager was bound under 12345, and the update answers null instead of making one.
  EXPECT_EQ(controler_->UpdateStaticStyle(night, 12345, 9, 97, false), nullptr);
}

TEST_F(StyleControlerTest, MaterialKeysOfCountryStyles) {
  // No country configuration has been set yet, so even 250, which is listed further down, resolves
  // to 0.
  EXPECT_EQ(controler_->ResolveMaterialKey(250), 0);  // disabled
  StyleCountryConfig config;
  config.enabled = true;
  config.defaultKey = 392;
  config.keys = {250, 156};
  controler_->SetCountryStyleConfig(config);
  struct Case {
    uint16_t key;
    uint16_t resolved;
  } cases[] = {{0, 0}, {156, 0}, {158, 0}, {344, 0}, {446, 0}, {250, 250}, {251, 392}};
  for (const Case& c : cases) EXPECT_EQ(controler_->ResolveMaterialKey(c.key), c.resolved) << c.key;

  // The plain look-up makes nothing; a table exists only after GetOrCreateMaterialTable, which
  // returns the same one on a repeated call. Key 0 stands for the default table.
  EXPECT_EQ(controler_->FindMaterialTable(250), nullptr);
  CZvStyleMaterialTable* table = controler_->GetOrCreateMaterialTable(250);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(controler_->GetOrCreateMaterialTable(250), table);
  EXPECT_EQ(controler_->FindMaterialTable(250), table);
  EXPECT_EQ(controler_->GetOrCreateMaterialTable(0), controler_->GetDefaultMaterialTable());

  // The table of key 250 exists by now, so the new manager gets it and keeps 250 as its material
  // key.
  maco::StyleManager* manager = Create(MakeCustomStyleKey(3), 1, 5, false, 250);
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->GetMaterialTable(), table);
  EXPECT_EQ(manager->GetMaterialKey(), 250);
  // A key without material data of its own uses the default.
  maco::StyleManager* other = Create(MakeCustomStyleKey(4), 1, 5, false, 251);
  EXPECT_EQ(other->GetMaterialTable(), controler_->GetDefaultMaterialTable());
  EXPECT_EQ(other->GetMaterialKey(), 0);
}

TEST_F(StyleControlerTest, StyleCacheTakesOnlyTheAllowedKeys) {
  const uint64_t dayBase = CMapStyleControlerImpl::MakeStyleCacheKey(5, 0, 0, 0);
  EXPECT_EQ(dayBase, 0x500000000ull);
  // The type sits above bit 32, then mode, time and state take one byte each. Mode 0x101 is cut to
  // 0x01, time is 0x01 and state 22 is 0x16, which gives 0x2'00010116.
  EXPECT_EQ(CMapStyleControlerImpl::MakeStyleCacheKey(2, 0x101, 1, 22), 0x200010116ull);
  // The key itself is an allowed one, as the first row below shows, so the refusal comes from the
  // switched-off cache alone.
  EXPECT_FALSE(controler_->UpdatePbCache(Parsed(kDefaultDayBaseStyleName), dayBase, 1, 2));  // cache off

  controler_->SetStyleCacheEnabled(true);
  // Each refused row changes one field of the accepted 5/0/0/0: type 7, mode 1, time 2 or state 5.
  // A failure thus points at the check of that field.
  struct Case {
    int32_t type, mode, time, state;
    bool allowed;
  } cases[] = {
      {5, 0, 0, 0, true},  {5, 0, 1, 4, true},  {2, 0, 1, 22, true}, {2, 0, 0, 4, true},
      {7, 0, 0, 0, false}, {5, 1, 0, 0, false}, {5, 0, 2, 0, false}, {5, 0, 0, 5, false},
  };
  for (const Case& c : cases) {
    const uint64_t key = CMapStyleControlerImpl::MakeStyleCacheKey(c.type, c.mode, c.time, c.state);
    EXPECT_EQ(controler_->UpdatePbCache(Parsed(kDefaultDayBaseStyleName), key, 3, 4), c.allowed)
        << c.type << "/" << c.mode << "/" << c.time << "/" << c.state;
    EXPECT_EQ(controler_->HasCachedStyle(key), c.allowed);
  }
  // This is the entry of the first row, stored with version 3 and name hash 4; its cache time
  // comes from the injected clock, which has not moved.
  StyleCacheEntry* entry = controler_->FindCachedStyle(dayBase);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->version, 3u);
  EXPECT_EQ(entry->nameHash, 4);
  EXPECT_EQ(entry->cacheTime, kStart);
  EXPECT_EQ(entry->themeSelection, kStyleCacheThemeUnset);
  EXPECT_FALSE(entry->parser.GetRecords().empty());

  controler_->ClearStyleCache();
  EXPECT_EQ(controler_->FindCachedStyle(dayBase), nullptr);
  // Clearing empties the cache but leaves it switched on, so the same key is taken again.
  ASSERT_TRUE(controler_->UpdatePbCache(Parsed(kDefaultDayBaseStyleName), dayBase, 3, 4));
  controler_->SetStyleCacheEnabled(false);
  EXPECT_EQ(controler_->FindCachedStyle(dayBase), nullptr);
  controler_->SetStyleCacheEnabled(true);
  EXPECT_EQ(controler_->FindCachedStyle(dayBase), nullptr);  // switching off emptied it
}

TEST_F(StyleControlerTest, LoadStatesAndCustomKeys) {
  // A custom id is the static id plus the key, here 0x100000000 + 7. Key 0 would land on the
  // static id itself and gives 0 instead.
  const uint64_t key = MakeCustomStyleKey(7);
  EXPECT_EQ(key, 0x100000007ull);
  EXPECT_EQ(MakeCustomStyleKey(0), 0u);  // never the static id
  EXPECT_NE(MakeCustomStyleKey(kFirstCustomStyleKey), kStaticStyleManagerId);
  // An id without a stored state reads as 0, the same answer as after a reset, so the two cases
  // cannot be told apart.
  EXPECT_EQ(controler_->GetLoadState(key), 0);
  controler_->SetLoadState(key, 3);
  controler_->SetLoadState(key, 4);
  EXPECT_EQ(controler_->GetLoadState(key), 4);
  controler_->ResetLoadStates();
  EXPECT_EQ(controler_->GetLoadState(key), 0);
}

}  // namespace

namespace {

TEST(StyleRecordSourceTest, GridsReadTheStaticStylesRecords) {
  SmartPtr<CMapStyleControlerImpl> controler = vitrel::MakeSmart<CMapStyleControlerImpl>(nullptr);
  // The source is made before the static manager exists and still sees it later, because it asks
  // the controller again on each call.
  SmartPtr<CStyleRecordSource> source = vitrel::MakeSmart<CStyleRecordSource>(controler.Get());
  EXPECT_EQ(source->FindStyleRecord(kDefaultBackgroundStyleId), nullptr);  // no static style yet
  controler->InitStyleManagers();
  CMapStylePBParser day(nullptr, maco::kStyleKindAllBits, nullptr);
  const uint8_t* data = nullptr;
  size_t length = 0;
  ASSERT_TRUE(FindDefaultStyleResource(kDefaultDayBaseStyleName, &data, &length));
  ASSERT_TRUE(day.Parse(25, data, static_cast<int32_t>(length)));
  ASSERT_NE(controler->UpdateStaticStyle(day, kStaticStyleManagerId, 1, 1, false), nullptr);

  SmartPtr<maco::StyleRecord> record = source->FindStyleRecord(kDefaultBackgroundStyleId);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetStyleId(), kDefaultBackgroundStyleId);
  EXPECT_EQ(source->FindStyleRecord(4242), nullptr);
  EXPECT_EQ(source->GetStyleRegistry(1), controler->GetStaticStyleMgr()->GetRecordSet());
  EXPECT_EQ(source->GetStyleRegistry(7), nullptr);
  // The look-ups of the record registry reach the same record.
  EXPECT_EQ(maco::FindStyleRecord(source->GetDefaultStyleRegistry(), maco::kStyleRecordSetMain,
                                  kDefaultBackgroundStyleId, 0, false, 0),
            record);
}

}  // namespace

namespace {

// The expiry runs from the framework's commit phase, and a destroyed
// controller leaves no listener behind.
TEST(StyleControlerFrameTest, TheFrameListenerExpiresTheHistory) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  // Declared before the controller, whose clock holds a reference to it; the framework above must
  // outlive the controller in the same way.
  uint64_t now = kStart;
  SmartPtr<CMapStyleControlerImpl> controler =
      vitrel::MakeSmart<CMapStyleControlerImpl>(&framework, [&now] { return now; });
  controler->InitStyleManagers();
  // Nothing is parsed into it: an empty parser is enough to make a manager, and only the manager's
  // stay in the history matters here.
  CMapStylePBParser parser(nullptr, maco::kStyleKindAllBits, nullptr);
  ASSERT_NE(controler->CreateCustomStyleManager(parser, MakeCustomStyleKey(2), "c", 1, 3, true, 0), nullptr);
  ASSERT_TRUE(controler->UnBindStyleMgrNode(MakeCustomStyleKey(2)));
  framework.CommitFrame(16);
  EXPECT_EQ(controler->GetHistoryCount(MakeCustomStyleKey(2)), 1u);
  // Far enough ahead to pass both the maximum age and the check interval since the previous frame.
  now = kStart + 2500;
  framework.CommitFrame(16);
  EXPECT_EQ(controler->GetHistoryCount(MakeCustomStyleKey(2)), 0u);
  // Drops the test's only reference. The commit after it would call into a destroyed controller if
  // its frame listener were still registered.
  controler = nullptr;
  framework.CommitFrame(16);
}

}  // namespace
