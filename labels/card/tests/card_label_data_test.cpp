/*
 * Runs CardLabelData against a small style table built in code, with a framework stub that hands
 * out the table and a marker stub that counts calls. The fixture fills the table and one style;
 * Bound() makes data tied to that style, and Key() runs BuildContent on it and answers the content
 * key. Tests then change inputs of that setup, or the style itself, and check what the data
 * answers. The style is shared with the table, so a change to style_ reaches data bound to it.
 */
#include "labels/card/card_label_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace veld {
namespace {

// The combined form of the pair that Bound() passes to SetStyleKey: 7 in the upper 32 bits and 9
// in the lower, 30064771081 in all. Adding 1 changes the lower part to 10, a key with no style.
constexpr uint64_t kStyleKey = (uint64_t{7} << 32) | 9;

class FixtureFramework : public CardLabelFramework {
 public:
  const CZvCardStyleTable* CardStyleTable(int64_t id) override { return id == 1 ? &table : nullptr; }
  float CameraZoomLevel() const override { return 15.5f; }
  float DensityScale() const override { return 2.0f; }
  CZvCardStyleTable table;
};

class CountingMarker : public CardMarkerRenderData {
 public:
  void ResetTemplateState() override { ++resets; }
  void Prepare(const CardKeyList&, const CardValueLists&, const CardIntegerLists&, float zoom) override {
    ++prepares;
    preparedZoom = zoom;
  }
  const CardParameterMap* ElementMap() const override { return nullptr; }
  void SetChangedNames(const std::vector<std::string>&) override {}
  void Reprepare(const CardKeyList&, const CardValueLists&, const CardIntegerLists&, float) override {}
  int resets = 0;
  int prepares = 0;
  float preparedZoom = -1.0f;
};

vitrel::SmartPtr<CardStyleElement> Element(const std::string& name, const std::string& attribute,
                                           const std::string& value) {
  auto element = vitrel::SmartPtr<CardStyleElement>::Adopt(new CardStyleElement(name));
  element->attributes[attribute] = value;
  return element;
}

// One style: state 0 shows template "poi" (elements "bg", "bg", "icon"),
// state 1 has no record.
class CardLabelDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CZvCardStyleTable& table = framework_.table;
    table.addElement(1, Element("bg", "style", "background-image: url()"));
    table.addElement(2, Element("bg", "style", "background-image: url(b.png)"));
    table.addElement(3, Element("icon", "src", "pin.png"));
    // The template lists both bg elements, the one with the empty URL first, so that a lookup has
    // to pass over element 1 to reach b.png in element 2.
    table.addTemplate("poi", {{1, 2, 3}, kCardStyleNoId, 0, 0});
    table.addEntry("poi", "<card name=\"poi\"/>");
    style_ = CardStyleRef::Adopt(new CardStyle());
    auto record = CardTemplateRecordRef::Adopt(new CardTemplateRecord());
    record->minLevel = 1;
    record->maxLevel = 22;
    CardTemplateEntry entry;
    // Entries name their template by id, so the name has to be interned in the store of the table
    // that will resolve it.
    entry.nameId = table.dataStore()->Intern("poi");
    record->entries.push_back(entry);
    style_->addRecord(0, 0, record);
    table.addStyle(kStyleKey, style_);
  }

  CardLabelData Bound() {
    CardLabelData data;
    data.styleTableId = 1;
    data.styleLevel = 16;
    data.SetStyleKey(7, 9, &framework_.table);
    return data;
  }

  // Answers 0 when the content cannot be built, so a caller must rule out 0 before it compares
  // keys. Each call starts with a fresh result, because BuildContent leaves a result that already
  // has a key as it is.
  uint64_t Key(CardLabelData& data, const CardValueLists& strings = {{"a", "b"}}, int32_t renderType = 0) {
    CardContentResult result;
    result.renderType = renderType;
    PointStateDetail state;
    CountingMarker marker;
    CardIntegerLists integers(1);
    integers[0][0] = {3, 4};
    if (!data.BuildContent(framework_, state, result, {"${name}"}, strings, integers, &marker, "Cafe", {"x", "y"},
                           {{"p", "1"}}, {{"q", "2"}})) {
      return 0;
    }
    return result.contentKey;
  }

  FixtureFramework framework_;
  CardStyleRef style_;
};

TEST_F(CardLabelDataTest, ContentKeysAreEqualForEqualCardsAndFollowTheirInputs) {
  CardLabelData first = Bound();
  CardLabelData second = Bound();
  EXPECT_EQ(first.styleIndex(), 0);
  const uint64_t key = Key(first);
  ASSERT_NE(key, 0u);
  EXPECT_EQ(Key(second), key);
  EXPECT_TRUE(first.IsBound());

  second.extraKey = 0x5A;
  EXPECT_NE(Key(second), key);
  // Cards drawn without the marker render data leave the extra key out.
  EXPECT_EQ(Key(second, {{"a", "b"}}, kCardRenderPlain), Key(first, {{"a", "b"}}, kCardRenderPlain));

  CardLabelData named = Bound();
  named.SetNamedValue("n", 1);
  EXPECT_NE(Key(named), key);
  EXPECT_NE(Key(first, {{"a", "c"}}), key);
}

TEST_F(CardLabelDataTest, BuildContentBuildsOnceAndNeedsAStyleLevelAndAState) {
  CardLabelData data = Bound();
  CountingMarker marker;
  CardContentResult result;
  PointStateDetail state;
  ASSERT_TRUE(data.BuildContent(framework_, state, result, {}, {}, {}, &marker, "", {}, {}, {}));
  ASSERT_TRUE(result.root);
  EXPECT_EQ(result.root->name, "poi");
  EXPECT_EQ(result.ruleResult, 0);
  EXPECT_EQ(marker.prepares, 1);
  EXPECT_FLOAT_EQ(marker.preparedZoom, 15.5f);
  // A result with a key is not built again.
  const CardNodeRef root = result.root;
  EXPECT_TRUE(data.BuildContent(framework_, state, result, {}, {}, {}, &marker, "", {}, {}, {}));
  EXPECT_EQ(marker.resets, 1);
  EXPECT_EQ(result.root, root);

  // Each row breaks one part of the bound setup: level 0 is below the record's range of 1 to 22,
  // state 1 has no record, and table id 2 makes the framework answer null.
  const struct {
    const char* what;
    int32_t level;
    int32_t state;
    int64_t table;
  } refusals[] = {
      {"style level 0", 0, 0, 1},
      {"no state", 16, kCardStateNone, 1},
      {"no record for the state", 16, 1, 1},
      {"no table", 16, 0, 2},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.what);
    CardLabelData other = Bound();
    other.styleLevel = r.level;
    other.styleTableId = r.table;
    PointStateDetail detail;
    detail.state = r.state;
    CardContentResult untouched;
    EXPECT_FALSE(other.BuildContent(framework_, detail, untouched, {}, {}, {}, nullptr, "", {}, {}, {}));
    // A refused result keeps key 0 and no root, so it does not pass for a built one in a later
    // call.
    EXPECT_EQ(untouched.contentKey, 0u);
    EXPECT_FALSE(untouched.root);
  }
}

TEST_F(CardLabelDataTest, BackgroundImageUrls) {
  // The property name has to be followed at once by its colon, while white space may stand between
  // the colon and the url. The URL ends at the closing parenthesis, without which the answer is
  // empty; a url ahead of the property does not count.
  const struct {
    const char* value;
    const char* url;
  } cases[] = {
      {"background-image: url(a.png)", "a.png"},
      {"background-image:url(a.png) no-repeat", "a.png"},
      {"\tbackground-image:\n url(dir/a.png)", "dir/a.png"},
      {"background-image : url(a.png)", ""},
      {"background-image: url()", ""},
      {"url(a.png) background-image:", ""},
      {"color: red; url(a.png)", ""},
      {"background-image: url(a.png", ""},
      {"background-imagex: url(a.png)", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(CardBackgroundImageUrl(c.value), c.url);
  }
}

TEST_F(CardLabelDataTest, TemplateAttributesWalkTheRootsChildren) {
  CardLabelData data = Bound();
  std::string out;
  EXPECT_TRUE(data.GetTemplateAttribute(framework_, kStyleKey, 0, "icon", "src", out, false));
  EXPECT_EQ(out, "pin.png");
  // Without URL mode the first "bg" answers its raw value.
  EXPECT_TRUE(data.GetTemplateAttribute(framework_, kStyleKey, 0, "bg", "style", out, false));
  EXPECT_EQ(out, "background-image: url()");
  // In URL mode the empty URL is passed over for the next "bg".
  EXPECT_TRUE(data.GetTemplateAttribute(framework_, kStyleKey, 0, "bg", "style", out, true));
  EXPECT_EQ(out, "b.png");

  out = "kept";
  // URL mode refuses the icon, since pin.png is a plain value and no background-image. The next
  // three lack the element, the state's record and the style; a failed lookup must leave out
  // alone.
  EXPECT_FALSE(data.GetTemplateAttribute(framework_, kStyleKey, 0, "icon", "src", out, true));
  EXPECT_FALSE(data.GetTemplateAttribute(framework_, kStyleKey, 0, "missing", "src", out, false));
  EXPECT_FALSE(data.GetTemplateAttribute(framework_, kStyleKey, 1, "icon", "src", out, false));
  EXPECT_FALSE(data.GetTemplateAttribute(framework_, kStyleKey + 1, 0, "icon", "src", out, false));
  EXPECT_EQ(out, "kept");
}

TEST_F(CardLabelDataTest, RefreshStyleMovesTheStateOnlyWhenForced) {
  // With force off, the point stays at 2 even though the style names 5. With force on, the style's
  // forced state comes first, ahead of keep; without one, keep decides between the point's own 2
  // and the given 4.
  const struct {
    const char* what;
    uint8_t force;
    uint8_t keep;
    int32_t forced;
    int32_t expected;
  } cases[] = {
      {"not forced", 0, 0, 5, 2},
      {"style's forced state", 1, 1, 5, 5},
      {"given state", 1, 0, kCardStyleNoId, 4},
      {"kept state", 1, 1, kCardStyleNoId, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The style outlives each row, so the forced state has to be set again every time.
    style_->forcedState = c.forced;
    CardLabelData data = Bound();
    data.forceState = c.force;
    data.keepState = c.keep;
    PointStateDetail point;
    point.state = 2;
    EXPECT_TRUE(data.RefreshStyle(framework_, 4, point));
    EXPECT_EQ(point.state, c.expected);
  }
  CardLabelData unbound = Bound();
  unbound.styleTableId = 2;
  PointStateDetail point;
  EXPECT_FALSE(unbound.RefreshStyle(framework_, 4, point));
}

TEST_F(CardLabelDataTest, PriorityValueChecksTheStyleAndItsRecords) {
  CardLabelData data = Bound();
  data.priorityValue = 300;
  EXPECT_EQ(data.PriorityValue(false, 0), 300);
  EXPECT_EQ(data.PriorityValue(true, 10), 0);  // no style resolved yet
  PointStateDetail point;
  ASSERT_TRUE(data.RefreshStyle(framework_, 0, point));
  EXPECT_EQ(data.PriorityValue(true, 10), 300);
  EXPECT_EQ(data.PriorityValue(true, 0), 0);  // no style record kept
  // Mode 1 turns the checked priority into 0, and modeFallback lifts that again.
  style_->mode = 1;
  EXPECT_EQ(data.PriorityValue(true, 10), 0);
  style_->modeFallback = true;
  EXPECT_EQ(data.PriorityValue(true, 10), 300);

  EXPECT_TRUE(data.HasStateRecord(0, 0));
  EXPECT_FALSE(data.HasStateRecord(1, 0));
  data.ReleaseStyle(true);
  EXPECT_FALSE(data.style());
  EXPECT_FALSE(data.HasStateRecord(0, 0));
}

TEST_F(CardLabelDataTest, SubStylesAndElementCollection) {
  style_->subStyleId = 3;
  auto child = std::make_shared<CZvCardStyleTable>();
  child->addElement(1, Element("badge", "src", "b.png"));
  framework_.table.addChildTable(3, child);

  CardLabelData data = Bound();
  PointStateDetail point;
  ASSERT_TRUE(data.RefreshStyle(framework_, 0, point));
  std::vector<vitrel::SmartPtr<CardStyleElement>> out;
  // The style names sub-style 3, but the data answers 0 until styleVersion and subStyleEnabled are
  // set below.
  EXPECT_EQ(data.SubStyleId(), 0);
  EXPECT_TRUE(data.CollectElements(framework_, {"icon", "badge", "none"}, out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->name, "icon");

  data.styleVersion = 1;
  data.subStyleEnabled = 1;
  EXPECT_EQ(data.SubStyleId(), 3);
  out.clear();
  // The names are now looked up in child table 3 alone: it has badge but no icon, the reverse of
  // the parent table. Finding at least one name is enough for true; finding none gives false.
  EXPECT_TRUE(data.CollectElements(framework_, {"icon", "badge"}, out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->name, "badge");
  out.clear();
  EXPECT_FALSE(data.CollectElements(framework_, {"icon"}, out));
}

}  // namespace
}  // namespace veld
