#include "demo/host/demo_smart_scene.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "demo/host/demo_open_layer_scene.h"
#include "devkit/fixture/fixture_smartmap.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "engine/map_view_entry.h"
#include "labels/manager/sources/smart_map_label_set.h"
#include "labels/scene/label_scene.h"
#include "map_base/core/keys/base36.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/smart/map_view_smart_scenes.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "platform/native_window.h"
#include "qtk/checksum.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"
#include "smartmap/dynamic_scene.h"
#include "smartmap/scene/smart_data_loader.h"
#include "smartmap/service/smart_label_records.h"
#include "smartmap/smart_heat_layer.h"

namespace demo_host {

namespace {

constexpr int32_t kDemoSmartSceneGuid = 5;
constexpr uint64_t kDemoSmartSceneSeed = 1;
constexpr float kDemoSmartSceneZoom = 16.0f;
// How long the host waits for the view's logic thread.
constexpr auto kDemoLogicWait = std::chrono::seconds(10);

// The map service's answer: the little-endian CRC-32 of the base64 text,
// then the text.
std::string Envelope(const std::string& payload) {
  std::string text(4 * ((payload.size() + 2) / 3) + 1, '\0');
  const int64_t written = qtk::Base64Encode(payload.data(), payload.size(), &text[0], text.size());
  if (written < 0) return std::string();
  text.resize(static_cast<size_t>(written));
  const uint32_t crc = qtk::Crc32(text.data(), static_cast<uint32_t>(text.size()));
  std::string body(4, '\0');
  for (int i = 0; i < 4; ++i) body[static_cast<size_t>(i)] = static_cast<char>((crc >> (8 * i)) & 0xFF);
  return body + text;
}

// The host's smart-map label settings: highlighted POIs show from level 3
// to 20 and take the host's highlight style; tap records carry the host's
// page text and click property.
constexpr int32_t kDemoHighlightLowLevel = 3;
constexpr int32_t kDemoHighlightHighLevel = 20;
constexpr int32_t kDemoHighlightStyleKey = 1;
constexpr char kDemoHighlightStyleText[] = "mapdemo_highlight";
constexpr char kDemoPageText[] = "mapdemo_smart_map";
constexpr char kDemoClickKey[] = "source";
constexpr char kDemoClickValue[] = "mapdemo";
// The GIS type of a POI: its highlight takes the view's shown label of that
// key.
constexpr int32_t kDemoGisTypePoi = 6;
// Settled frames the host waits for the view to keep and show the
// highlighted label, and then for the tap's answer.
constexpr int kDemoHighlightWaitFrames = 300;
// The host's single tap, as the SDK sends it: a click of scale 1.
constexpr int32_t kDemoSmartTapGesture = 5;
constexpr float kDemoSmartTapScale = 1.0f;

// The card, smart-map event and record services the host installs in the
// view's user parameters. Called on the view's logic thread; the counts
// are read when the map goes.
class DemoSmartServices final : public smartmap::ISmartCardService,
                                public smartmap::ISmartEventService,
                                public smartmap::ISmartRecordService {
 public:
  // The demo host makes no card labels of its own: every request gets an
  // id and is answered "not ready".
  veld::BaseLabelItemRef requestCardLabel(smartmap::SmartPoiRecord& card) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    card.cardId = ++m_lastCardId;
    ++m_cardRequests;
    return veld::BaseLabelItemRef();
  }
  void cancelCardLabel(int32_t cardId) override {
    (void)cardId;
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_cardCancels;
  }
  void onMapEvent(const std::string& mapState, const std::string& clickFragment) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_events;
    m_lastEvent = mapState + clickFragment;
  }
  void recordHookedPoi(const smartmap::SmartHookedPoiRecord& record) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hooked.insert(record.name);
  }

  void install(smartmap::SmartLabelFieldStore& store) {
    store.setCardService(this);
    store.setEventService(this);
    store.setRecordService(this);
  }
  static void uninstall(smartmap::SmartLabelFieldStore& store) {
    store.setCardService(nullptr);
    store.setEventService(nullptr);
    store.setRecordService(nullptr);
  }
  std::string describe(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    char line[160];
    snprintf(line, sizeof line, "%zu hooked POIs (the highlighted one %s), %d map events, %d card requests",
             m_hooked.size(), m_hooked.count(name) != 0 ? "among them" : "not among them", m_events, m_cardRequests);
    return line;
  }

 private:
  mutable std::mutex m_mutex;
  int32_t m_lastCardId = 0;
  int m_cardRequests = 0;
  int m_cardCancels = 0;
  int m_events = 0;
  std::string m_lastEvent;
  std::set<std::string> m_hooked;
};

// The host's highlight of one shown POI and its tap: chosen and tapped on
// the host thread, highlighted and checked on the view's logic thread.
struct DemoSmartHighlight {
  enum Step { kChoose, kWaitKept, kTap, kWaitAnswer, kDone };
  DemoSmartServices services;
  bool tap = true;
  std::atomic<int> step{kChoose};
  std::atomic<bool> asking{false};
  std::atomic<bool> kept{false};
  std::mutex mutex;
  uint64_t key = 0;
  std::string name;
  std::string labelName;
  float x = 0.0f;
  float y = 0.0f;
  // Whether x and y are where the kept label shows.
  bool placed = false;
  // Settled frames spent waiting for the kept label (host thread).
  int waitedFrames = 0;
  // Without a highlight: the POI labels shown, and those of them whose key
  // has no POI name.
  size_t shownPois = 0;
  size_t unnamedPois = 0;
};

veld::CMapView* ViewOf(DemoMap* map) {
  veld::MapViewEntry* entry = map->handle != nullptr ? map->handle->getMapView(map->engineId) : nullptr;
  return entry != nullptr ? entry->getView() : nullptr;
}

smartmap::SmartLabelFieldStore* LabelFieldsOf(veld::CMapView* view) {
  CZvOrvoFramework* framework = view != nullptr ? view->getFramework() : nullptr;
  CZvMapUserParameter* params = framework != nullptr ? framework->GetUserParameter() : nullptr;
  return params != nullptr ? &params->GetServiceLinks().GetSmartLabelFields() : nullptr;
}

// The host's highlight settings, as an app writes them through its smart
// map; false when the store refused one.
bool WriteHighlightSettings(smartmap::SmartLabelFieldStore& store) {
  smartmap::SmartHighlightStyle style;
  style.enabled[0] = style.enabled[1] = 1;
  style.styleKey = kDemoHighlightStyleKey;
  style.texts.push_back(kDemoHighlightStyleText);
  smartmap::SmartPropertyList click;
  click.Set(kDemoClickKey, kDemoClickValue);
  store.setSmartCardsAllowed(true);
  return store.setHighlightLevels(kDemoHighlightLowLevel, kDemoHighlightHighLevel) && store.setHighlightStyle(style) &&
         store.setPageText(kDemoPageText) && store.setClickProperties(smartmap::SmartClickMap::kClick, click);
}

float Centre(const DemoShownLabel::Rect& r, bool vertical) {
  return vertical ? 0.5f * (r.top + r.bottom) : 0.5f * (r.left + r.right);
}

// Whether a label key has a POI name: names are at most
// maco::kMaxBase36Digits base-36 digits.
bool HasPoiName(uint64_t key) {
  char digits[maco::kBase36BufferSize] = {};
  maco::EncodeBase36(key, digits);
  const size_t length = strlen(digits);
  return length > 0 && length <= static_cast<size_t>(maco::kMaxBase36Digits);
}

// The shown POI of the category nearest the centre of a `width` x
// `height` map, else the nearest POI; false when no POI label with a POI
// name shows (`unnamed` counts the shown POI labels whose key has none).
bool ChooseHighlight(const std::vector<DemoShownLabel>& labels, float width, float height, DemoShownLabel* out,
                     size_t* unnamed) {
  const std::string prefix = std::string(kDemoHighlightCategory) + " ";
  const DemoShownLabel* best = nullptr;
  bool bestInCategory = false;
  float bestDistance = 0.0f;
  *unnamed = 0;
  for (const DemoShownLabel& label : labels) {
    if (label.road || label.rects.empty()) continue;
    if (!HasPoiName(label.key)) {
      ++*unnamed;
      continue;
    }
    const bool inCategory = label.name.compare(0, prefix.size(), prefix) == 0;
    const float dx = Centre(label.rects[0], false) - 0.5f * width;
    const float dy = Centre(label.rects[0], true) - 0.5f * height;
    const float distance = dx * dx + dy * dy;
    if (best == nullptr || (inCategory && !bestInCategory) ||
        (inCategory == bestInCategory && distance < bestDistance)) {
      best = &label;
      bestInCategory = inCategory;
      bestDistance = distance;
    }
  }
  if (best == nullptr) return false;
  *out = *best;
  return true;
}

// Sends the GIS state that focuses the POI named `name` (the base-36 text
// of its label key), as the host's business message.
bool SendHighlight(veld::CMapView* view, const std::string& name) {
  vitrel::SmartPtr<veld::CMapBusinessDataOperatorImpl> business = veld::GetMapBusinessDataOperator(view);
  if (!business) return false;
  veld::MsgDataSetGISState state;
  state.value = kDemoGisTypePoi;
  state.flag = true;
  state.name = name;
  return business->set(veld::MAP_BUSINESSDATA_SET_GIS_STATE, &state, nullptr, nullptr);
}

// Whether the view's label scene keeps a label of `key`.
bool KeepsLabel(veld::CMapView* view, uint64_t key) {
  veld::LabelScene* scene = veld::FindViewLabelScene(view->GetMapEnv());
  veld::SmartMapLabelSet* set = scene != nullptr ? scene->GetSmartMapLabelSet() : nullptr;
  if (set == nullptr) return false;
  for (const veld::BaseLabelItemRef& label : set->labels()) {
    if (label && label->GetLabelKey() == key) return true;
  }
  return false;
}

// The host thread's step of the highlight in a frame in which the map
// shows its tiles and labels; true once the picture may be taken.
bool HighlightSettled(DemoMap* map, veld::CMapView* view, const std::shared_ptr<DemoSmartHighlight>& h) {
  switch (h->step.load()) {
    case DemoSmartHighlight::kChoose: {
      DemoShownLabel chosen;
      const float width = map->window ? static_cast<float>(platform::NativeWindowGetWidth(map->window.get())) : 0.0f;
      const float height = map->window ? static_cast<float>(platform::NativeWindowGetHeight(map->window.get())) : 0.0f;
      size_t unnamed = 0;
      const std::vector<DemoShownLabel> shown = map->drawn.ShownLabels();
      if (!ChooseHighlight(shown, width, height, &chosen, &unnamed)) {
        std::lock_guard<std::mutex> lock(h->mutex);
        h->shownPois = 0;
        for (const DemoShownLabel& label : shown) h->shownPois += label.road ? 0 : 1;
        h->unnamedPois = unnamed;
        h->step.store(DemoSmartHighlight::kDone);
        return true;
      }
      char digits[maco::kBase36BufferSize] = {};
      maco::EncodeBase36(chosen.key, digits);
      {
        std::lock_guard<std::mutex> lock(h->mutex);
        h->key = chosen.key;
        h->name = digits;
        h->labelName = chosen.name;
      }
      const std::string name = digits;
      h->step.store(DemoSmartHighlight::kWaitKept);
      view->postTask(
          veld::kExecutorLogical, [view, name]() { SendHighlight(view, name); }, 0, nullptr);
      return false;
    }
    case DemoSmartHighlight::kWaitKept: {
      // A highlight the view never keeps (or never shows again) ends the
      // wait after so many settled frames: the picture is taken without it.
      if (++h->waitedFrames > kDemoHighlightWaitFrames) {
        h->step.store(DemoSmartHighlight::kDone);
        return true;
      }
      if (!h->kept.load()) {
        if (!h->asking.exchange(true)) {
          uint64_t key = 0;
          {
            std::lock_guard<std::mutex> lock(h->mutex);
            key = h->key;
          }
          view->postTask(
              veld::kExecutorLogical,
              [view, h, key]() {
                if (KeepsLabel(view, key)) h->kept.store(true);
                h->asking.store(false);
              },
              0, nullptr);
        }
        return false;
      }
      // Kept: once it shows again, its place is where the host taps.
      for (const DemoShownLabel& label : map->drawn.ShownLabels()) {
        std::lock_guard<std::mutex> lock(h->mutex);
        if (label.key != h->key || label.rects.empty()) continue;
        h->x = Centre(label.rects[0], false);
        h->y = Centre(label.rects[0], true);
        h->placed = true;
        h->step.store(h->tap ? DemoSmartHighlight::kTap : DemoSmartHighlight::kDone);
        break;
      }
      return false;
    }
    case DemoSmartHighlight::kTap: {
      OrvoGestureTapRecord record;
      record.type = kDemoSmartTapGesture;
      record.value1 = kDemoSmartTapScale;
      {
        std::lock_guard<std::mutex> lock(h->mutex);
        record.value2 = h->x;
        record.value3 = h->y;
      }
      h->step.store(DemoSmartHighlight::kWaitAnswer);
      map->handle->addGestureSingleTapMessage(map->engineId, &record);
      return false;
    }
    case DemoSmartHighlight::kWaitAnswer:
      if (!map->callback.lastTap(nullptr) && ++h->waitedFrames <= kDemoHighlightWaitFrames) return false;
      h->step.store(DemoSmartHighlight::kDone);
      return true;
    default:
      return true;
  }
}

void PrintHighlight(DemoMap* map, DemoSmartHighlight& h) {
  std::lock_guard<std::mutex> lock(h.mutex);
  if (h.name.empty()) {
    printf(
        "mapdemo: map %d: smart-map highlight: none (%zu POI labels shown, %zu of them without a POI name); "
        "services: %s\n",
        map->index, h.shownPois, h.unnamedPois, h.services.describe(std::string()).c_str());
    return;
  }
  printf("mapdemo: map %d: smart-map highlight: POI %s (\"%s\", key %016llx) %s; services: %s\n", map->index,
         h.name.c_str(), h.labelName.c_str(), static_cast<unsigned long long>(h.key),
         h.kept.load() ? "kept by the label set" : "not kept", h.services.describe(h.name).c_str());
  if (!h.tap) return;
  DemoEngineCallback::TapAnswer answer;
  if (h.step.load() < DemoSmartHighlight::kWaitAnswer) {
    printf("mapdemo: map %d: smart-map tap: the highlighted label was not shown, no tap\n", map->index);
  } else if (!map->callback.lastTap(&answer)) {
    printf("mapdemo: map %d: smart-map tap at (%.1f, %.1f): no answer\n", map->index, h.x, h.y);
  } else if (!answer.poi) {
    printf("mapdemo: map %d: smart-map tap at (%.1f, %.1f): blank\n", map->index, h.x, h.y);
  } else {
    printf("mapdemo: map %d: smart-map tap at (%.1f, %.1f): POI id %s %s\n", map->index, h.x, h.y,
           answer.first.poiid.c_str(), DemoTappedPoiJson(answer.first).c_str());
  }
}

}  // namespace

bool DemoRunOnLogic(veld::CMapView* view, std::function<void()> task) {
  if (view->isOnLogicThread()) {
    task();
    return true;
  }
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ran = done->get_future();
  view->postTask(
      veld::kExecutorLogical,
      [task = std::move(task), done]() {
        task();
        done->set_value();
      },
      0, nullptr);
  return ran.wait_for(kDemoLogicWait) == std::future_status::ready;
}

bool DemoServeSmartScene(host_network::LoopbackTileServer* server) {
  std::string scene;
  if (server == nullptr || !bmd::MakeFixtureSmartMapScene(kDemoSmartSceneSeed, &scene)) return false;
  const std::string body = Envelope(scene);
  if (body.empty()) return false;
  server->setResponder(std::string("/") + smartmap::kSceneRequestPath, [body](const host_network::LoopbackRequest&) {
    host_network::LoopbackRoute route;
    route.body = body;
    return route;
  });
  return true;
}

bool DemoSetUpSmartScene(DemoMap* map, const std::string& serviceUrl, bool heat) {
  veld::MapViewEntry* entry = map->handle != nullptr ? map->handle->getMapView(map->engineId) : nullptr;
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  if (view == nullptr || view->GetMapEnv() == nullptr) {
    fprintf(stderr, "mapdemo: map %d: no view for the smart-map scene\n", map->index);
    return false;
  }
  // Made, used and dropped on the view's logic thread only.
  auto scenes = std::make_shared<std::unique_ptr<veld::MapViewSmartScenes>>();
  auto noDynamicScene = std::make_shared<bool>(false);
  const int32_t engineId = map->engineId;
  const bool ran = DemoRunOnLogic(view, [view, scenes, noDynamicScene, engineId, serviceUrl, heat]() {
    vitrel::Framework* framework = view->GetMapEnv();
    vitrel::SceneManager* manager = framework->GetSceneManager();
    auto* dynamic = manager != nullptr
                        ? dynamic_cast<smartmap::DynamicScene*>(manager->FindScene(kDemoDynamicSceneId).Get())
                        : nullptr;
    if (dynamic == nullptr) {
      *noDynamicScene = true;
      return;
    }
    *scenes = std::make_unique<veld::MapViewSmartScenes>(framework, dynamic, nullptr, engineId,
                                                         [serviceUrl] { return serviceUrl; });
    smartmap::SceneConfig config;
    config.sceneKey = kDemoSmartSceneKey;
    config.sceneIdText = std::to_string(kDemoSmartSceneId);
    config.sceneId = kDemoSmartSceneId;
    config.guid = kDemoSmartSceneGuid;
    config.engineId = static_cast<uint32_t>(engineId);
    if ((*scenes)->openScene(config) == nullptr) {
      scenes->reset();
      return;
    }
    // The scene's heat shows while the view's heat switch is on, as a host
    // turns it on.
    vitrel::StateMachine* states = framework->GetStateMachine();
    if (heat && states != nullptr) {
      states->SetBool(smartmap::kBoolStateHeatLayer, true);
    }
  });
  if (!ran || !*scenes) {
    fprintf(stderr, "mapdemo: map %d: the smart-map scene did not open (%s)\n", map->index,
            !ran              ? "the view's logic thread did not answer"
            : *noDynamicScene ? "the view has no dynamic scene"
                              : "the scene was refused");
    return false;
  }
  // The camera over the scene's park, where its surface, borders and line
  // show.
  DemoCamera park{0.0, 0.0, kDemoSmartSceneZoom, 0.0f, 0.0f};
  if (!bmd::FixtureSmartMapParkCentre(kDemoSmartSceneSeed, &park.longitude, &park.latitude) ||
      !DemoSetCamera(map, park)) {
    fprintf(stderr, "mapdemo: map %d: the camera did not move to the smart-map scene\n", map->index);
  }
  const int index = map->index;
  std::function<void()> before = map->beforeDestroy;
  map->beforeDestroy = [view, scenes, index, before]() {
    DemoRunOnLogic(view, [scenes, index]() {
      smartmap::CZvSmartKMLScene* scene = (*scenes)->openedScene(0);
      if (scene != nullptr) {
        printf("mapdemo: map %d: smart-map scene %s: load status %d, %zu data sources, %zu items in the last frame\n",
               index, kDemoSmartSceneKey, scene->loader()->statusOf(kDemoSmartSceneId), scene->grids().size(),
               (*scenes)->publishedItems());
      }
      scenes->reset();
    });
    if (before) before();
  };
  return true;
}

bool DemoSetUpSmartHighlight(DemoMap* map, bool tap) {
  veld::CMapView* view = ViewOf(map);
  if (view == nullptr) return false;
  auto h = std::make_shared<DemoSmartHighlight>();
  h->tap = tap;
  auto written = std::make_shared<bool>(false);
  const bool ran = DemoRunOnLogic(view, [view, h, written]() {
    smartmap::SmartLabelFieldStore* store = LabelFieldsOf(view);
    if (store == nullptr) return;
    h->services.install(*store);
    *written = WriteHighlightSettings(*store);
    // The smart map's hooked POIs are reported while the smart map is on.
    if (vitrel::StateMachine* states = view->GetMapEnv()->GetStateMachine()) {
      states->SetBool(vitrel::kBoolStateSmartMap, true);
    }
  });
  // The services leave the view before the host's objects go, whatever
  // became of the settings (a task that ran late may still install them).
  std::function<void()> before = map->beforeDestroy;
  const bool highlighting = ran && *written;
  map->beforeDestroy = [map, view, h, before, highlighting]() {
    if (highlighting) PrintHighlight(map, *h);
    DemoRunOnLogic(view, [view]() {
      if (smartmap::SmartLabelFieldStore* store = LabelFieldsOf(view)) DemoSmartServices::uninstall(*store);
    });
    if (before) before();
  };
  if (!highlighting) {
    fprintf(stderr, "mapdemo: map %d: the smart-map highlight settings were %s\n", map->index,
            ran ? "refused" : "not written (the view's logic thread did not answer)");
    return false;
  }
  map->drawn.ListLabels();
  std::function<bool()> settledBefore = map->sceneSettled;
  map->sceneSettled = [settledBefore, map, view, h]() {
    if (settledBefore && !settledBefore()) return false;
    return HighlightSettled(map, view, h);
  };
  return true;
}

}  // namespace demo_host
