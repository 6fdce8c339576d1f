// The map view proxy between a view and its engine's callback, and the
// "map" module object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/map_module.h"
#include "engine/orvo_engine_callback.h"
#include "engine/orvo_map_view_proxy.h"
#include "map_data/engine/data_module.h"
#include "map_modules/framework/controller/map_controller.h"
#include "qtk/host_hooks.h"

namespace {

// Notes every call the proxy makes, one text per call.
class ProxyTestCallback : public IOrvoEngineCallback {
 public:
  bool requireCharBitmap(int32_t engineId, const uint16_t* chars, int32_t count, int32_t fontSize,
                         std::vector<uint8_t>* out) override {
    calls.push_back("bitmap " + std::to_string(engineId) + " " + std::to_string(count) + " " +
                    std::to_string(fontSize) + " " + std::to_string(chars != nullptr ? chars[0] : 0));
    if (out != nullptr) out->assign({1, 2, 3});
    return true;
  }
  bool requireCharsWidths(int32_t engineId, const uint16_t* /*chars*/, int32_t count, int32_t /*fontSize*/,
                          std::vector<uint8_t>* /*widths*/) override {
    calls.push_back("widths " + std::to_string(engineId) + " " + std::to_string(count));
    return true;
  }
  bool requireMapResource(int32_t engineId, const char* name, std::vector<uint8_t>* /*out*/) override {
    names.push_back(name);
    namePointers.push_back(name);
    calls.push_back("resource " + std::to_string(engineId) + " " + name);
    return true;
  }
  void cancelRequireMapData(int32_t engineId, const char* key) override {
    calls.push_back("cancel " + std::to_string(engineId) + " " + (key != nullptr ? key : "-"));
  }
  void onMapRender(int32_t engineId, int32_t stage) override {
    calls.push_back("render " + std::to_string(engineId) + " " + std::to_string(stage));
  }
  void OnIndoorBuildingActivity(int32_t engineId, int32_t eventType, const std::string& record) override {
    calls.push_back("indoor " + std::to_string(engineId) + " " + std::to_string(eventType) + " " + record);
  }
  void onMapPOIClick(int32_t engineId, const std::string& poi) override {
    calls.push_back("poi " + std::to_string(engineId) + " " + poi);
  }
  void onMapBlandClick(int32_t engineId, double x, double y) override {
    calls.push_back("blank " + std::to_string(engineId) + " " + std::to_string(static_cast<int>(x)) + " " +
                    std::to_string(static_cast<int>(y)));
  }

  std::vector<std::string> calls;
  std::vector<std::string> names;
  std::vector<const char*> namePointers;
};

class ProxyTestTarget : public veld::IMapObserverTarget {
 public:
  explicit ProxyTestTarget(std::vector<std::string>* log, const char* name) : m_log(log), m_name(name) {}
  void onObserverDetached(veld::IMapViewObserver* /*observer*/) override { m_log->push_back(m_name); }

 private:
  std::vector<std::string>* m_log;
  const char* m_name;
};

TEST(HubViewProxyTest, RequestsGoToTheCallbackAndTheHostSeesACopyOfTheName) {
  ProxyTestCallback callback;
  OrvoMapViewProxy proxy(&callback);
  const uint16_t chars[] = {0x4e2d, 0x6587};
  std::vector<uint8_t> bitmap;
  EXPECT_TRUE(proxy.requireCharBitmap(3, chars, 2, 24, &bitmap));
  EXPECT_EQ(std::vector<uint8_t>({1, 2, 3}), bitmap);
  EXPECT_TRUE(proxy.requireCharsWidths(3, chars, 2, 24, nullptr));
  const char name[] = "icons/poi.png";
  EXPECT_TRUE(proxy.requireMapResource(3, name, nullptr));
  proxy.cancelRequireMapData(3, "tile-7");
  proxy.onMapRender(3, 2);
  EXPECT_EQ(std::vector<std::string>(
                {"bitmap 3 2 24 20013", "widths 3 2", "resource 3 icons/poi.png", "cancel 3 tile-7", "render 3 2"}),
            callback.calls);
  ASSERT_EQ(1u, callback.namePointers.size());
  EXPECT_NE(static_cast<const char*>(name), callback.namePointers[0]);
  // A null name reaches the host as an empty text.
  EXPECT_TRUE(proxy.requireMapResource(3, nullptr, nullptr));
  EXPECT_EQ("", callback.names.back());
}

TEST(HubViewProxyTest, WithoutACallbackNothingIsForwarded) {
  OrvoMapViewProxy proxy(nullptr);
  std::vector<uint8_t> out;
  const uint16_t chars[] = {65};
  EXPECT_FALSE(proxy.requireCharBitmap(1, chars, 1, 12, &out));
  EXPECT_FALSE(proxy.requireCharsWidths(1, chars, 1, 12, &out));
  EXPECT_FALSE(proxy.requireMapResource(1, "x", &out));
  proxy.cancelRequireMapData(1, "k");
  proxy.onMapRender(1, 1);
  veld::MapClickResult click;
  click.kind = veld::kMapClickBlank;
  proxy.onMapClick(1, click);
  veld::MapIndoorEvent event;
  event.type = veld::kMapIndoorBuildingActivity;
  proxy.onIndoorActivity(1, event);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(nullptr, proxy.getEngineCallback());
}

TEST(HubViewProxyTest, ClicksAreForwardedByKind) {
  veld::MapClickResult blank;
  blank.kind = veld::kMapClickBlank;
  blank.x = 120;
  blank.y = 340;
  veld::MapClickResult pois;
  pois.kind = veld::kMapClickPois;
  veld::MapClickPoi poi;
  poi.id = "B0";
  poi.name = "Caf\xc3\xa9 \"Nord\"";
  poi.x = 1.5;
  poi.y = -2;
  pois.pois.push_back(poi);
  veld::MapClickResult other = blank;
  other.kind = 5;
  veld::MapClickResult none = blank;
  none.kind = 0;
  const struct {
    const veld::MapClickResult* result;
    std::vector<std::string> calls;
  } cases[] = {
      {&blank, {"blank 9 120 340"}},
      {&pois, {"poi 9 [{\"id\":\"B0\",\"name\":\"Caf\xc3\xa9 \\\"Nord\\\"\",\"x\":1.5,\"y\":-2}]"}},
      {&other, {}},
      {&none, {}},
  };
  for (const auto& c : cases) {
    ProxyTestCallback callback;
    OrvoMapViewProxy proxy(&callback);
    // The observer side forwards the same way.
    proxy.observer()->onMapClick(9, *c.result);
    EXPECT_EQ(c.calls, callback.calls) << c.result->kind;
  }
}

TEST(HubViewProxyTest, OnlyBuildingActivityReachesTheHost) {
  veld::MapIndoorBuilding building;
  building.name = "Mall";
  building.id = "ID\n1";
  building.floors = {1, -2};
  building.floorNames = {"B2", "1F"};
  building.value1 = 0.5f;
  const struct {
    int32_t type;
    const veld::MapIndoorBuilding* building;
    size_t calls;
  } cases[] = {{2, &building, 1}, {2, nullptr, 1}, {1, &building, 0}, {3, &building, 0}, {0, nullptr, 0}};
  for (const auto& c : cases) {
    ProxyTestCallback callback;
    OrvoMapViewProxy proxy(&callback);
    veld::MapIndoorEvent event;
    event.type = c.type;
    event.building = c.building;
    proxy.onIndoorActivity(4, event);
    ASSERT_EQ(c.calls, callback.calls.size()) << c.type;
    if (c.calls == 0) continue;
    if (c.building == nullptr) {
      EXPECT_EQ("indoor 4 2 ", callback.calls[0]);
    } else {
      EXPECT_EQ("indoor 4 2 " + OrvoIndoorBuildingText(building), callback.calls[0]);
    }
  }
  // The building text is one JSON object with its texts escaped.
  const std::string text = OrvoIndoorBuildingText(building);
  EXPECT_EQ(0u, text.find("{\"name\":\"Mall\",\"id\":\"ID\\n1\",\"floorName\":\"\",\"value1\":0.5,"));
  EXPECT_NE(std::string::npos, text.find("\"floors\":[1,-2],\"floorNames\":[\"B2\",\"1F\"]"));
  EXPECT_EQ('}', text.back());
  EXPECT_EQ("[]", OrvoPoiListText({}));
}

TEST(HubViewProxyTest, ANewObserverTargetDetachesTheEarlierOne) {
  std::vector<std::string> log;
  ProxyTestTarget first(&log, "first");
  ProxyTestTarget second(&log, "second");
  OrvoMapViewProxy proxy(nullptr);
  proxy.setObserverTarget(&first);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(&first, proxy.observerTarget());
  proxy.setObserverTarget(&second);
  EXPECT_EQ(std::vector<std::string>({"first"}), log);
  proxy.setObserverTarget(nullptr);
  EXPECT_EQ(std::vector<std::string>({"first", "second"}), log);
  EXPECT_EQ(nullptr, proxy.observerTarget());
}

TEST(HubMapModuleTest, TheModuleNamesItselfAndNotesAControllerChange) {
  orvo_app::MapModule module;
  EXPECT_STREQ("map", module.moduleName());
  EXPECT_EQ(nullptr, module.versionText());
  EXPECT_EQ(module.moduleIdentifier(), orvo_app::MapModule().moduleIdentifier());
  data_engine::OrvoAppDataModuleImp data;
  EXPECT_NE(data.moduleIdentifier(), module.moduleIdentifier());
  EXPECT_EQ(nullptr, module.getController());
  EXPECT_FALSE(module.controllerChanged());
  module.setController(nullptr);
  EXPECT_FALSE(module.controllerChanged());
  veld::CZvOrvoController controller;
  module.setController(&controller);
  EXPECT_TRUE(module.controllerChanged());
  EXPECT_EQ(&controller, module.getController());

  std::shared_ptr<bool> alive;
  {
    orvo_app::MapModule shortLived;
    alive = shortLived.aliveFlag();
    EXPECT_TRUE(*alive);
  }
  EXPECT_FALSE(*alive);
}

TEST(HubMapModuleTest, TheModuleInstallsTheHostHookTable) {
  qtk::HostHooks* before = qtk::HostHooks::Installed();
  qtk::HostHooks table;
  orvo_app::MapModule module;
  module.installHostHooks(&table);
  EXPECT_EQ(&table, qtk::HostHooks::Installed());
  qtk::HostHooks::Install(before);
}

TEST(HubMapModuleTest, TheHolderAnswersTheMapNotificationsOnly) {
  orvo_app::MapModuleHolder holder;
  EXPECT_FALSE(holder.init(7));
  EXPECT_FALSE(holder.start(0));
  EXPECT_TRUE(holder.init(5));
  EXPECT_TRUE(holder.start(5));
  EXPECT_EQ(nullptr, holder.queryService(5));
}

}  // namespace
