/*
 * Runs CMapStylePBParser over encoded style files and checks the records it builds, the contents
 * it leaves raw and the input it refuses. Several cases read the same "mixed" fixture under
 * different eager masks, so their counts and ids describe one file: change that fixture and the
 * expectations move together. The mask given to the constructor decides which kinds Parse turns
 * into records; the rest stay in the style table, from which a StyleManager can build them
 * afterwards. The later cases run the parser on the default style resources, whose names come from
 * the skin configuration.
 */
#include "style/framework/map_style_pb_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_record_builders.h"
#include "style/framework/default_style_set.h"
#include "style/framework/tests/style_fixtures.h"
#include "style/framework/zv_skin_config.h"

namespace {

using maco::StyleFileRecord;
using maco::StyleLevelItem;

// Goes to Parse as the file suffix and shows up at the end of the group file name: with 25 the
// fixture reports "group_a_25", and with 7, in the two-step case further down, "group_a_7".
constexpr uint16_t kSuffix = 25;

// ORs one bit per kind, so the order of the list and repeated kinds do not matter. Kind 5
// contributes 0x20, and an empty list gives 0, the mask that builds nothing eagerly.
uint32_t Bits(std::initializer_list<int32_t> kinds) {
  uint32_t bits = 0;
  for (int32_t k : kinds) bits |= maco::StyleKindBit(k);
  return bits;
}

// Scans linearly for the combined id of style and sub id. The pointer is borrowed from the
// parser's record list, so it must not be used once the parser is gone or moved from. A missing
// record gives null, which the tests also use to assert absence.
const maco::StyleRecord* FindRecord(const CMapStylePBParser& parser, int32_t styleId, int32_t subId) {
  for (const auto& record : parser.GetRecords()) {
    if (record->GetId() == maco::MakeStyleRecordId(styleId, subId)) return record.Get();
  }
  return nullptr;
}

// Null has three possible causes here: no record, a record that is not a StyleFileRecord, or no
// StyleLevelItem at that level. Passing a null record is fine, because dynamic_cast of null yields
// null. Tests that need to tell the causes apart assert on the record first. The const is dropped
// only to call GetRecord; callers read through the result.
StyleLevelItem* ItemAt(const maco::StyleRecord* record, int32_t level) {
  auto* table = dynamic_cast<StyleFileRecord*>(const_cast<maco::StyleRecord*>(record));
  return table != nullptr ? dynamic_cast<StyleLevelItem*>(table->GetRecord(level)) : nullptr;
}

TEST(MapStylePBParserTest, EagerFileBuildsRecordsSpecialsStateMapAndNames) {
  const std::vector<uint8_t> bytes = ReadStyleFixture("mixed");
  ASSERT_FALSE(bytes.empty());
  CMapStylePBParser parser(nullptr, maco::kStyleKindAllBits, nullptr);
  // The stamp is set ahead of Parse because Parse builds the records, and the special records are
  // expected to carry it.
  parser.SetStamp(42);
  ASSERT_TRUE(parser.Parse(kSuffix, bytes.data(), static_cast<int32_t>(bytes.size())));

  EXPECT_EQ(parser.GetVersion(), "20261218");
  EXPECT_EQ(parser.GetGroupFileName(), "group_a_25");
  // Card (0), lane render (5) and lane label (10); type 4, the empty
  // contents (line) and the contents that do not decode (building) add
  // nothing.
  EXPECT_EQ(parser.GetKindsPresent(), Bits({0, maco::kStyleKindLaneRender, maco::kStyleKindLaneLabel}));
  EXPECT_EQ(parser.GetRecords().size(), 5u);  // 10, 11/2, alias 12, 500, 600

  const maco::StyleRecord* card = FindRecord(parser, 10, 0);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->GetType(), 0);
  ASSERT_NE(ItemAt(card, 5), nullptr);
  EXPECT_EQ(ItemAt(card, 5)->fillColor, 0xFF112233u);
  ASSERT_NE(ItemAt(card, 15), nullptr);
  EXPECT_FLOAT_EQ(ItemAt(card, 15)->width, 2.5f);
  // An item without levels gets the default range 3..20.
  const maco::StyleRecord* sub = FindRecord(parser, 11, 2);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(ItemAt(sub, 2), nullptr);
  EXPECT_NE(ItemAt(sub, 3), nullptr);
  EXPECT_NE(ItemAt(sub, 20), nullptr);
  // The alias shares its target's items; an alias of a missing record is
  // skipped.
  const maco::StyleRecord* alias = FindRecord(parser, 12, 0);
  ASSERT_NE(alias, nullptr);
  ASSERT_NE(ItemAt(alias, 5), nullptr);
  EXPECT_EQ(ItemAt(alias, 5)->fillColor, 0xFF112233u);
  EXPECT_EQ(FindRecord(parser, 13, 0), nullptr);

  // The lane kinds are special records, resolved and stamped.
  ASSERT_EQ(parser.GetSpecialRecords().size(), 2u);
  for (const auto& record : parser.GetSpecialRecords()) {
    auto* special = dynamic_cast<StyleFileRecord*>(record.Get());
    ASSERT_NE(special, nullptr);
    EXPECT_EQ(special->GetStamp(), 42);
    EXPECT_TRUE(special->IsResolved());
    // Special records are not a separate set: both are found among the ordinary records too, which
    // is why the total above is five and not seven.
    EXPECT_NE(FindRecord(parser, special->GetStyleId(), special->GetSubId()), nullptr);
  }
  StyleLevelItem* lane = ItemAt(FindRecord(parser, 500, 0), 16);
  ASSERT_NE(lane, nullptr);
  // References of an item are pointers filled in from the style table. An id without an entry
  // leaves its pointer null, yet the record still counts as resolved, as the null style below
  // shows for this lane.
  ASSERT_NE(lane->property, nullptr);
  EXPECT_EQ(lane->property->value, "dash");
  ASSERT_NE(lane->material, nullptr);
  EXPECT_EQ(lane->material->value, "asphalt");
  EXPECT_EQ(lane->style, nullptr);  // 77 is not in the table
  StyleLevelItem* label = ItemAt(FindRecord(parser, 600, 0), 18);
  ASSERT_NE(label, nullptr);
  ASSERT_NE(label->font, nullptr);
  EXPECT_EQ(label->font->name, "label");
  EXPECT_FLOAT_EQ(label->font->size, 10.0f);

  // Table entries of the built kinds, nothing kept raw.
  const auto& table = parser.GetStyleTable();
  // A kind leaves the raw mask once it has been built, so with an eager mask of all bits nothing
  // remains.
  EXPECT_EQ(table->GetKindMask(), 0u);
  EXPECT_EQ(table->GetEntryCount(maco::StyleTableCategory::kFont), 2u);
  ASSERT_NE(table->FindEntry(maco::StyleTableCategory::kLut, 6), nullptr);
  EXPECT_EQ(table->FindEntry(maco::StyleTableCategory::kLut, 6)->value, "lut");

  // The state map in file order by feature code.
  const maco::StyleStateMap& states = parser.GetStateMap();
  ASSERT_EQ(states.size(), 2u);
  // The size is asserted before the elements are read, since indexing [1] in a shorter list would
  // be undefined.
  ASSERT_EQ(states.at(7).size(), 2u);
  EXPECT_EQ(states.at(7)[1].state, 2);
  EXPECT_EQ(states.at(7)[1].styleId, 301);
  EXPECT_EQ(states.at(7)[1].subId, 4);
  EXPECT_EQ(states.at(9)[0].styleId, 302);
}

TEST(MapStylePBParserTest, KindsOutsideTheEagerMaskStayRawAndBuildLater) {
  const std::vector<uint8_t> bytes = ReadStyleFixture("mixed");
  ASSERT_FALSE(bytes.empty());
  // An eager mask of 0 defers every kind: the parse still succeeds, but the contents are only
  // stored.
  CMapStylePBParser raw(nullptr, 0, nullptr);
  ASSERT_TRUE(raw.Parse(kSuffix, bytes.data(), static_cast<int32_t>(bytes.size())));
  EXPECT_TRUE(raw.GetRecords().empty());
  EXPECT_TRUE(raw.GetSpecialRecords().empty());
  // Every kind with contents, also the one whose contents do not decode;
  // type 4 and the empty contents are not kept.
  const uint32_t withContents = Bits({0, 3, maco::kStyleKindLaneRender, maco::kStyleKindLaneLabel});
  // Kind 3 is counted here but not in the eager case above. Its contents fail only when somebody
  // decodes them, and with mask 0 nobody does.
  EXPECT_EQ(raw.GetKindsPresent(), withContents);
  EXPECT_EQ(raw.GetStyleTable()->GetKindMask(), withContents);
  EXPECT_NE(raw.GetStyleTable()->GetRawContents(0), nullptr);
  EXPECT_EQ(raw.GetStyleTable()->GetRawContents(1), nullptr);

  // A manager builds the raw kinds on demand and tells its observers.
  vitrel::SmartPtr<maco::StyleManager> manager = vitrel::MakeSmart<maco::StyleManager>(nullptr);
  // The manager works from the table alone; the file is not parsed again.
  manager->TakeStyleTable(raw.GetStyleTable());
  std::vector<int32_t> told;
  manager->AddObserver([&told](int32_t kind) { told.push_back(kind); });
  EXPECT_EQ(manager->RebuildKind(maco::kStyleKindLaneRender), 1);
  // Five equals the total of the eager parse. The lane render record built by the call before
  // neither drops out of this count nor adds to it.
  EXPECT_EQ(manager->RebuildKind(maco::kStyleKindEvery), 5);
  // An observer gets the argument of the call as it was passed, once per call: kStyleKindEvery
  // arrives as itself and is not split into one call for each kind.
  EXPECT_EQ(told, (std::vector<int32_t>{maco::kStyleKindLaneRender, maco::kStyleKindEvery}));
  const int32_t row = manager->FindRecordIndex(maco::MakeStyleRecordId(500, 0));
  ASSERT_NE(row, maco::kStyleNoIndex);
  auto* lane = dynamic_cast<StyleFileRecord*>(manager->GetRecordAt(row));
  ASSERT_NE(lane, nullptr);
  EXPECT_TRUE(lane->IsResolved());

  // Mask 0x20: only the lane-render kind is built.
  CMapStylePBParser lanes(nullptr, maco::StyleKindBit(maco::kStyleKindLaneRender), nullptr);
  ASSERT_TRUE(lanes.Parse(kSuffix, bytes.data(), static_cast<int32_t>(bytes.size())));
  ASSERT_EQ(lanes.GetRecords().size(), 1u);
  EXPECT_EQ(lanes.GetRecords()[0]->GetStyleId(), 500);
  // The raw kinds are what was present minus what was built: {0, 3, 5, 10} without 5.
  EXPECT_EQ(lanes.GetStyleTable()->GetKindMask(), Bits({0, 3, maco::kStyleKindLaneLabel}));
}

TEST(MapStylePBParserTest, InlineContainersAloneBuildNothing) {
  const std::vector<uint8_t> bytes = ReadStyleFixture("inline_only");
  ASSERT_FALSE(bytes.empty());
  CMapStylePBParser parser(nullptr, maco::kStyleKindAllBits, nullptr);
  // A file that yields no records is still a successful parse; the names and the kind mask simply
  // stay empty.
  ASSERT_TRUE(parser.Parse(kSuffix, bytes.data(), static_cast<int32_t>(bytes.size())));
  EXPECT_TRUE(parser.GetRecords().empty());
  EXPECT_EQ(parser.GetKindsPresent(), 0u);
  EXPECT_EQ(parser.GetGroupFileName(), "");
  EXPECT_EQ(parser.GetVersion(), "");
}

TEST(MapStylePBParserTest, TypesWithoutKindAreSkipped) {
  // Wraps {type, contents "x"} written by hand: protoc refuses enum values
  // the schema does not name, files from elsewhere need not.
  const std::vector<std::vector<uint8_t>> files = {
      {0x0A, 0x06, 0x08, 0xE8, 0x07, 0x1A, 0x01, 0x78},                    // type 1000
      {0x0A, 0x05, 0x08, 0x0C, 0x1A, 0x01, 0x78},                          // type 12
      {0x0A, 0x05, 0x08, 0x04, 0x1A, 0x01, 0x78},                          // type 4
      {0x0A, 0x09, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x1A, 0x01, 0x78},  // 0xFFFFFFFF
  };
  for (const std::vector<uint8_t>& file : files) {
    CMapStylePBParser parser(nullptr, 0, nullptr);
    // Parse has to return true here: a type that fits 32 bits but has no kind is passed over,
    // while the type beyond 32 bits in BadInputFails makes the whole file fail.
    ASSERT_TRUE(parser.Parse(kSuffix, file.data(), static_cast<int32_t>(file.size()))) << file.size();
    EXPECT_EQ(parser.GetKindsPresent(), 0u);
    EXPECT_EQ(parser.GetStyleTable()->GetKindMask(), 0u);
  }
  // The same wrap with type 11 is kept raw as kind 10.
  const uint8_t laneLabel[] = {0x0A, 0x05, 0x08, 0x0B, 0x1A, 0x01, 0x78};
  CMapStylePBParser parser(nullptr, 0, nullptr);
  ASSERT_TRUE(parser.Parse(kSuffix, laneLabel, sizeof(laneLabel)));
  EXPECT_EQ(parser.GetKindsPresent(), Bits({maco::kStyleKindLaneLabel}));
}

TEST(MapStylePBParserTest, BadInputFails) {
  const std::vector<uint8_t> good = ReadStyleFixture("mixed");
  // Keeps the truncated case below honest: with at least 9 bytes, cutting 5 leaves a positive
  // length, so that case cannot turn into the zero or negative one.
  ASSERT_GT(good.size(), 8u);
  const uint8_t garbage[] = {0xFF, 0xFF, 0xFF};
  // A type beyond 32 bits (the 64-bit form of -1).
  const uint8_t wideType[] = {0x0A, 0x0E, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                              0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x1A, 0x01, 0x78};
  // The zero and negative lengths are paired with the valid buffer, so the length alone can be the
  // reason for the refusal.
  struct Case {
    const char* what;
    const uint8_t* data;
    int32_t length;
  } cases[] = {
      {"null buffer", nullptr, 10},
      {"zero length", good.data(), 0},
      {"negative length", good.data(), -1},
      {"garbage", garbage, 3},
      {"type beyond 32 bits", wideType, sizeof(wideType)},
      {"truncated", good.data(), static_cast<int32_t>(good.size()) - 5},
  };
  for (const Case& c : cases) {
    CMapStylePBParser parser(nullptr, maco::kStyleKindAllBits, nullptr);
    EXPECT_FALSE(parser.Parse(kSuffix, c.data, c.length)) << c.what;
    // A failed parse must leave no half-built result behind, not even for the truncated file,
    // whose beginning is valid.
    EXPECT_TRUE(parser.GetRecords().empty()) << c.what;
  }
  // Build without a decoded file, and Build after Parse freed it.
  CMapStylePBParser parser(nullptr, maco::kStyleKindAllBits, nullptr);
  EXPECT_FALSE(parser.Build());
  ASSERT_TRUE(parser.Parse(kSuffix, good.data(), static_cast<int32_t>(good.size())));
  EXPECT_FALSE(parser.Build());
  // Decode then Build keeps working as two steps.
  CMapStylePBParser steps(nullptr, maco::kStyleKindAllBits, nullptr);
  ASSERT_TRUE(steps.Decode(7, good.data(), static_cast<int32_t>(good.size())));
  // The group file name is already known after Decode, before Build has made any records.
  EXPECT_EQ(steps.GetGroupFileName(), "group_a_7");
  ASSERT_TRUE(steps.Build());
  EXPECT_EQ(steps.GetRecords().size(), 5u);
}

TEST(MapStylePBParserTest, MoveTakesEverythingAndGroupTablesAnswerMissingKinds) {
  auto group = std::make_shared<maco::StyleGroupTable>();
  const uint8_t heat[] = {1, 2, 3};
  // Kind 9 does not occur in the fixture, so the bytes found for it through the parser's own table
  // below can only come from this group table.
  ASSERT_TRUE(group->SetRawContents(9, heat, sizeof(heat)));
  const std::vector<uint8_t> bytes = ReadStyleFixture("mixed");
  CMapStylePBParser parser(nullptr, maco::kStyleKindAllBits, group);
  ASSERT_TRUE(parser.Parse(kSuffix, bytes.data(), static_cast<int32_t>(bytes.size())));
  ASSERT_NE(parser.GetStyleTable()->GetRawContents(9), nullptr);
  EXPECT_EQ(*parser.GetStyleTable()->GetRawContents(9), std::string("\x01\x02\x03", 3));

  CMapStylePBParser moved(std::move(parser));
  EXPECT_EQ(moved.GetRecords().size(), 5u);
  EXPECT_EQ(moved.GetSpecialRecords().size(), 2u);
  EXPECT_EQ(moved.GetGroupFileName(), "group_a_25");
  EXPECT_NE(moved.GetStyleTable(), nullptr);
  // Moving must empty the source as well as fill the target; otherwise two parsers would report
  // the same records and kinds.
  EXPECT_TRUE(parser.GetRecords().empty());  // NOLINT(bugprone-use-after-move): the source is left empty
  EXPECT_TRUE(parser.GetGroupFileName().empty());
  EXPECT_EQ(parser.GetKindsPresent(), 0u);

  // Built with mask 0 on purpose: reading kStyleKindAllBits after the assignment proves that the
  // eager mask moved along with the records.
  CMapStylePBParser assigned(nullptr, 0, nullptr);
  assigned = std::move(moved);
  EXPECT_EQ(assigned.GetRecords().size(), 5u);
  EXPECT_EQ(assigned.GetEagerMask(), maco::kStyleKindAllBits);
}

// The default style set: the skin document names the day and night styles
// of the standard map mode, every file it names is in the set, and the two
// styles give different background colours.
TEST(DefaultStyleSetTest, DayAndNightStylesAreCompleteAndDiffer) {
  const uint8_t* data = nullptr;
  size_t length = 0;
  ASSERT_TRUE(FindDefaultStyleResource(kDefaultSkinConfigName, &data, &length));
  CZvSkinConfigManager skins;
  skins.SetDataWithBuffer(data, static_cast<int32_t>(length), kSkinSlotDefault);
  // The third argument is the time, 0 for day and 1 for night; the other arguments are the same in
  // both calls.
  const std::string day = skins.FindStyleFileName(kSkinSlotDefault, 0, 0, 0, kSkinStyleTypeBase);
  const std::string night = skins.FindStyleFileName(kSkinSlotDefault, 0, 1, 0, kSkinStyleTypeBase);
  EXPECT_EQ(day, kDefaultDayBaseStyleName);
  EXPECT_EQ(night, kDefaultNightBaseStyleName);
  for (int32_t time : {0, 1}) {
    for (int32_t type : {kSkinStyleTypeBase, kSkinStyleTypeLight}) {
      const std::string name = skins.FindStyleFileName(kSkinSlotDefault, 0, time, 0, type);
      // With null outputs the lookup only answers whether the resource exists. The two loops ask
      // for four names, day and night for the base and the light type.
      EXPECT_TRUE(FindDefaultStyleResource(name.c_str(), nullptr, nullptr)) << name;
    }
  }
  EXPECT_FALSE(FindDefaultStyleResource("style_missing_25", &data, &length));
  EXPECT_FALSE(FindDefaultStyleResource(nullptr, &data, &length));

  uint32_t background[2] = {0, 0};
  const std::string names[2] = {day, night};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(FindDefaultStyleResource(names[i].c_str(), &data, &length));
    CMapStylePBParser parser(nullptr, maco::kStyleKindAllBits, nullptr);
    ASSERT_TRUE(parser.Parse(kSuffix, data, static_cast<int32_t>(length))) << names[i];
    StyleLevelItem* item = ItemAt(FindRecord(parser, kDefaultBackgroundStyleId, 0), 15);
    ASSERT_NE(item, nullptr) << names[i];
    background[i] = item->fillColor;
  }
  // The colours are compared whole, but since both alpha bytes must be 0xFF, the difference has to
  // lie in red, green or blue.
  EXPECT_NE(background[0], background[1]);
  EXPECT_EQ(background[0] >> 24, 0xFFu);  // opaque
  EXPECT_EQ(background[1] >> 24, 0xFFu);
}

}  // namespace

namespace {

// The default day and night styles carry a lane render record for every
// lane main key at the lane levels 17-20, with the lane values decoded;
// the alias keys share their partner's records; night differs from day.
TEST(MapStylePBParserTest, DefaultStylesCarryLaneRenderRecords) {
  // Zero means that no style has been read yet. The loop names the day style first, so its pass
  // stores the colour and the night pass compares against it.
  uint32_t dayColor = 0;
  for (const char* name : {kDefaultDayBaseStyleName, kDefaultNightBaseStyleName}) {
    SCOPED_TRACE(name);
    const uint8_t* data = nullptr;
    size_t length = 0;
    ASSERT_TRUE(FindDefaultStyleResource(name, &data, &length));
    // With only the lane render bit in the mask, the parser's record list holds that kind alone,
    // which the type check in the loop relies on.
    CMapStylePBParser parser(nullptr, maco::StyleKindBit(maco::kStyleKindLaneRender), nullptr);
    ASSERT_TRUE(parser.Parse(kSuffix, data, static_cast<int32_t>(length)));
    // One slot for each main key from 71012 to 71022, indexed by the key minus 71012, so 71019
    // marks slot 7. The two range assertions in the loop must stay ahead of the indexing.
    std::vector<bool> mains(11, false);
    for (const auto& record : parser.GetRecords()) {
      EXPECT_EQ(record->GetType(), maco::kStyleKindLaneRender);
      const int32_t main = record->GetStyleId();
      ASSERT_GE(main, 71012);
      ASSERT_LE(main, 71022);
      mains[static_cast<size_t>(main - 71012)] = true;
      // Sub id 40 of 71017 starts one level later than the others. The check below it therefore
      // expects level 17 to be missing for that record and level 16 for the rest.
      const int32_t lowest = (main == 71017 && record->GetSubId() == 40) ? 18 : 17;
      EXPECT_EQ(ItemAt(record.Get(), lowest - 1), nullptr) << main << "/" << record->GetSubId();
      for (int32_t level = lowest; level <= 20; ++level) {
        // The cast to the lane type is the real check: a plain StyleLevelItem at this level would
        // give null and fail, even though the level exists.
        auto* lane = dynamic_cast<maco::CMapLaneRenderStyle*>(ItemAt(record.Get(), level));
        ASSERT_NE(lane, nullptr) << main << "/" << record->GetSubId() << " at " << level;
        EXPECT_EQ(lane->firstColor() >> 24, 0xFFu);
      }
      EXPECT_EQ(ItemAt(record.Get(), 21), nullptr);
    }
    // The message adds the offset back, so a failure prints the missing main key and not its slot.
    for (size_t i = 0; i < mains.size(); ++i) EXPECT_TRUE(mains[i]) << 71012 + i;
    // Fifteen traffic colours.
    for (int32_t sub = 0; sub < 15; ++sub) EXPECT_NE(FindRecord(parser, 71019, sub), nullptr) << sub;
    const maco::StyleRecord* alias = FindRecord(parser, 71013, 1);
    const maco::StyleRecord* base = FindRecord(parser, 71012, 1);
    ASSERT_NE(alias, nullptr);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(ItemAt(alias, 18)->fillColor, ItemAt(base, 18)->fillColor);
    if (dayColor == 0) {
      dayColor = ItemAt(base, 18)->fillColor;
    } else {
      EXPECT_NE(ItemAt(base, 18)->fillColor, dayColor);
    }
  }
}

}  // namespace
