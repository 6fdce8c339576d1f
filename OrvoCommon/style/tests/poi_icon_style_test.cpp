/*
 * Checks the table that maps a category (main key, sub key) to the icon and text styles of each
 * zoom level. A builder assembles a container of properties, styles, records and categories,
 * FileOf wraps its bytes into a style file, and Load turns that file into a table. A category
 * names a record, the record lists style ids, and a style lists property indexes, so most cases
 * break or duplicate one of these links. The rest cover text items, unreadable input and the limit
 * on styles per entry.
 */
#include "OrvoCommon/style/poi_icon_style.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvoCommon/proto/CustomMapStyle/custom_style_file.h"
#include "OrvoCommon/style/sdk_style_data.h"
#include "platform/log.h"

namespace orvo_common {
namespace {

// Height 96 is expected to give scale 150, and height 40 below gives 62: both fit height * 100 /
// 64 with the fraction dropped.
constexpr char kIcon[] =
    R"j({"src":"local://localpath/123.0?iconName=shop_a&x=0&y=64&w=32&h=32","style":"height:96;width:40;"})j";
constexpr char kIconH40[] = R"j({"src":"local://localpath/7?iconName=b","style":"height:40;width:40;"})j";
constexpr char kBackground[] =
    R"j({"style":"background-image:url(local://localpath/9?iconName=bg&x=5&h=8);height:10;width:20;"})j";
// The last item has no semicolon and still counts, unlike the width in an icon's size pattern.
constexpr char kFourItems[] = R"j({"style":"font-size:30;color:#FF8800;text-stroke:2 #FFFFFF;font-weight:bold"})j";

// Builds one card container: properties by index, styles by id, records
// and categories.
class ContainerBuilder {
 public:
  // Styles refer to a property by this index, not by its position, and nothing here stops two
  // properties from sharing one.
  void Property(int32_t index, const std::string& name, const std::string& value) {
    CustomMapStyle::Property* p = c_.add_styleproperties();
    p->set_index(index);
    p->set_name(name);
    p->set_value(value);
  }
  // A style under `id` showing levels min..max with the given properties.
  CustomMapStyle::Style* Style(int64_t id, int32_t minZoom, int32_t maxZoom, std::vector<int32_t> properties) {
    // Every call adds a wrap of its own, even for an id already used, so duplicates reach the
    // loader.
    CustomMapStyle::StyleWrap* wrap = c_.add_styles();
    wrap->set_id(id);
    CustomMapStyle::Style* s = wrap->add_style();
    s->set_type(CustomMapStyle::StyleTypeCard);
    s->mutable_basestyle()->mutable_layout()->set_minzoom(minZoom);
    s->mutable_basestyle()->mutable_layout()->set_maxzoom(maxZoom);
    CustomMapStyle::CardProperty* card = s->mutable_cardpaint()->add_cardproperty();
    card->set_key("poi");
    // Indexes are not checked against the properties, so a test can name one that does not exist.
    for (int32_t i : properties) card->add_stylepropertyindexes(i);
    s->mutable_cardpaint()->set_ruleid(1);
    // The container owns the returned style.
    return s;
  }
  // The order of the ids matters: it becomes the order of the entry's styles, and a later style
  // wins where zoom ranges overlap.
  void Record(int64_t recordId, std::vector<int64_t> styleIds) {
    CustomMapStyle::StyleRecord* r = c_.add_stylerecords();
    r->set_recordid(recordId);
    for (int64_t id : styleIds) r->add_styleids(id);
  }
  // Each call adds a separate map with one pair, so repeating a category gives two competing
  // entries. State 0, the default, is the one the loader reads.
  void Category(int32_t mainKey, int32_t subKey, int64_t recordId, int32_t state = 0) {
    CustomMapStyle::StyleMap* m = c_.add_stylemap();
    m->set_mainkey(mainKey);
    m->set_subkey(subKey);
    CustomMapStyle::StylePair* pair = m->add_stylepair();
    pair->set_state(state);
    pair->set_dim(CustomMapStyle::StyleDim2D);
    pair->set_recordid(recordId);
  }
  CustomMapStyle::StyleContainer& container() { return c_; }

 private:
  CustomMapStyle::StyleContainer c_;
};

// Each string becomes one card container holding serialized bytes, which need not be valid. The
// optional line container goes last and lets a test show that its type is skipped.
std::string FileOf(const std::vector<std::string>& cardContents, const std::string& lineContents = "") {
  CustomMapStyle::StyleFile file;
  for (const std::string& contents : cardContents) {
    CustomMapStyle::StyleContainerWrap* wrap = file.add_styledatas();
    wrap->set_type(CustomMapStyle::StyleTypeCard);
    wrap->set_contents(contents);
  }
  if (!lineContents.empty()) {
    CustomMapStyle::StyleContainerWrap* wrap = file.add_styledatas();
    wrap->set_type(CustomMapStyle::StyleTypeLine);
    wrap->set_contents(lineContents);
  }
  file.set_version("16.10.0.321");
  return file.SerializeAsString();
}

PoiIconStyleTable Load(const std::string& bytes) {
  PoiIconStyleTable table;
  // The size is passed along with the pointer because serialized bytes may contain NULs.
  loadPoiIconStylesFromFile(&table, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return table;
}

// The fixture: icon and text properties, categories around the main-key
// limit, overlapping zoom ranges and zoom ranges outside 0..23.
std::string Fixture() {
  ContainerBuilder b;
  b.Property(1, "icon", kIcon);
  b.Property(2, "na\nme", kFourItems);  // line feeds in names are dropped
  b.Property(3, "icon_ibg", kBackground);
  b.Property(4, "icon", kIconH40);
  b.Property(5, "desc_bg", kFourItems);
  b.Property(6, "name", "not json");
  b.Property(1, "icon", kIconH40);  // a second property of index 1: the first counts
  // No property has index 99; the style is loaded without it.
  b.Style(10, 3, 9, {1, 2, 3, 99});
  b.Style(11, 8, 12, {4});  // overlaps levels 8 and 9 of style 10
  b.Style(12, -5, 40, {5, 6});
  b.Style(10, 0, 20, {4});  // a second style of id 10: the first counts
  CustomMapStyle::StyleWrap* noBase = b.container().add_styles();
  // No record names style 13, yet its missing base style makes the whole container unreadable. It
  // has to stay the last style added, because the table test removes it with RemoveLast.
  noBase->set_id(13);
  noBase->add_style()->set_type(CustomMapStyle::StyleTypeCard);  // partial on purpose: no base style
  // Style 404 does not exist and is skipped, so this record yields two styles.
  b.Record(100, {10, 11, 404});
  b.Record(101, {12});
  b.Record(102, {404});
  b.Category(19999, 1, 100);
  // Main key 20000 is the first one left out; 19999 above is kept, and so is the negative key
  // below.
  b.Category(20000, 1, 100);
  b.Category(19999, 1, 101);  // a second pair for the category: the first counts
  b.Category(5, 6, 101);
  b.Category(5, 7, 102);     // no styles found: an empty entry
  b.Category(5, 8, 101, 1);  // state 1 is not read
  b.Category(-3, 2, 100);
  // The checked serializer expects all required fields, which style 13 lacks.
  return b.container().SerializePartialAsString();
}

TEST(PoiIconStyleTest, TableFromTheStyleFile) {
  // The style without a base style makes the container fail the checked
  // parse; the same container without it serves the table.
  EXPECT_TRUE(Load(FileOf({Fixture()})).empty());
  CustomMapStyle::StyleContainer fixed;
  // Only a partial parse accepts the fixture while style 13 is still in it.
  ASSERT_TRUE(fixed.ParsePartialFromString(Fixture()));
  fixed.mutable_styles()->RemoveLast();
  const PoiIconStyleTable table = Load(FileOf({fixed.SerializeAsString()}));

  EXPECT_EQ(findPoiIconStyle(table, 20000, 1), nullptr);
  EXPECT_EQ(findPoiIconStyle(table, 5, 8), nullptr);
  ASSERT_NE(findPoiIconStyle(table, -3, 2), nullptr);
  std::shared_ptr<const PoiIconStyleEntry> entry = findPoiIconStyle(table, 19999, 1);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->mainKey, 19999);
  EXPECT_EQ(entry->subKey, 1);
  // Two styles show that record 100 was used: the category's second pair points to record 101,
  // which has only one.
  ASSERT_EQ(entry->styles.size(), 2u);
  // Levels 3..9 are style 0, 8..12 style 1: the later style wins at 8 and 9.
  const uint8_t expected[kPoiZoomLevelCount] = {0xFF, 0xFF, 0xFF, 0,    0,    0,    0,    0,    1,    1,    1,    1,
                                                1,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // 0xFF marks a level without a style; other values are positions in entry->styles.
  for (int z = 0; z < kPoiZoomLevelCount; ++z) EXPECT_EQ(entry->zoomIndex[z], expected[z]) << z;
  EXPECT_EQ(entry->styleAt(2), nullptr);
  // Compares addresses: styleAt returns a pointer into the entry's own vector, not a copy.
  EXPECT_EQ(entry->styleAt(9), &entry->styles[1]);
  EXPECT_EQ(entry->styleAt(21), nullptr);

  const PoiIconStyle& first = entry->styles[0];
  // Property 1 was added twice; the later one would have given the name "b".
  EXPECT_EQ(first.iconName, "shop_a");
  EXPECT_EQ(first.iconId, 123);
  EXPECT_EQ((std::vector<int32_t>{first.iconAtlasX, first.iconAtlasY, first.iconAtlasW, first.iconAtlasH}),
            (std::vector<int32_t>{0, 64, 32, 32}));
  EXPECT_EQ(first.iconHeight, 96);
  EXPECT_EQ(first.iconScale, 150);
  EXPECT_EQ(first.iconBaseSize, kPoiIconBaseSize);
  // These text values come from the property named "na\nme", so they also show that it was read as
  // "name".
  EXPECT_EQ(first.fontSize, 30);
  EXPECT_EQ(first.textColor, 0xFF8800u);
  EXPECT_EQ(first.textStrokeColor, 0xFFFFFFu);
  EXPECT_EQ(first.bold, 1);
  EXPECT_EQ(first.labelMode, kPoiLabelModeWithText);
  EXPECT_EQ(first.backgroundIconName, "bg");
  EXPECT_EQ(first.backgroundIconId, 9);
  EXPECT_EQ(first.backgroundAtlasX, 5);
  EXPECT_EQ(first.backgroundAtlasH, 8);
  EXPECT_EQ(first.backgroundWidth, 20);
  EXPECT_EQ(first.backgroundHeight, 10);

  const PoiIconStyle& iconOnly = entry->styles[1];
  // 40 * 100 / 64 is 62.5, cut to 62.
  EXPECT_EQ(iconOnly.iconScale, 62);
  EXPECT_EQ(iconOnly.labelMode, kPoiLabelModeIconOnly);
  // Style 11 has no "name" property, so its text fields keep their defaults.
  EXPECT_EQ(iconOnly.fontSize, kPoiDefaultFontSize);
  EXPECT_EQ(iconOnly.textColor, 0u);

  // Levels -5..40 fill 0..23 (the deepest zooms 21 to 23 included) and
  // nothing beyond the index.
  std::shared_ptr<const PoiIconStyleEntry> wide = findPoiIconStyle(table, 5, 6);
  ASSERT_NE(wide, nullptr);
  ASSERT_EQ(wide->styles.size(), 1u);
  for (int z = 0; z < kPoiZoomLevelCount; ++z) EXPECT_EQ(wide->zoomIndex[z], 0) << z;
  for (int z : {0, 20, 21, 22, 23}) EXPECT_EQ(wide->styleAt(z), &wide->styles[0]) << z;
  // Levels just outside the index must give null rather than read past the array.
  for (int z : {-1, 24}) EXPECT_EQ(wide->styleAt(z), nullptr) << z;
  EXPECT_EQ(wide->mainKey, 5);
  // "desc_bg" is ignored and a "name" that is not JSON sets nothing.
  EXPECT_EQ(wide->styles[0].labelMode, kPoiLabelModeIconOnly);

  std::shared_ptr<const PoiIconStyleEntry> empty = findPoiIconStyle(table, 5, 7);
  // A category whose styles are all missing still has an entry, unlike an unknown category, which
  // gives null.
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->styles.empty());
  for (int z = 0; z < kPoiZoomLevelCount; ++z) EXPECT_EQ(empty->styleAt(z), nullptr);
}

// A style text and the values expected from it; an item that is missing or malformed leaves its
// default.
struct TextCase {
  const char* style;
  int32_t fontSize;
  uint32_t color, stroke;
  int32_t bold;
};

TEST(PoiIconStyleTest, TextStyleItems) {
  // The first character of a colour is dropped as the "#". In "color: #FF8800" that is the blank,
  // so "#FF8800" remains, which is no hex number, and the colour stays 0. An item with a second
  // colon, as in "font-size:30:1", is ignored, and "bold " with a trailing blank is not taken as
  // bold.
  const TextCase cases[] = {
      {"font-size:30;color:#FF8800;text-stroke:2 #FFFFFF;font-weight:bold", 30, 0xFF8800, 0xFFFFFF, 1},
      {"font-size: 18;font-weight:normal;", 18, 0, 0, 0},
      // A blank after the colon: the blank is the character dropped.
      {"color: #FF8800", kPoiDefaultFontSize, 0, 0, 0},
      {"font-size:30:1;color", kPoiDefaultFontSize, 0, 0, 0},
      {"font-size:;color:#;text-stroke:2", kPoiDefaultFontSize, 0, 0, 0},
      // Numbers beyond 32 bits are ignored.
      {"font-size:99999999999;color:#1FFFFFFFF;text-stroke:1 #ABC", kPoiDefaultFontSize, 0, 0xABC, 0},
      {"font-weight:bold ;font-size:-4", -4, 0, 0, 0},
      {"", kPoiDefaultFontSize, 0, 0, 0},
  };
  for (const TextCase& c : cases) {
    ContainerBuilder b;
    // The text goes into the JSON unescaped, so a case must not contain quotes or backslashes.
    b.Property(1, "name", std::string(R"({"style":")") + c.style + "\"}");
    b.Style(1, 0, 0, {1});
    b.Record(1, {1});
    b.Category(1, 1, 1);
    const PoiIconStyleTable table = Load(FileOf({b.container().SerializeAsString()}));
    std::shared_ptr<const PoiIconStyleEntry> entry = findPoiIconStyle(table, 1, 1);
    ASSERT_NE(entry, nullptr) << c.style;
    ASSERT_EQ(entry->styles.size(), 1u) << c.style;
    const PoiIconStyle& s = entry->styles[0];
    EXPECT_EQ(s.fontSize, c.fontSize) << c.style;
    EXPECT_EQ(s.textColor, c.color) << c.style;
    EXPECT_EQ(s.textStrokeColor, c.stroke) << c.style;
    EXPECT_EQ(s.bold, c.bold) << c.style;
    // Holds even for the empty style text: a "name" property with valid JSON is enough for the
    // text mode.
    EXPECT_EQ(s.labelMode, kPoiLabelModeWithText) << c.style;
  }
}

TEST(PoiIconStyleTest, FilesThatGiveNothing) {
  ContainerBuilder good;
  // A style without any properties still gives its category an entry.
  good.Style(1, 0, 20, {});
  good.Record(1, {1});
  good.Category(1, 1, 1);
  const std::string goodContents = good.container().SerializeAsString();
  {
    // The capture lives only in this block, so the single expected entry belongs to this one load.
    platform::LogCapture log;
    EXPECT_TRUE(Load("garbage, not a style file").empty());
    std::vector<platform::LogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].prio, platform::kLogError);
    EXPECT_EQ(entries[0].tag, platform::kMapcoreLogTag);
    EXPECT_EQ(entries[0].message, kPoiStyleParseFailed);
  }
  EXPECT_TRUE(Load("").empty());
  // Contents that do not parse skip their container only; other style
  // types are not read.
  const PoiIconStyleTable table = Load(FileOf({"\x0A\x7F", goodContents}, goodContents));
  // The one entry is category (1, 1) from the second card container; the unreadable one before it
  // does not stop the load.
  EXPECT_EQ(table.size(), 1u);
  ContainerBuilder other;
  other.Style(1, 0, 20, {});
  other.Record(1, {1});
  other.Category(2, 2, 1);
  // The line container has a category of its own here and there is no card container, so reading
  // it would show up as an entry.
  EXPECT_TRUE(Load(FileOf({}, other.container().SerializeAsString())).empty());
  // More styles than the index bytes can name: the first 128 are taken.
  ContainerBuilder many;
  std::vector<int64_t> ids;
  for (int64_t id = 1; id <= 300; ++id) {
    many.Style(id, 0, 20, {});
    ids.push_back(id);
  }
  many.Record(1, ids);
  many.Category(3, 3, 1);
  // The table is a temporary that is gone after this statement; the shared pointer keeps the entry
  // alive for the checks below.
  std::shared_ptr<const PoiIconStyleEntry> entry =
      findPoiIconStyle(Load(FileOf({many.container().SerializeAsString()})), 3, 3);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->styles.size(), kPoiMaxStylesPerEntry);
  // All styles cover level 20, so the last one kept wins: position 127 of the 128, with the other
  // 172 ids dropped.
  EXPECT_EQ(entry->styleAt(20), &entry->styles[kPoiMaxStylesPerEntry - 1]);
}

}  // namespace
}  // namespace orvo_common
