/*
 * Puts single tile groups through expiry, loading, retry and styling against a fake data service,
 * running each load task by calling Run directly. The fixture's source hands out the real indoor
 * parser and keeps the data versions in shared attributes, so what one load stores decides whether
 * a group loaded earlier has expired. A test makes a touched group, then either loads bytes into
 * it or sets its versions, flags and state by hand. A derived fixture repeats the setup for the
 * car park preload type.
 */
#include "map_base/indoor/senior/senior_indoor_group.h"

#include <gtest/gtest.h>

#include "devkit/fixture/indoor_tile_writer.h"
#include "map_base/core/grid/tests/grid_test_support.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/load/tests/load_test_support.h"
#include "map_base/indoor/indoor_manager_constants.h"
#include "map_base/indoor/indoor_record_constants.h"
#include "map_base/indoor/senior/senior_indoor_parser.h"
#include "map_base/indoor/senior/senior_indoor_source.h"
#include "qtk/grid_key.h"
#include "render/framework/resource_state.h"

namespace {

using indoor_fixture::Building;
using indoor_fixture::Floor;
using indoor_fixture::Head;
using indoor_fixture::Shape;
using indoor_fixture::Square;
using indoor_fixture::Tile;
using maco::SeniorIndoorDataAsyncTask;
using maco::SeniorIndoorGridResource;
using maco::SeniorIndoorGroup;
using vitrel::SmartPtr;

std::string SmallTile() {
  return Tile({Building(Head("B0017", 1), {Floor(1, "1F"), Floor(2, "2F")}, {Shape(Square(0, 0, 20000))})}).Data();
}

// Member order matters: source_ is constructed from view_ and data_type_, so both have to be
// declared before it.
class SeniorIndoorGroupTest : public ::testing::Test {
 protected:
  explicit SeniorIndoorGroupTest(int32_t data_type = maco::kIndoorDetailDataType)
      : data_type_(data_type),
        source_(vitrel::MakeSmart<gridtest::TestSource>(view_.Framework(), nullptr, data_type)),
        attributes_(vitrel::MakeSmart<maco::TileSourceAttr>()) {
    source_->SetAttribute(attributes_.Get());
    // with_parser_ is read when a parser is asked for, not when the factory is installed, so a
    // test can take the parser away just before a load.
    source_->SetParserFactory([this](uint32_t) -> SmartPtr<vitrel::Parser> {
      if (!with_parser_) return nullptr;
      return vitrel::MakeSmart<maco::SeniorIndoorParser>(data_type_ == maco::kIndoorParkingPreloadType);
    });
  }

  // Touch makes the resource from the group as it stands at that moment; a variant flag set on the
  // returned group comes too late for this resource.
  SmartPtr<SeniorIndoorGroup> Group(int32_t x = 3, int32_t y = 4) {
    auto group = vitrel::MakeSmart<SeniorIndoorGroup>(source_.Get());
    group->SetGuid(qtk::MakeGridKey(15, x, y));
    group->Touch();
    return group;
  }
  SeniorIndoorGridResource* ResourceOf(SeniorIndoorGroup* group) { return group->IndoorResource(); }
  // Loads the group's tile answered with `bytes` of batch version
  // `version` while the data service reports `global`.
  void Load(SeniorIndoorGroup* group, const std::string& bytes, uint32_t version, uint32_t global) {
    view_.map.versions[data_type_] = global;
    // Replaces the whole list, so a load finds one answer whatever an earlier one left. The blob's
    // version ends up as the group's batch version.
    view_.map.answers = {loadtest::Blob(bytes, version)};
    auto task =
        SmartPtr<SeniorIndoorDataAsyncTask>::Adopt(new SeniorIndoorDataAsyncTask(data_type_, view_.Framework()));
    task->AddResource(group->GetCurrentResource());
    task->Run();
  }

  int32_t data_type_;
  loadtest::LoadView view_;
  SmartPtr<gridtest::TestSource> source_;
  SmartPtr<maco::TileSourceAttr> attributes_;
  bool with_parser_ = true;
};

// Three separate reasons expire a group. Its batch version is behind the stored one, where 0 on
// either side means unknown: 6 against 5 expires, 0 against 5 and 6 against 0 do not. Its variant
// flag differs from the one its resource was made under. Or a refresh list is there, the tile has
// buildings waiting for it and the parse ran without it; with one of these three missing the group
// stays.
TEST_F(SeniorIndoorGroupTest, ExpiryByVariantBatchVersionAndRefreshList) {
  struct Case {
    const char* name;
    uint32_t global;
    int32_t held;
    bool variant_changed;
    bool refresh;
    bool refresh_buildings;
    bool refresh_at_parse;
    bool expired;
  } cases[] = {
      {"global version not known yet", 0, 5, false, false, false, false, false},
      {"group holds no version", 6, 0, false, false, false, false, false},
      {"version moved on", 6, 5, false, false, false, false, true},
      {"same version", 6, 6, false, false, false, false, false},
      {"variant flag changed", 6, 6, true, false, false, false, true},
      {"refresh list, buildings left unbuilt", 6, 6, false, true, true, false, true},
      {"refresh list, built with it", 6, 6, false, true, true, true, false},
      {"no refresh list", 6, 6, false, false, true, false, false},
  };
  for (const Case& c : cases) {
    attributes_->SetDataVersion(data_type_, c.global);
    SmartPtr<SeniorIndoorGroup> group = Group();
    SeniorIndoorGridResource* resource = ResourceOf(group.Get());
    ASSERT_NE(nullptr, resource) << c.name;
    EXPECT_FALSE(resource->variant_at_build);
    group->SetBatchVersion(c.held);
    if (c.variant_changed) group->SetVariantFlag(true);
    group->SetRefreshFlag(c.refresh);
    resource->has_refresh_buildings = c.refresh_buildings;
    resource->refresh_at_parse = c.refresh_at_parse;
    EXPECT_EQ(c.expired, group->IsDataExpired()) << c.name;
  }
  // A resource made while the variant flag is set is built for it.
  auto group = vitrel::MakeSmart<SeniorIndoorGroup>(source_.Get());
  // Set before Touch, the reverse of the rows above, so group and resource agree and nothing
  // expires.
  group->SetVariantFlag(true);
  group->Touch();
  EXPECT_TRUE(ResourceOf(group.Get())->variant_at_build);
  EXPECT_FALSE(group->IsDataExpired());
}

TEST_F(SeniorIndoorGroupTest, LoadParsesRaisesTheStoredVersionAndExpiresOnceItMovesOn) {
  SmartPtr<SeniorIndoorGroup> v5 = Group(1, 1);
  Load(v5.Get(), SmallTile(), 5, 5);
  SeniorIndoorGridResource* resource = ResourceOf(v5.Get());
  EXPECT_EQ(vitrel::kTileExpanded, resource->GetState());
  EXPECT_EQ(1u, resource->Buildings().size());
  EXPECT_EQ(5, v5->BatchVersion());
  EXPECT_EQ(5u, attributes_->GetDataVersion(data_type_));
  EXPECT_FALSE(v5->IsDataExpired());

  // The service reports 6: a group loaded then holds 6 and stays; the v5
  // group expires.
  SmartPtr<SeniorIndoorGroup> v6 = Group(2, 2);
  Load(v6.Get(), SmallTile(), 6, 6);
  EXPECT_EQ(6u, attributes_->GetDataVersion(data_type_));
  // The v5 group was not touched again: it still holds 5, and another group's load raising the
  // stored version to 6 is enough to expire it.
  EXPECT_TRUE(v5->IsDataExpired());
  EXPECT_FALSE(v6->IsDataExpired());
  // An older report never lowers the stored version.
  SmartPtr<SeniorIndoorGroup> late = Group(3, 3);
  Load(late.Get(), SmallTile(), 6, 4);
  EXPECT_EQ(6u, attributes_->GetDataVersion(data_type_));
  EXPECT_FALSE(late->IsDataExpired());
}

// An empty record counts as an answer without data, not as damage: it ends in state 10, whereas
// bytes cut off after the ninth end in 12.
TEST_F(SeniorIndoorGroupTest, ParseOutcomesGiveTheLoadStates) {
  struct Case {
    const char* name;
    std::string bytes;
    bool with_parser;
    int32_t state;
  } cases[] = {
      {"parsed", SmallTile(), true, vitrel::kTileExpanded},
      {"damaged", SmallTile().substr(0, 9), true, 12},
      {"no parser", SmallTile(), false, vitrel::kTileNeedsData},
      {"empty record", "", true, vitrel::kTileNoData},
  };
  for (const Case& c : cases) {
    with_parser_ = c.with_parser;
    SmartPtr<SeniorIndoorGroup> group = Group();
    Load(group.Get(), c.bytes, 1, 1);
    EXPECT_EQ(c.state, group->GetCurrentResource()->GetState()) << c.name;
  }
}

class SeniorIndoorPreloadGroupTest : public SeniorIndoorGroupTest {
 protected:
  SeniorIndoorPreloadGroupTest() : SeniorIndoorGroupTest(maco::kIndoorParkingPreloadType) {}
};

// The tile carries two floors, yet its building arrives without floor grids and the state stops
// short of the kTileExpanded that the same bytes reach under the detailed type.
TEST_F(SeniorIndoorPreloadGroupTest, CarParkHeadsStayExpandingWithoutFloors) {
  SmartPtr<SeniorIndoorGroup> group = Group();
  Load(group.Get(), SmallTile(), 1, 1);
  SeniorIndoorGridResource* resource = ResourceOf(group.Get());
  EXPECT_EQ(vitrel::kTileExpansionEntrusted, resource->GetState());
  ASSERT_EQ(1u, resource->Buildings().size());
  EXPECT_TRUE(resource->Buildings().begin()->second->floor_grids.empty());
}

}  // namespace

namespace {

// A resource waiting in the data cache (state 4) is asked for again once
// the cache moved on: at once when the cache holds the group's key, else
// after more than the retry interval.
TEST_F(SeniorIndoorGroupTest, WaitingResourceRetriesWhenTheCacheHoldsItsKeyOrTimeMovedOn) {
  // The cache must have moved before its content counts, so in the first row a held key alone asks
  // for nothing. The interval of 500 has to be exceeded: 1500 - 1000 still waits, 1501 - 1000 asks
  // again.
  struct Case {
    uint64_t held;
    uint64_t now;
    bool holds;
    bool asked_again;
  };
  const Case cases[] = {
      {1000, 1000, true, false},   // the cache did not move
      {1000, 1001, true, true},    // moved, and holds the key
      {1000, 1500, false, false},  // moved by the interval only
      {1000, 1501, false, true},   // moved past the interval
  };
  for (const Case& c : cases) {
    SmartPtr<SeniorIndoorGroup> group = Group();
    uint64_t asked_key = 0;
    group->SetCacheVersionQuery([&c] { return c.now; });
    group->SetCacheHoldsQuery([&c, &asked_key](uint64_t key) {
      asked_key = key;
      return c.holds;
    });
    group->SetCacheVersion(c.held);
    group->GetCurrentResource()->SetState(vitrel::kTileRequested);
    group->Update(nullptr);
    const int32_t state = group->GetCurrentResource()->GetState();
    EXPECT_EQ(c.asked_again, state != vitrel::kTileRequested) << c.now << " " << c.holds;
    if (c.holds && c.asked_again) {
      EXPECT_EQ(group->GetKey(), asked_key);
    }
  }
}

// True from UpdateStyleData means the call succeeded, not that styling ran; the style mark tells
// that. A repeat at the same zoom returns true and leaves the mark clear, while style_changed sets
// it again. The group also writes its key and data type into the parameter.
TEST_F(SeniorIndoorGroupTest, StylesApplyOncePerZoomUnlessAChangeIsFlagged) {
  SmartPtr<SeniorIndoorGroup> group = Group();
  maco::MapStyleParameter style;
  // Not loaded: fails; without data (state 10): succeeds without styling.
  EXPECT_FALSE(group->UpdateStyleData(style));
  group->GetCurrentResource()->SetState(vitrel::kTileNoData);
  EXPECT_TRUE(group->UpdateStyleData(style));
  EXPECT_FALSE(group->IsStyleMarked());

  Load(group.Get(), SmallTile(), 1, 1);
  ASSERT_TRUE(maco::IsIndoorStateReady(group->GetCurrentResource()->GetState()));
  EXPECT_TRUE(group->UpdateStyleData(style));
  EXPECT_TRUE(group->IsStyleMarked()) << "first pass at this zoom";
  EXPECT_EQ(group->GetKey(), style.key);
  EXPECT_EQ(maco::kIndoorDetailDataType, style.data_type);
  // Cleared by hand, since a mark left from the first pass would hide whether the second one set
  // it.
  group->ClearStyleMark();
  EXPECT_TRUE(group->UpdateStyleData(style));
  EXPECT_FALSE(group->IsStyleMarked()) << "same zoom, nothing changed";
  style.style_changed = true;
  EXPECT_TRUE(group->UpdateStyleData(style));
  EXPECT_TRUE(group->IsStyleMarked());
}

}  // namespace
