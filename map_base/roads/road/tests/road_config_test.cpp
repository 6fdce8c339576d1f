// The built-in map configuration document declares the road scene with
// exactly the names the road plugin serves.
#include <gtest/gtest.h>
#include <string.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

#include "map_base/core/config/default_map_config.h"
#include "map_base/roads/road/road_constants.h"

namespace {

// One expected layer: the layer's own type attribute, then the type and id of its layout child.
// Rows are matched by position, so the order of the table is tested too.
struct LayerRow {
  const char* type;
  const char* layout_type;
  int layout_id;
};

// The first "scene" element of type "road" below `element`, depth first.
const tinyxml2::XMLElement* FindRoadScene(const tinyxml2::XMLElement* element) {
  // The search looks at children and never at the element passed in, so a match on the root itself
  // would not be found. A leaf has no first child, which ends the recursion.
  for (const tinyxml2::XMLElement* e = element->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
    // Attribute with a second argument returns null unless the value matches, so a scene of
    // another type fails here and is then searched like any other element.
    if (strcmp(e->Name(), "scene") == 0 && e->Attribute("type", "road") != nullptr) return e;
    if (const tinyxml2::XMLElement* found = FindRoadScene(e)) return found;
  }
  return nullptr;
}

TEST(RoadConfigTest, BuiltInDocumentDeclaresTheRoadSceneTheRoadPluginServes) {
  tinyxml2::XMLDocument document;
  // The check must be fatal: after a failed parse there may be no root element, and FindRoadScene
  // dereferences what it is given.
  ASSERT_EQ(document.Parse(maco::GetDefaultMapConfigDocument(), maco::GetDefaultMapConfigDocumentLength()),
            tinyxml2::XML_SUCCESS);
  const tinyxml2::XMLElement* scene = FindRoadScene(document.RootElement());
  ASSERT_NE(scene, nullptr);
  // IntAttribute yields 0 for a missing attribute, while EXPECT_STREQ takes a null string and
  // reports a failure, so the non-fatal checks need no null test of their own.
  EXPECT_EQ(scene->IntAttribute("id"), maco::kRoadSceneId);
  const tinyxml2::XMLElement* source = scene->FirstChildElement("source");
  ASSERT_NE(source, nullptr);
  EXPECT_STREQ(source->Attribute("type"), "road");
  const tinyxml2::XMLElement* loader = source->FirstChildElement("loader");
  ASSERT_NE(loader, nullptr);
  EXPECT_STREQ(loader->Attribute("type"), "loader");
  EXPECT_EQ(loader->IntAttribute("id"), maco::kRoadLoaderKey);
  ASSERT_NE(source->FirstChildElement("attrib"), nullptr);
  EXPECT_STREQ(source->FirstChildElement("attrib")->Attribute("type"), "road_source_attr");

  const std::vector<LayerRow> rows = {
      {"stencil", "layout_stencil", 169},
      {"normal", "normal", 190},
      {"zlevel", "zlevel", 200},
      {"all_after", "after_line", 240},
      {"tmc_no", "normal", 171},
      {"tmc_base", "normal", 172},
      {"tmc_GGHSuiDao", "normal", 176},
      {"tmc_shengDao", "normal", 175},
      {"tmc_erJiLu", "normal", 174},
      {"tmc_GGHOther", "normal", 173},
      {"tmc_huanXian", "normal", 178},
      {"tmc_gaoSu", "normal", 179},
      {"tmc_guoDao", "normal", 177},
      {"tmc_last", "normal", 180},
      {"tmc_zlevel", "tmc_zlevel", 181},
      {"arrow", "arrow", 262},
      {"spr_road", "normal", 191},
      {"spr_tmc_no", "normal", 192},
      {"spr_tmc_base", "normal", 193},
      {"spr_tmc_shengDao", "normal", 194},
      {"spr_tmc_huanXian", "normal", 195},
      {"spr_tmc_gaoSu", "normal", 196},
      {"spr_tmc_guoDao", "normal", 197},
      {"spr_tmc_last", "normal", 198},
      {"spr_tmc_zlevel", "tmc_zlevel", 199},
  };
  size_t index = 0;
  // The index moves in step with the layer. A 26th layer would stop at ASSERT_LT before rows[25]
  // is read.
  for (const tinyxml2::XMLElement* layer = scene->FirstChildElement("layer"); layer != nullptr;
       layer = layer->NextSiblingElement("layer"), ++index) {
    ASSERT_LT(index, rows.size());
    SCOPED_TRACE(rows[index].type);
    EXPECT_STREQ(layer->Attribute("type"), rows[index].type);
    const tinyxml2::XMLElement* layout = layer->FirstChildElement("layout");
    ASSERT_NE(layout, nullptr);
    EXPECT_STREQ(layout->Attribute("type"), rows[index].layout_type);
    EXPECT_EQ(layout->IntAttribute("id"), rows[index].layout_id);
    // Every layer but the stencil carries the light and shadow style.
    EXPECT_EQ(layer->FirstChildElement("style") != nullptr, index != 0);
  }
  // A document with too few layers passes the checks inside the loop and is caught here: 24 layers
  // leave the index at 24 against 25 rows.
  EXPECT_EQ(index, rows.size());
  const tinyxml2::XMLElement* component = scene->FirstChildElement("com");
  ASSERT_NE(component, nullptr);
  EXPECT_STREQ(component->Attribute("type"), "com");
}

}  // namespace
