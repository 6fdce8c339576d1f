// The map view proxy between a view and its engine's callback, and the
// "map" module object.
#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "engine/map_module.h"
#include "engine/orvo_engine_callback.h"
#include "engine/orvo_map_view_proxy.h"
#include "map_data/engine/data_module.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/controller/map_controller.h"
#include "qtk/host_hooks.h"
#include "render/base/engine_types.h"

namespace {

// Notes every call the proxy makes, one text per call.
class ProxyTestCallback : public IOrvoEngineCallback {
 public:
  // Records the first code unit as a decimal number, or 0 when the array is null, so a test can
  // see that the characters themselves came through. The three fixed bytes let it check that the
  // caller's own vector is the one filled; a null vector is left alone.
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
  // Keeps the name twice: as a copied text, which stays valid, and as the bare address it arrived
  // under. The text copy needs a non-null name, so a caller that passes null relies on the proxy
  // to turn it into an empty text first.
  bool requireMapResource(int32_t engineId, const MapResourceRequest& request, std::vector<uint8_t>* /*out*/) override {
    names.push_back(request.name);
    namePointers.push_back(request.name);
    calls.push_back("resource " + std::to_string(engineId) + " " + request.name + " " + std::to_string(request.kind) +
                    " " + std::to_string(request.variant));
    return true;
  }
  // A null key is written as "-", since adding a null pointer to a std::string is undefined.
  void cancelRequireMapData(int32_t engineId, const char* key) override {
    calls.push_back("cancel " + std::to_string(engineId) + " " + (key != nullptr ? key : "-"));
  }
  void onMapRender(int32_t engineId, int32_t stage) override {
    calls.push_back("render " + std::to_string(engineId) + " " + std::to_string(stage));
  }
  // An event without a record ends in " -", which keeps a forwarded null apart from a call that
  // never came.
  void OnIndoorBuildingActivity(int32_t engineId, const IndoorActivityEvent& event) override {
    calls.push_back("indoor " + std::to_string(engineId) + " " + std::to_string(event.kind) +
                    (event.info != nullptr ? " " + event.info->name : std::string(" -")));
    // Copied by value because the pointer belongs to the caller and need not outlive this call.
    if (event.info != nullptr) indoor = *event.info;
  }
  // The whole list becomes one entry, so the order of the places and their number are checked
  // together. The casts cut towards zero: a longitude of 11.5 is written as 11.
  void onMapPOIClick(int32_t engineId, const std::vector<ClickedPoiInfo>& list) override {
    std::string text = "poi " + std::to_string(engineId);
    for (const ClickedPoiInfo& poi : list) {
      text += " " + poi.poiid + "/" + poi.name + "/" + std::to_string(static_cast<int>(poi.longitude)) + "/" +
              std::to_string(static_cast<int>(poi.latitude));
    }
    calls.push_back(text);
  }
  void onMapBlandClick(int32_t engineId, double x, double y) override {
    calls.push_back("blank " + std::to_string(engineId) + " " + std::to_string(static_cast<int>(x)) + " " +
                    std::to_string(static_cast<int>(y)));
  }

  std::vector<std::string> calls;
  std::vector<std::string> names;
  // For comparing addresses only. The text behind a pointer may be gone once the call that
  // delivered it has returned.
  std::vector<const char*> namePointers;
  IndoorActivityInfo indoor;
};

// Writes its name into a log shared with other targets, so a test sees which target was detached
// and in what order.
class ProxyTestTarget : public veld::IMapObserverTarget {
 public:
  explicit ProxyTestTarget(std::vector<std::string>* log, const char* name) : m_log(log), m_name(name) {}
  void onObserverDetached(veld::IMapViewObserver* /*observer*/) override { m_log->push_back(m_name); }

 private:
  // Borrowed, so the log has to outlive the target; the test declares it first for that reason.
  std::vector<std::string>* m_log;
  const char* m_name;
};

TEST(HubViewProxyTest, RequestsGoToTheCallbackAndTheHostSeesACopyOfTheName) {
  ProxyTestCallback callback;
  OrvoMapViewProxy proxy(&callback);
  // The first unit, 0x4e2d, is 20013 in decimal, the last number of the expected bitmap line.
  const uint16_t chars[] = {0x4e2d, 0x6587};
  std::vector<uint8_t> bitmap;
  EXPECT_TRUE(proxy.requireCharBitmap(3, chars, 2, 24, &bitmap));
  EXPECT_EQ(std::vector<uint8_t>({1, 2, 3}), bitmap);
  EXPECT_TRUE(proxy.requireCharsWidths(3, chars, 2, 24, nullptr));
  const char name[] = "icons/poi.png";
  EXPECT_TRUE(proxy.requireMapResource(3, name, nullptr));
  proxy.cancelRequireMapData(3, "tile-7");
  proxy.onMapRender(3, 2);
  // Comparing the full list also proves the order and that no call was forwarded twice. The
  // request was made by name alone, and its kind and variant arrive as 0.
  EXPECT_EQ(std::vector<std::string>(
                {"bitmap 3 2 24 20013", "widths 3 2", "resource 3 icons/poi.png 0 0", "cancel 3 tile-7", "render 3 2"}),
            callback.calls);
  ASSERT_EQ(1u, callback.namePointers.size());
  // The cast makes this a comparison of two addresses, not of texts: the callback must have been
  // given different storage from the caller's array.
  EXPECT_NE(static_cast<const char*>(name), callback.namePointers[0]);
  // A null name reaches the host as an empty text.
  EXPECT_TRUE(proxy.requireMapResource(3, nullptr, nullptr));
  EXPECT_EQ("", callback.names.back());
}

// With a null callback each request answers false and leaves the output vector empty, while the
// calls without a result simply return.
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
  // Two UTF-8 bytes and quotation marks, to show that the name passes through unescaped. The space
  // after \xa9 matters: a hex escape swallows every hex digit that follows it.
  poi.name = "Caf\xc3\xa9 \"Nord\"";
  poi.x = 11.5;
  poi.y = -2;
  pois.pois.push_back(poi);
  // push_back stored a copy, so changing the id and pushing again gives a second place with the
  // same name and coordinates.
  poi.id = "B1";
  pois.pois.push_back(poi);
  // Copied from the blank click so that the kind is the only difference; if nothing is forwarded,
  // the kind must be the cause.
  veld::MapClickResult other = blank;
  other.kind = 5;
  veld::MapClickResult none = blank;
  none.kind = 0;
  const struct {
    const veld::MapClickResult* result;
    std::vector<std::string> calls;
  } cases[] = {
      {&blank, {"blank 9 120 340"}},
      {&pois, {"poi 9 B0/Caf\xc3\xa9 \"Nord\"/11/-2 B1/Caf\xc3\xa9 \"Nord\"/11/-2"}},
      {&other, {}},
      {&none, {}},
  };
  for (const auto& c : cases) {
    // A new callback and proxy for each case, so calls noted for one row can't count towards the
    // next.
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
  building.floorName = "1F";
  building.value1 = 1.0f;
  building.text4 = "second";
  building.text5 = "further";
  building.floorAliases = {"P2", "L1"};
  building.floorIds = {-2};
  building.value2 = 17.5f;
  // A null call means that nothing may be forwarded. Type 2 goes through with or without a
  // building, whereas types 1 and 3 are dropped even though they carry one.
  const struct {
    int32_t type;
    const veld::MapIndoorBuilding* building;
    const char* call;
  } cases[] = {{2, &building, "indoor 4 2 Mall"},
               {2, nullptr, "indoor 4 2 -"},
               {1, &building, nullptr},
               {3, &building, nullptr},
               {0, nullptr, nullptr}};
  for (const auto& c : cases) {
    ProxyTestCallback callback;
    OrvoMapViewProxy proxy(&callback);
    veld::MapIndoorEvent event;
    event.type = c.type;
    event.building = c.building;
    proxy.onIndoorActivity(4, event);
    if (c.call == nullptr) {
      EXPECT_TRUE(callback.calls.empty()) << c.type;
      continue;
    }
    // ASSERT rather than EXPECT, because the next line reads element 0 and must not run on an
    // empty list.
    ASSERT_EQ(1u, callback.calls.size()) << c.type;
    EXPECT_EQ(c.call, callback.calls[0]);
  }
  // Every field of the building reaches the host's record.
  const IndoorActivityInfo info = OrvoIndoorActivityInfo(building);
  EXPECT_EQ("Mall", info.name);
  EXPECT_EQ("second", info.secondName);
  EXPECT_EQ("1F", info.floorName);
  EXPECT_EQ(1, info.floorIndex);
  EXPECT_EQ("ID\n1", info.poiId);
  EXPECT_EQ("further", info.furtherText);
  EXPECT_EQ(std::vector<int32_t>({1, -2}), info.floorIndexes);
  EXPECT_EQ(std::vector<std::string>({"B2", "1F"}), info.floorNames);
  EXPECT_EQ(std::vector<std::string>({"P2", "L1"}), info.thirdList);
  EXPECT_EQ(std::vector<int32_t>({-2}), info.parkingFloors);
  EXPECT_FLOAT_EQ(17.5f, info.showZoom);
}

// A target hears nothing when it is installed. It is told once it is replaced, and setting null
// detaches the last one in the same way.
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
  // Null set over null doesn't count as a change, so the flag stays down until a real controller
  // arrives.
  module.setController(nullptr);
  EXPECT_FALSE(module.controllerChanged());
  veld::CZvOrvoController controller;
  module.setController(&controller);
  EXPECT_TRUE(module.controllerChanged());
  EXPECT_EQ(&controller, module.getController());

  // Shares ownership of the flag, so it can still be read after the module is gone. The inner
  // block ends the module's life, and its destruction turns the flag to false.
  std::shared_ptr<bool> alive;
  {
    orvo_app::MapModule shortLived;
    alive = shortLived.aliveFlag();
    EXPECT_TRUE(*alive);
  }
  EXPECT_FALSE(*alive);
}

// The module owns the lane service adapter from its start: the host's main
// lane service attached through it gets the path manager the module is
// handed.
TEST(HubMapModuleTest, ThePathManagerReachesTheLaneServiceThroughTheAdapter) {
  class Service : public lane::ILaneEngineService {
   public:
    bool getLaneCoverage(const lane::LaneScreenRect*, double* area) override {
      *area = 0.0;
      return false;
    }
    void setPathManager(const veld::path::IPathManager* m) override { manager = m; }
    // Starts as null, so the later match can only come from a forwarded call.
    const veld::path::IPathManager* manager = nullptr;
  };
  orvo_app::MapModule module;
  lane::LaneServiceAdapter* adapter = module.laneServiceAdapter();
  ASSERT_NE(nullptr, adapter);
  ASSERT_NE(nullptr, adapter->getMainServiceInfo());
  Service service;
  adapter->setLaneService(&service, 3);
  const auto* manager = reinterpret_cast<const veld::path::IPathManager*>(&service + 1);
  module.setPathManager(manager);
  EXPECT_EQ(manager, service.manager);
  // Detached under the same number while the service still exists. The service was declared after
  // the module and is destroyed first, which would leave the adapter with a dangling pointer.
  adapter->setLaneService(nullptr, 3);
}

// The installed table is process-wide and this one is a local, so the earlier table is put back
// before the local goes out of scope.
TEST(HubMapModuleTest, TheModuleInstallsTheHostHookTable) {
  qtk::HostHooks* before = qtk::HostHooks::Installed();
  qtk::HostHooks table;
  orvo_app::MapModule module;
  module.installHostHooks(&table);
  EXPECT_EQ(&table, qtk::HostHooks::Installed());
  qtk::HostHooks::Install(before);
}

// A host log sink that keeps "module|tag|level|text" per line.
class HubModuleLogSink : public qtk::IHostLogSink {
 public:
  void Log(const char* module, const char* tag, const char* /*function*/, int /*line*/, int /*reserved*/, int level,
           const char* format, ...) override {
    // vsnprintf writes at most 256 bytes including the terminator, so a longer message is cut to
    // 255 characters instead of overrunning the buffer.
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines.push_back(std::string(module) + "|" + tag + "|" + std::to_string(level) + "|" + text);
  }
  std::vector<std::string> lines;
};

TEST(HubMapModuleTest, TheModuleInstallsTheEngineLoggerOverTheHostsSink) {
  // The logger is shared by the whole process; it is kept here and restored at the end so that
  // other tests find it unchanged.
  vitrel::EngineLogger* before = vitrel::GetLogger();
  HubModuleLogSink sink;
  orvo_app::MapModule module;
  module.initLogSink(&sink);
  ASSERT_NE(nullptr, vitrel::GetLogger());
  // The map side's lines reach the host's sink (level 2: information,
  // 4: errors).
  veld::MapLogPrint(veld::kMapLogInfo, "hubtag", "fn", 1, "frame %d", 7);
  veld::MapLogPrint(veld::kMapLogError, "hubtag", "fn", 2, "lost");
  // The calls pass only a tag and a text, so the leading "map" is added on the way to the sink.
  EXPECT_EQ(std::vector<std::string>({"map|hubtag|2|frame 7", "map|hubtag|4|lost"}), sink.lines);
  // Without a sink the engine has no logger: nothing more arrives.
  module.initLogSink(nullptr);
  EXPECT_EQ(nullptr, vitrel::GetLogger());
  veld::MapLogPrint(veld::kMapLogInfo, "hubtag", "fn", 3, "dropped");
  // Still the two earlier lines: the print without a logger returned quietly and added nothing.
  EXPECT_EQ(2u, sink.lines.size());
  vitrel::SetLogger(before);
}

// Of the numbers tried, init and start accept 5 and refuse 7 and 0. A query with 5 yields the held
// module itself, and one with 2 yields null.
TEST(HubMapModuleTest, TheHolderAnswersTheMapNotificationsOnly) {
  orvo_app::MapModuleHolder holder;
  EXPECT_FALSE(holder.init(7));
  EXPECT_FALSE(holder.start(0));
  EXPECT_TRUE(holder.init(5));
  EXPECT_TRUE(holder.start(5));
  EXPECT_EQ(holder.module(), holder.queryService(5));
  EXPECT_EQ(nullptr, holder.queryService(2));
}

}  // namespace
