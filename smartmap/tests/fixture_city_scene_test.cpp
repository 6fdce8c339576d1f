// The fixture city's scene (tools/fixture_smartmap, kept in tests/city/):
// the copy in git is the tool's output, and it decodes into a cache whose
// dump (kinds, orders, coordinates, styles, resources) is the golden one.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "devkit/fixture/fixture_smartmap.h"
#include "glyph/resource/map_image.h"
#include "smartmap/kml_parser.h"
#include "smartmap/scene/kml_engine.h"

namespace smartmap {
namespace {

// Binary mode keeps the bytes exact on platforms that translate line ends. A file that can't be
// opened gives an empty string and no error, which is why the tests check the scene before they
// parse it.
std::string ReadCityFile(const std::string& name) {
  std::ifstream in(std::string(SMARTMAP_CITY_DIR) + "/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Fixed decimals, six for x and y and one for z, keep the golden text stable; a smaller difference
// than that doesn't show in the dump.
std::string Point(const veld::MapDataPoint& p) {
  char text[96];
  snprintf(text, sizeof text, "(%.6f %.6f %.1f)", p.x, p.y, p.z);
  return text;
}

// Writes one header line shared by all types, then details that depend on the type. The casts are
// static, so GetType must tell the item's real class.
void DumpItem(std::ostringstream& out, const veld::MapData& item, const std::string& indent) {
  out << indent << "type " << item.GetType() << " id " << item.placemarkId << " code " << item.featureCode << " order "
      << item.priority << " zoom " << item.getMinZoom() << "-" << item.getMaxZoom() << " style " << item.styleKey
      << "\n";
  switch (item.GetType()) {
    case veld::kMapDataPoint: {
      const auto& point = static_cast<const veld::PointData&>(item);
      out << indent << "  at " << Point(point.position) << " properties " << point.properties.size() << "\n";
      break;
    }
    case veld::kMapDataLine: {
      const auto& line = static_cast<const veld::LineData&>(item);
      // Only the size and the two end points are written, so a moved middle point leaves the dump
      // unchanged. front and back need a part with at least one point.
      for (const veld::MapDataPoints& part : line.parts) {
        out << indent << "  part of " << part.size() << " from " << Point(part.front()) << " to " << Point(part.back())
            << "\n";
      }
      break;
    }
    case veld::kMapDataArea: {
      const auto& area = static_cast<const veld::AreaData&>(item);
      for (const veld::MapDataPolygon& polygon : area.polygons) {
        out << indent << "  outer " << polygon.outer.size() << " from " << Point(polygon.outer.front()) << ", inner "
            << polygon.inner.size() << "\n";
      }
      break;
    }
    case veld::kMapDataGroundOverlay: {
      const auto& overlay = static_cast<const veld::GroundOverlayData&>(item);
      char box[160];
      // The image's name is reduced to whether there is one, so the golden file doesn't depend on
      // how images are named.
      snprintf(box, sizeof box, "  image %s box %.6f %.6f %.6f %.6f\n", overlay.imageName.empty() ? "-" : "named",
               overlay.west, overlay.south, overlay.east, overlay.north);
      out << indent << box;
      break;
    }
    // Children follow their group, two spaces deeper for each level of nesting, so the dump shows
    // the tree as well as the order.
    case veld::kMapDataGroup: {
      for (const veld::MapDataPtr& child : static_cast<const veld::GroupData&>(item).children) {
        DumpItem(out, *child, indent + "  ");
      }
      break;
    }
    // Each type without a case of its own is read as ObjectData; a new type that doesn't derive
    // from it needs a case above.
    default: {
      const auto& object = static_cast<const veld::ObjectData&>(item);
      out << indent << "  at " << Point(object.position) << " resource " << object.m_resourceUrl << " config "
          << object.configuration << "\n";
      break;
    }
  }
}

// Items and images keep the cache's order, so a change of order shows as a difference from the
// golden dump.
std::string Dump(const CZvSmartMapDataCache& cache) {
  std::ostringstream out;
  for (const veld::MapDataPtr& item : cache.m_vecItems) DumpItem(out, *item, "");
  std::vector<std::string> resources;
  for (const auto& entry : cache.resourceManager()->resources()) {
    resources.push_back(entry.first + " " + std::to_string(entry.second->block.size()) + " bytes");
  }
  // Sorting makes the text independent of the order in which the resource map is walked.
  std::sort(resources.begin(), resources.end());
  for (const std::string& line : resources) out << "resource " << line << "\n";
  for (const auto& image : cache.m_images) out << "image " << image->GetName() << "\n";
  // The styles are looked up by fixed names, so one added to the fixture shows here only once it
  // is listed. A missing record prints 0 objects, just like an empty one.
  for (const char* style : {"poi", "road", "park"}) {
    SmartStylePtr record = cache.resourceManager()->FindStyleRecord(style);
    out << "style " << style << " " << (record ? record->styles().size() : 0) << " objects\n";
  }
  return out.str();
}

TEST(FixtureCitySceneTest, TheCopyInGitIsTheToolsOutput) {
  std::string scene;
  std::string package;
  ASSERT_TRUE(bmd::MakeFixtureSmartMapScene(1, &scene));
  ASSERT_TRUE(bmd::MakeFixtureSmartMapPackage(1, &package));
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files' raw bytes into the
  // log.
  EXPECT_TRUE(scene == ReadCityFile("fixture_city.scene")) << "run tools/fixture_smartmap smartmap/tests/city";
  EXPECT_TRUE(package == ReadCityFile("fixture_city_package.zip"));

  std::string json;
  SmartImageList images;
  ASSERT_TRUE(SmartMapHelper::UnzipResourcePackage(reinterpret_cast<const uint8_t*>(package.data()),
                                                   static_cast<int32_t>(package.size()), json, &images, true));
  EXPECT_NE(std::string::npos, json.find("\"layers\""));
  // This has to be an assertion that ends the test, because the next line reads the first image.
  ASSERT_EQ(1u, images.size());
  EXPECT_EQ("img_0.png", images[0]->GetName());
}

TEST(FixtureCitySceneTest, TheSceneDecodesIntoTheGoldenCache) {
  const std::string scene = ReadCityFile("fixture_city.scene");
  ASSERT_FALSE(scene.empty());
  auto cache = vitrel::MakeSmart<CZvSmartMapDataCache>();
  // The parser gets a bare pointer and fills the cache behind it; the smart pointer above owns the
  // cache until the dump is done.
  KmlParser parser(cache.Get(), nullptr, 0, 0, KmlParseSceneContext());
  ASSERT_TRUE(parser.Parser(reinterpret_cast<const uint8_t*>(scene.data()), static_cast<int32_t>(scene.size()),
                            "fixture_city"));
  const std::string dump = Dump(*cache);
  // SMARTMAP_WRITE_GOLDEN=1 rewrites the golden dump after a deliberate
  // change of the fixture or the walk.
  const char* write = getenv("SMARTMAP_WRITE_GOLDEN");
  // Only the first character counts, so "0" or an unset variable leaves the golden file alone. The
  // temporary stream closes at the end of its statement, so the comparison below already reads the
  // new text and a rewriting run passes.
  if (write != nullptr && write[0] == '1') {
    std::ofstream(std::string(SMARTMAP_CITY_DIR) + "/fixture_city.golden", std::ios::binary) << dump;
  }
  EXPECT_EQ(ReadCityFile("fixture_city.golden"), dump) << "the dump:\n" << dump;
}

// Keeps the notices of finished loads.
class NoticeInbox : public KmlParseNoticeSink {
 public:
  // Stores a copy, so the test can look at the notice after the load has returned.
  void PostParseNotice(KmlParseNotice& notice) override { notices.push_back(notice); }
  std::vector<KmlParseNotice> notices;
};

TEST(FixtureCitySceneTest, ALoadOfTheSceneFillsTheDataSourcesGridAndTellsTheScene) {
  const std::string scene = ReadCityFile("fixture_city.scene");
  ASSERT_FALSE(scene.empty());
  KmlLoadRequest request;
  request.sceneKey = "fixture_city";
  request.sceneType = "1";
  // The name carries a zoom range after the ampersand: 14 and 19 arrive as the grid's m_minZoom
  // and m_maxZoom, while m_dataSourceId keeps the whole string.
  request.dataSourceName = "city&14-19";
  // The request only points into the scene string, which must stay alive and unchanged during the
  // load.
  request.data = reinterpret_cast<const uint8_t*>(scene.data());
  request.length = static_cast<int32_t>(scene.size());
  request.requestTag = 7;
  NoticeInbox inbox;
  // Starts out null, so the grid checked below can only come from the load itself.
  vitrel::SmartPtr<SmartGrid> grid;
  ASSERT_TRUE(KmlEngine::ParserKmz(request, &inbox, grid));

  ASSERT_TRUE(grid);
  ASSERT_EQ(1u, inbox.notices.size());
  const KmlParseNotice& notice = inbox.notices[0];
  EXPECT_EQ(kKmlParseNoticeKind, notice.kind);
  EXPECT_EQ("1", notice.sceneType);
  // Compares addresses: the notice must carry the very grid handed back to the caller, not an
  // equal one.
  EXPECT_EQ(grid.Get(), notice.grid.Get());
  EXPECT_TRUE(notice.hasPosture) << "the fixture scene carries a camera posture";
  EXPECT_EQ(7, notice.requestTag);
  EXPECT_EQ("city&14-19", grid->m_dataSourceId);
  EXPECT_EQ(14, grid->m_minZoom);
  EXPECT_EQ(19, grid->m_maxZoom);
  EXPECT_EQ(1u, grid->m_postureData.size());
  // The grid holds what a parse of its own makes: the golden dump.
  ASSERT_TRUE(grid->m_dataCache);
  EXPECT_EQ(ReadCityFile("fixture_city.golden"), Dump(*grid->m_dataCache));
  // The sizes must match before the loop indexes both lists. The loop then compares addresses,
  // since the grid shares its items with the cache and holds no copies.
  ASSERT_EQ(grid->m_dataCache->m_vecItems.size(), grid->m_items.size());
  for (size_t i = 0; i < grid->m_items.size(); ++i) {
    EXPECT_EQ(grid->m_dataCache->m_vecItems[i].Get(), grid->m_items[i].Get()) << i;
  }
}

TEST(FixtureCitySceneTest, AFailedLoadLeavesTheGridAndPostsNothing) {
  const std::string scene = ReadCityFile("fixture_city.scene");
  // Makes sure that both cases below really cut the file: at 17 bytes, the smallest size let
  // through, they keep 3 and 8.
  ASSERT_GT(scene.size(), 16u);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"three bytes", scene.substr(0, 3)},
      {"a cut file", scene.substr(0, scene.size() / 2)},
  };
  for (const Case& c : cases) {
    KmlLoadRequest request;
    request.dataSourceName = "city";
    request.data = reinterpret_cast<const uint8_t*>(c.bytes.data());
    request.length = static_cast<int32_t>(c.bytes.size());
    NoticeInbox inbox;
    // The second reference keeps the first grid alive, so a replacement could not reuse its
    // address and pass the pointer comparison below.
    auto kept = vitrel::MakeSmart<SmartGrid>(nullptr, nullptr);
    vitrel::SmartPtr<SmartGrid> grid = kept;
    EXPECT_FALSE(KmlEngine::ParserKmz(request, &inbox, grid)) << c.what;
    EXPECT_TRUE(inbox.notices.empty()) << c.what;
    EXPECT_EQ(kept.Get(), grid.Get()) << c.what;
    EXPECT_TRUE(grid->m_items.empty()) << c.what;
    // The request names its source "city", so an empty id shows that the failed load stopped
    // before it filled in the grid.
    EXPECT_TRUE(grid->m_dataSourceId.empty()) << c.what;
  }
  // A null buffer with a non-zero length must give a null cache.
  EXPECT_FALSE(KmlEngine::ParseToCache("k", nullptr, 100, nullptr, KmlParseSceneContext(), 0, 0));
}

TEST(FixtureCitySceneTest, AJsonAnimationDescriptionMakesACacheOfItsAnimations) {
  EXPECT_FALSE(KmlEngine::ParserJson(nullptr));
  // One placemark whose single set entry holds one alpha tween, so exactly one animation is
  // expected, named after the tween's "name".
  SmartDataCachePtr cache = KmlEngine::ParserJson(
      R"({"tweenanimation":[{"placemarkID":"A","set":[{"duration":10,"alpha":{"name":"a","toAlpha":0.5}}]}]})");
  ASSERT_TRUE(cache);
  ASSERT_EQ(1u, cache->m_animations.size());
  EXPECT_EQ("a", static_cast<const CZvSmartMapAnimationData*>(cache->m_animations[0].Get())->m_strName);
  // The description brings no resources, yet the cache must still have a manager that callers can
  // use.
  EXPECT_NE(nullptr, cache->resourceManager());
}

}  // namespace
}  // namespace smartmap
