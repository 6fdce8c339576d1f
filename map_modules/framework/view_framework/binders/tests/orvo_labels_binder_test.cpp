/*
 * Checks how road name lines become label items, which localized name a label shows, and how text
 * card markup is built. The fixture tests run on a live framework: they hand lines to the binder,
 * through its registered callback or directly, and the style service in place decides whether
 * labels come out. The other tests call static functions, so they need no framework and look just
 * at the returned item, name or string. Where a framework is used, the binder's line callback is
 * released before the framework goes down.
 */
#include <gtest/gtest.h>
#include <math.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "labels/line/line_label_factory.h"
#include "labels/line/line_label_item.h"
#include "labels/line/line_label_style.h"
#include "map_base/geometry/contour/line_geometry.h"
#include "map_base/geometry/contour/road_line.h"
#include "map_base/roads/road/road_name_labels.h"
#include "map_modules/framework/view_framework/binders/zv_framework_binders.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

class OneStyleSet : public veld::LineLabelStyleSet {
 public:
  // Levels 14 to 18 are the range LevelStyle answers for, and the label test expects the same
  // numbers as anchor levels and display zooms, so they have to change together.
  OneStyleSet() {
    type = veld::kLineLabelStyleTableText;
    value1 = 14;
    value2 = 18;
    style.fontSize = 16.0f;
    style.spacingPercent = 100.0f;
  }
  // Both ends are inclusive: mode 0 at level 14 or 18 gives the style, level 19 or another mode
  // gives null. The pointer refers to a member, so it is valid only while this set lives.
  const veld::LineLabelLevelStyle* LevelStyle(int32_t level, int32_t mode) const override {
    return mode == 0 && level >= value1 && level <= value2 ? &style : nullptr;
  }
  veld::LineLabelLevelStyle style;
};

class OneStyleService : public veld::LineLabelStyleService {
 public:
  // The pair is stored before the table is looked at, so lastPair shows the latest request even
  // when the answer is an empty reference.
  veld::LineLabelStyleSetRef LookUp(int32_t sourceA, int32_t sourceB, int32_t table) override {
    lastPair = {sourceA, sourceB};
    return table == veld::kLineLabelStyleTableText ? veld::LineLabelStyleSetRef(set.Get())
                                                   : veld::LineLabelStyleSetRef();
  }
  bool Is3DRoadMode() const override { return false; }
  vitrel::SmartPtr<OneStyleSet> set = vitrel::MakeSmart<OneStyleSet>();
  std::pair<int32_t, int32_t> lastPair{0, 0};
};

class OrvoLabelsBinderTest : public ::testing::Test {
 protected:
  // A failed ASSERT returns from SetUp at once, so the state machine is not touched unless Init
  // succeeded.
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
  }
  void TearDown() override { framework_.Uninit(); }

  // A straight named road of `length` world units through `points` points.
  static maco::RoadNameLine NamedLine(const char16_t* name, float length, int32_t points) {
    // The starting point counts as one of the `points`: 50 points are one BeginContour and 49
    // AddPoint calls, hence the loop from 1.
    maco::LineGeometry geometry(1, static_cast<uint32_t>(points), true);
    geometry.BeginContour(0.0f, 0.0f);
    // Multiplying by the float length first keeps the division in floating point. For 200000 and
    // 50 points the step is about 4081.6 and i = 49 lands on 200000. With a single point the loop
    // does not run, so the divisor is never 0.
    for (int32_t i = 1; i < points; ++i) geometry.AddPoint(length * i / (points - 1), 0.0f);
    maco::RoadNameLine line;
    line.line = maco::CZvRoad::Create(&geometry, nullptr);
    line.name = vitrel::MakeSmart<maco::RoadName>(name);
    return line;
  }

  vitrel::Framework framework_;
};

TEST_F(OrvoLabelsBinderTest, RoadLinesBecomeNamesWithAnchorsThroughTheLineCallback) {
  vitrel::SmartPtr<OneStyleService> styles = vitrel::MakeSmart<OneStyleService>();
  // Added before the binder is constructed, so that this service is the one in place when the
  // labels are made; the lastPair checks below prove it was asked.
  ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(veld::kLineLabelStyleService, styles.Get()));
  vitrel::SmartPtr<OrvoLabelsBinder> binder = vitrel::MakeSmart<OrvoLabelsBinder>(&framework_);
  // The callback is fetched from the framework, not from the binder, which shows that constructing
  // the binder is enough to register it.
  vitrel::SmartPtr<maco::RoadNameLineCallback> callback = maco::FindRoadNameLineCallback(&framework_);
  ASSERT_TRUE(callback);

  maco::RoadNameLines lines;
  lines.originX = 5000.0;
  lines.originY = 7000.0;
  // Long enough for anchors from level 14 up; the second line is far
  // shorter than its name at every level.
  lines.lines.push_back(NamedLine(u"Main Street", 200000.0f, 50));
  lines.lines.push_back(NamedLine(u"Short", 10.0f, 2));
  std::vector<vitrel::SmartPtr<vitrel::RefCounted>> labels;
  callback->OnRoadNameLines(&framework_, lines, &labels);
  // Two lines go in and one label comes out: the refused line leaves no entry at all, not a null
  // one.
  ASSERT_EQ(1u, labels.size());
  auto* item = dynamic_cast<veld::LineLabelItem*>(labels[0].Get());
  ASSERT_NE(nullptr, item);
  EXPECT_EQ(static_cast<uint32_t>(kRoadNameLabelType), item->label_type);
  EXPECT_DOUBLE_EQ(5000.0, item->world_x);
  EXPECT_EQ(kRoadNameSourceA, styles->lastPair.first);
  EXPECT_EQ(kRoadNameSourceB, styles->lastPair.second);
  // The anchors of every level of the style's range, the main one last;
  // the styles are dropped again until the collector styles the label.
  ASSERT_TRUE(item->Anchors().anchorSet);
  const veld::RoadLabelAnchorGroup* group = item->Anchors().anchorSet->GroupByIndex(0);
  ASSERT_NE(nullptr, group);
  for (int32_t level = 14; level <= 18; ++level) {
    EXPECT_TRUE(item->AlongLine().HasAnchorsFor(level)) << level;
    // A level's list holds indexes into the anchors of the group. When each list ends on
    // AnchorCount() - 1, all five levels share the same main anchor.
    EXPECT_EQ(group->AnchorCount() - 1, group->LevelList(level)->back()) << level;
  }
  // One past the top of the range: LevelStyle returns null for 19, so no anchors are placed there.
  EXPECT_FALSE(item->AlongLine().HasAnchorsFor(19));
  EXPECT_FALSE(item->HasStyle());
  // It shows at the levels that have anchors.
  EXPECT_FLOAT_EQ(14.0f, item->GetMinDisplayZoom());
  EXPECT_FLOAT_EQ(18.0f, item->GetMaxDisplayZoom());

  // Released, the binder's callback leaves the registry.
  binder->ReleaseLineCallback();
  EXPECT_FALSE(maco::FindRoadNameLineCallback(&framework_));
  // The test added this service itself, so it also takes it out before TearDown shuts the
  // framework down.
  vitrel::ServiceTable(&framework_).Remove(veld::kLineLabelStyleService);
}

TEST_F(OrvoLabelsBinderTest, WithoutStylesNoRoadNameIsMade) {
  vitrel::SmartPtr<OrvoLabelsBinder> binder = vitrel::MakeSmart<OrvoLabelsBinder>(&framework_);
  // The binder brings the style service over the map core's records; the
  // view has none of them here.
  EXPECT_TRUE(veld::FindLineLabelStyleService(&framework_));
  maco::RoadNameLines lines;
  // The same name and length gave a label in the test above, so an empty result here comes from
  // the missing styles and not from the line.
  lines.lines.push_back(NamedLine(u"Main Street", 200000.0f, 50));
  std::vector<vitrel::SmartPtr<vitrel::RefCounted>> labels;
  binder->MakeRoadNameLabels(&framework_, lines, &labels);
  EXPECT_TRUE(labels.empty());
  binder->ReleaseLineCallback();
  // Releasing the callback also withdraws the style service that the binder had brought along.
  EXPECT_FALSE(veld::FindLineLabelStyleService(&framework_));
}

TEST(OrvoLabelsBinderCreateTest, NamesAreCutOnACharacterAndClassesPickTheirTypes) {
  // 70 two-byte letters are 140 bytes: cut to 64 letters (128 bytes).
  std::string longName;
  for (int32_t i = 0; i < 70; ++i) longName += "\xC3\xA9";
  RoadNameLabelParams params;
  // The parameter holds a plain pointer into longName, so the string must stay alive and unchanged
  // until the label is created.
  params.name = longName.c_str();
  vitrel::SmartPtr<veld::LineLabelItem> item = OrvoLabelsBinder::CreateRoadNameLabel(params);
  ASSERT_TRUE(item);
  int32_t units = 0;
  while (item->GetText()[units] != 0) ++units;
  EXPECT_EQ(64, units);
  // The last unit kept is a whole U+00E9. A cut in the middle of its two bytes would leave
  // something else at index 63.
  EXPECT_EQ(0xE9, item->GetText()[63]);

  struct Case {
    bool mountain;
    int32_t labelClass;
    uint32_t type;
  };
  const Case cases[] = {{false, 0, kRoadNameLabelType},
                        {true, 0, kMountainLabelType},
                        {false, 1, kRoadNameClassAType},
                        {false, 2, kRoadNameClassBType}};
  for (const Case& c : cases) {
    RoadNameLabelParams p;
    p.name = "Ridge";
    p.mountain = c.mountain;
    // The hit test follows the mountain flag, so the option check below sees both values across
    // the cases.
    p.mountainHitTest = c.mountain;
    p.labelClass = c.labelClass;
    p.featureId = 77;
    p.priority = 9;
    p.secondSuppression = true;
    vitrel::SmartPtr<veld::LineLabelItem> made = OrvoLabelsBinder::CreateRoadNameLabel(p);
    ASSERT_TRUE(made);
    EXPECT_EQ(c.type, made->label_type);
    EXPECT_EQ(c.mountain, made->IsMountain());
    EXPECT_EQ(c.mountain, made->Options().mountainHitTest);
    EXPECT_EQ(77u, made->GetFeatureId());
    EXPECT_EQ(9, made->Style().priority);
    EXPECT_EQ(1, made->AlongLine().GetSecondSuppression());
  }
  // No name is ever set here, and creation answers with an empty pointer instead of an item
  // without text.
  RoadNameLabelParams none;
  EXPECT_FALSE(OrvoLabelsBinder::CreateRoadNameLabel(none));
}

// Names of ideographs only keep one font size per glyph; Latin, Hebrew and
// names mixing ideographs with digits are spaced by their glyphs' own
// metrics.
TEST(OrvoLabelsBinderCreateTest, NamesInWidthScriptsAreLaidOutByTheirGlyphMetrics) {
  struct Case {
    const char* name;
    bool metrics;
  };
  // The mixed name is split into two literals because a hex escape takes in all hex digits that
  // follow: joined, the 4 would become part of the last escape instead of a character of its own.
  const Case cases[] = {
      {"Oak Avenue 4", true},
      {"\xE6\xA9\xA1\xE6\xA0\x91\xE5\xA4\xA7\xE9\x81\x93", false},
      {"\xE6\xA9\xA1\xE6\xA0\x91\xE5\xA4\xA7\xE9\x81\x93"
       "4",
       true},
      {"\xD7\xA8\xD7\x97\xD7\x95\xD7\x91", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoadNameLabelParams p;
    p.name = c.name;
    vitrel::SmartPtr<veld::LineLabelItem> made = OrvoLabelsBinder::CreateRoadNameLabel(p);
    ASSERT_TRUE(made);
    EXPECT_EQ(c.metrics, made->Options().perGlyphMetrics);
  }
  // A null name is a permitted argument and answers false.
  EXPECT_FALSE(veld::LineLabelNeedsGlyphMetrics(nullptr));
}

MapCoreLocalizedName Name(const char* language, const char* text) {
  MapCoreLocalizedName name;
  name.language = language;
  name.text = text;
  return name;
}

TEST(OrvoLabelsBinderNamesTest, TheViewLanguagePicksAmongTheLocalizedNames) {
  const std::vector<MapCoreLocalizedName> hansAndEnglish = {Name("en", "Nanjing Road"), Name("zh-Hans", "hans")};
  const std::vector<MapCoreLocalizedName> hantThenHans = {Name("zh-Hant", "hant"), Name("zh-Hans", "hans")};
  const std::vector<MapCoreLocalizedName> emptyHant = {Name("zh-Hans", ""), Name("zh-Hant", ""), Name("en", "")};
  // The order matters: the empty French entry must be skipped, and German stands before English so
  // that a match on the view language can be told from the first name with text.
  const std::vector<MapCoreLocalizedName> extra = {Name("fr", ""), Name("de", "Strasse"), Name("en", "Street")};
  const struct {
    const std::vector<MapCoreLocalizedName>* names;
    const std::vector<MapCoreLocalizedName>* extra;
    const char* view;
    bool preferExtra;
    const char* text;  // null: no name
  } cases[] = {
      // A traditional view skips the English name and falls back to the
      // simplified one.
      {&hansAndEnglish, nullptr, "zh-Hant", false, "hans"},
      {&hantThenHans, nullptr, "zh-Hant", false, "hant"},
      // Other views take the first name that is not traditional.
      {&hantThenHans, nullptr, "en", false, "hans"},
      {&hansAndEnglish, nullptr, "en", false, "Nanjing Road"},
      // The simplified fallback is remembered even without text.
      {&emptyHant, nullptr, "zh-Hant", false, ""},
      {&emptyHant, nullptr, "en", false, nullptr},
      {nullptr, nullptr, "en", false, nullptr},
      // The extra list only with parameter 44: the view language, else the
      // first name with text.
      {&hansAndEnglish, &extra, "en", true, "Street"},
      {&hansAndEnglish, &extra, "ja", true, "Strasse"},
      {&hansAndEnglish, &extra, "en", false, "Nanjing Road"},
  };
  for (const auto& c : cases) {
    // The marker shows whether the language output was written: it has to survive when no name is
    // found and be replaced by the chosen entry's language otherwise.
    std::string language = "unset";
    const MapCoreLocalizedName* name =
        OrvoLabelsBinder::SelectLocalizedName(c.names, c.extra, c.view, c.preferExtra, &language);
    if (c.text == nullptr) {
      EXPECT_EQ(nullptr, name) << c.view;
      EXPECT_EQ("unset", language);
    } else {
      ASSERT_NE(nullptr, name) << c.view << " " << c.text;
      EXPECT_EQ(c.text, name->text);
      EXPECT_EQ(name->language, language);
    }
  }
  EXPECT_TRUE(OrvoLabelsBinder::UsesSecondGlyphs("ar"));
  EXPECT_TRUE(OrvoLabelsBinder::UsesSecondGlyphs("tig"));
  // The language is compared whole: a region suffix such as in "ar-EG" is not stripped, so it does
  // not count as "ar".
  EXPECT_FALSE(OrvoLabelsBinder::UsesSecondGlyphs("ar-EG"));
  EXPECT_FALSE(OrvoLabelsBinder::UsesSecondGlyphs("en"));
}

TEST(OrvoLabelsBinderNamesTest, TextCardMarkupIsEscapedAndOverLongTextsAreRefused) {
  // A refused call must leave the output as it was, so the marker is checked again after all three
  // refusals.
  std::string markup = "untouched";
  EXPECT_FALSE(OrvoLabelsBinder::BuildTextCardMarkup("", "second", &markup));
  EXPECT_EQ("untouched", markup);
  // 65 UTF-16 units, and a markup that would pass 511 characters.
  EXPECT_FALSE(OrvoLabelsBinder::BuildTextCardMarkup(std::string(65, 'x'), "", &markup));
  // 64 units pass the length check, but each & grows to the five characters of &amp;, 320 in all.
  // The div and first label of the full markup below add 225 more, giving 545.
  EXPECT_FALSE(OrvoLabelsBinder::BuildTextCardMarkup(std::string(64, '&'), "", &markup));
  EXPECT_EQ("untouched", markup);

  // The ampersand has to be escaped without touching the entities made from the other characters,
  // or < would end up as &amp;lt;.
  ASSERT_TRUE(OrvoLabelsBinder::BuildTextCardMarkup("a<b>&'c\"", "x' onclick='y", &markup));
  EXPECT_NE(std::string::npos, markup.find("text='a&lt;b&gt;&amp;&#39;c&quot;'"));
  EXPECT_NE(std::string::npos, markup.find("text='x&#39; onclick=&#39;y'"));
  // A raw quote would close the text attribute and turn the rest of the name into an attribute of
  // its own.
  EXPECT_EQ(std::string::npos, markup.find("onclick='"));
  EXPECT_LE(markup.size(), kTextCardMaxMarkup);
  ASSERT_TRUE(OrvoLabelsBinder::BuildTextCardMarkup("A", "B", &markup));
  EXPECT_EQ(
      "<div style='display:flex;flex-direction:column;width:auto;height:auto;align-items:center;show-border:true'>"
      "<label id='map_text' style='align-self:center;font-size:15px;color:#ffff00ff;font-weight:bold;' text='A'>"
      "</label><label id='map_text2' style='align-self:center;font-size:15px;color:#ffff00ff;font-weight:bold;' "
      "text='B'></label></div>",
      markup);
  // 64 units of a 2-byte character still fit both bounds.
  std::string wide;
  // 128 bytes of text plus at most 338 of fixed markup, counting both labels, make 466.
  for (int i = 0; i < 64; ++i) wide += "\xC3\xA9";
  EXPECT_TRUE(OrvoLabelsBinder::BuildTextCardMarkup(wide, "", &markup));
}

}  // namespace
