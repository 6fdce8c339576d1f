#include "demo/host/demo_smart_scene.h"

#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "devkit/fixture/fixture_smartmap.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "engine/map_view_entry.h"
#include "labels/manager/sources/smart_map_label_set.h"
#include "labels/scene/label_scene.h"
#include "map_modules/base_api/map_gesture.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/smart/map_view_smart_scenes.h"
#include "map_modules/framework/view/smart/map_view_smart_touch.h"
#include "map_modules/framework/view_framework/controllers/zv_view_controlers.h"
#include "map_modules/framework/view_framework/scene_points/zv_smart_point_components.h"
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
// How long the host waits, in answers of the view's logic thread, for a
// shown scene POI to pick and then for the label set to keep its label;
// then, in settled frames (each with its collision pass), for the kept
// label to show and for the tap's answer.
constexpr int kDemoHighlightAnswers = 8;
constexpr int kDemoKeptShowFrames = 8;
constexpr int kDemoTapAnswerFrames = 30;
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

// The host's highlight of one shown scene POI and its tap: chosen on the
// view's logic thread, its label found in the frame and tapped on the host
// thread.
struct DemoSmartHighlight {
  enum Step { kChoose, kWaitKept, kTap, kWaitAnswer, kDone };
  DemoSmartServices services;
  bool tap = true;
  // Where the camera looks: the chosen POI is the one of the category
  // nearest to it.
  double lon = 0.0;
  double lat = 0.0;
  std::atomic<int> step{kChoose};
  std::atomic<bool> asking{false};
  std::atomic<bool> kept{false};
  std::mutex mutex;
  // The POI's placemark id (its name for the highlight), its text and the
  // frame key of its kept label.
  std::string name;
  std::string labelName;
  uint64_t key = 0;
  float x = 0.0f;
  float y = 0.0f;
  // Whether x and y are where the kept label shows, and whether the host
  // tapped there.
  bool placed = false;
  std::atomic<bool> tapped{false};
  // Answers of the logic thread that found no POI to pick, or no kept
  // label (written there, read on the host thread).
  std::atomic<int> emptyAnswers{0};
  // Settled frames spent waiting for the kept label to show, then for the
  // tap's answer (host thread).
  int waitedFrames = 0;
  // Without a highlight: the scene POIs shown.
  size_t shownPois = 0;
  // The label the tap picked (the view's smart-POI selection once the tap
  // was answered): its POI id and frame key; empty when none.
  std::string pickedPoi;
  uint64_t pickedKey = 0;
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

// A POI of the scene the view shows: its placemark id (the name its
// card's smart-map label answers to), its name and where it stands.
struct DemoScenePoi {
  std::string id;
  std::string name;
  double lon = 0.0;
  double lat = 0.0;
};

// The POIs of the view's dynamic scene that are placed and shown (view's
// logic thread).
std::vector<DemoScenePoi> ShownScenePois(veld::CMapView* view) {
  std::vector<DemoScenePoi> pois;
  vitrel::SceneManager* manager = view->GetMapEnv() != nullptr ? view->GetMapEnv()->GetSceneManager() : nullptr;
  auto* dynamic = manager != nullptr
                      ? dynamic_cast<smartmap::DynamicScene*>(manager->FindScene(kDemoDynamicSceneId).Get())
                      : nullptr;
  if (dynamic == nullptr) return pois;
  std::unordered_map<int32_t, std::shared_ptr<veld::MapComponent>> components;
  dynamic->manager().CollectLabelComponents(components);
  for (const auto& entry : components) {
    auto* point = dynamic_cast<veld::ScenePointComponent*>(entry.second.get());
    const veld::MapData* item = point != nullptr ? point->getData() : nullptr;
    if (item == nullptr || item->placemarkId.empty() || !item->isVisible() || !point->placed()) continue;
    DemoScenePoi poi;
    poi.id = item->placemarkId;
    poi.name = item->getName();
    double height = 0.0;
    point->getPosition(poi.lon, poi.lat, height);
    pois.push_back(std::move(poi));
  }
  return pois;
}

// The shown scene POI of the category nearest the camera's centre, else the
// nearest POI; false when none shows.
bool ChooseHighlight(const std::vector<DemoScenePoi>& pois, double lon, double lat, DemoScenePoi* out) {
  const std::string prefix = std::string(kDemoHighlightCategory) + " ";
  const DemoScenePoi* best = nullptr;
  bool bestInCategory = false;
  double bestDistance = 0.0;
  for (const DemoScenePoi& poi : pois) {
    const bool inCategory = poi.name.compare(0, prefix.size(), prefix) == 0;
    const double distance = (poi.lon - lon) * (poi.lon - lon) + (poi.lat - lat) * (poi.lat - lat);
    if (best == nullptr || (inCategory && !bestInCategory) ||
        (inCategory == bestInCategory &&
         (distance < bestDistance || (distance == bestDistance && poi.id < best->id)))) {
      best = &poi;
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

// The frame key of the label the view's label set keeps for the POI named
// `name`; 0 when it keeps none (view's logic thread).
uint64_t KeptLabelKey(veld::CMapView* view, const std::string& name) {
  veld::LabelScene* scene = veld::FindViewLabelScene(view->GetMapEnv());
  veld::SmartMapLabelSet* set = scene != nullptr ? scene->GetSmartMapLabelSet() : nullptr;
  if (set == nullptr) return 0;
  for (const veld::BaseLabelItemRef& label : set->labels()) {
    if (label && veld::SmartMapLabelSet::recordNameOf(*label) == name) return label->GetLabelKey();
  }
  return 0;
}

// The POI id and frame key of the label of the view's smart-POI selection,
// which a tap's answer left; false when there is none (view's logic
// thread).
bool PickedLabelOf(veld::CMapView* view, std::string* poi, uint64_t* key) {
  CZvOrvoFramework* framework = view->getFramework();
  CZvViewControlers* controls = framework != nullptr ? framework->GetViewControlers() : nullptr;
  CZvLabelControler* labels = controls != nullptr ? controls->GetLabelControler() : nullptr;
  if (labels == nullptr) return false;
  for (const veld::LabelSelectionRecord& record : labels->GetSelectionRecords().records()) {
    if (record.kind != veld::kLabelSelectionSmartPoi || !record.label) continue;
    *poi = !record.label->smart_map.poiIdText.empty() ? record.label->smart_map.poiIdText
                                                      : veld::SmartMapLabelSet::recordNameOf(*record.label);
    *key = record.label->GetLabelKey();
    return true;
  }
  return false;
}

// The label the tap picked (view's logic thread, waited for).
void ReadPickedLabel(veld::CMapView* view, const std::shared_ptr<DemoSmartHighlight>& h) {
  DemoRunOnLogic(view, [view, h]() {
    std::string poi;
    uint64_t key = 0;
    if (!PickedLabelOf(view, &poi, &key)) return;
    std::lock_guard<std::mutex> lock(h->mutex);
    h->pickedPoi = poi;
    h->pickedKey = key;
  });
}

// The host thread's step of the highlight in a frame in which the map
// shows its tiles and labels; true once the picture may be taken.
bool HighlightSettled(DemoMap* map, veld::CMapView* view, const std::shared_ptr<DemoSmartHighlight>& h) {
  switch (h->step.load()) {
    case DemoSmartHighlight::kChoose: {
      // No scene POI shown after a few answers: the picture is taken
      // without a highlight.
      if (h->emptyAnswers.load() >= kDemoHighlightAnswers) {
        h->step.store(DemoSmartHighlight::kDone);
        return true;
      }
      if (h->asking.exchange(true)) return false;
      // Chosen and highlighted on the logic thread, where the scene lives.
      view->postTask(
          veld::kExecutorLogical,
          [view, h]() {
            const std::vector<DemoScenePoi> pois = ShownScenePois(view);
            DemoScenePoi chosen;
            if (!ChooseHighlight(pois, h->lon, h->lat, &chosen)) {
              // Asked again at the next settled frame, until the wait ends.
              h->emptyAnswers.fetch_add(1);
              h->asking.store(false);
              return;
            }
            {
              std::lock_guard<std::mutex> lock(h->mutex);
              h->shownPois = pois.size();
              h->name = chosen.id;
              h->labelName = chosen.name;
            }
            SendHighlight(view, chosen.id);
            h->emptyAnswers.store(0);
            h->step.store(DemoSmartHighlight::kWaitKept);
            h->asking.store(false);
          },
          0, nullptr);
      return false;
    }
    case DemoSmartHighlight::kWaitKept: {
      // A highlight the view never keeps, or keeps but does not show within
      // a few collision passes, ends the wait: the picture is taken without
      // it.
      if (h->emptyAnswers.load() >= kDemoHighlightAnswers ||
          (h->kept.load() && ++h->waitedFrames > kDemoKeptShowFrames)) {
        h->step.store(DemoSmartHighlight::kDone);
        return true;
      }
      if (!h->kept.load()) {
        if (!h->asking.exchange(true)) {
          std::string name;
          {
            std::lock_guard<std::mutex> lock(h->mutex);
            name = h->name;
          }
          view->postTask(
              veld::kExecutorLogical,
              [view, h, name]() {
                const uint64_t key = KeptLabelKey(view, name);
                if (key != 0) {
                  std::lock_guard<std::mutex> lock(h->mutex);
                  h->key = key;
                  h->kept.store(true);
                } else {
                  h->emptyAnswers.fetch_add(1);
                }
                h->asking.store(false);
              },
              0, nullptr);
        }
        return false;
      }
      // Kept: once the frame shows it, its place is where the host taps.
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
      h->waitedFrames = 0;
      h->tapped.store(true);
      h->step.store(DemoSmartHighlight::kWaitAnswer);
      map->handle->addGestureSingleTapMessage(map->engineId, &record);
      return false;
    }
    case DemoSmartHighlight::kWaitAnswer:
      if (!map->callback.lastTap(nullptr) && ++h->waitedFrames <= kDemoTapAnswerFrames) return false;
      // Answered: the label the tap picked is the view's smart-POI selection.
      if (map->callback.lastTap(nullptr)) ReadPickedLabel(view, h);
      h->step.store(DemoSmartHighlight::kDone);
      return true;
    default:
      return true;
  }
}

void PrintHighlight(DemoMap* map, DemoSmartHighlight& h) {
  std::lock_guard<std::mutex> lock(h.mutex);
  if (h.name.empty()) {
    printf("mapdemo: map %d: smart-map highlight: none (no POI of the scene shown); services: %s\n", map->index,
           h.services.describe(std::string()).c_str());
    return;
  }
  // The kept label's frame key, as --list-labels lists the shown labels.
  char key[32] = "";
  if (h.kept.load()) snprintf(key, sizeof key, " (label %016" PRIx64 ")", h.key);
  printf("mapdemo: map %d: smart-map highlight: POI %s (\"%s\", of %zu scene POIs shown) %s%s; services: %s\n",
         map->index, h.name.c_str(), h.labelName.c_str(), h.shownPois,
         !h.kept.load() ? "not kept"
         : h.placed     ? "kept by the label set and shown"
                        : "kept by the label set, not shown",
         key, h.services.describe(h.name).c_str());
  if (!h.tap) return;
  DemoEngineCallback::TapAnswer answer;
  if (!h.tapped.load()) {
    printf("mapdemo: map %d: smart-map tap: the highlighted label was not shown, no tap\n", map->index);
  } else if (!map->callback.lastTap(&answer)) {
    printf("mapdemo: map %d: smart-map tap at (%.1f, %.1f): no answer\n", map->index, h.x, h.y);
  } else if (!answer.poi) {
    printf("mapdemo: map %d: smart-map tap at (%.1f, %.1f): blank\n", map->index, h.x, h.y);
  } else if (h.pickedPoi.empty()) {
    printf("mapdemo: map %d: smart-map tap at (%.1f, %.1f): no label picked; answer %s\n", map->index, h.x, h.y,
           DemoTappedPoiJson(answer.first).c_str());
  } else {
    // The answer of a smart-map POI names it in its extend information; the
    // picked label names the POI.
    printf("mapdemo: map %d: smart-map tap at (%.1f, %.1f): picked label %016" PRIx64 ", POI id %s; answer %s\n",
           map->index, h.x, h.y, h.pickedKey, h.pickedPoi.c_str(), DemoTappedPoiJson(answer.first).c_str());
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

bool DemoHighlightPlacemark(DemoMap* map, const std::string& placemarkId) {
  veld::CMapView* view = ViewOf(map);
  if (view == nullptr || placemarkId.empty()) return false;
  auto services = std::make_shared<DemoSmartServices>();
  auto written = std::make_shared<bool>(false);
  const bool ran = DemoRunOnLogic(view, [view, services, written, placemarkId]() {
    smartmap::SmartLabelFieldStore* store = LabelFieldsOf(view);
    if (store == nullptr) return;
    services->install(*store);
    *written = WriteHighlightSettings(*store) && SendHighlight(view, placemarkId);
  });
  // The services leave the view before the map goes, whatever became of
  // the settings (a task that ran late may still install them).
  std::function<void()> before = map->beforeDestroy;
  map->beforeDestroy = [view, services, before]() {
    DemoRunOnLogic(view, [view]() {
      if (smartmap::SmartLabelFieldStore* store = LabelFieldsOf(view)) DemoSmartServices::uninstall(*store);
    });
    if (before) before();
  };
  if (!ran || !*written) return false;
  map->drawn.ListLabels();
  return true;
}

bool DemoKeptLabelTapPoint(DemoMap* map, const std::string& placemarkId, float* x, float* y) {
  veld::CMapView* view = ViewOf(map);
  if (view == nullptr || x == nullptr || y == nullptr) return false;
  // Written by a task that may run after a wait that gave up.
  auto key = std::make_shared<std::atomic<uint64_t>>(0);
  if (!DemoRunOnLogic(view, [view, placemarkId, key]() { key->store(KeptLabelKey(view, placemarkId)); }) ||
      key->load() == 0) {
    return false;
  }
  for (const DemoShownLabel& label : map->drawn.ShownLabels()) {
    if (label.key != key->load() || label.rects.empty()) continue;
    *x = Centre(label.rects[0], false);
    *y = Centre(label.rects[0], true);
    return true;
  }
  return false;
}

bool DemoPickedSmartLabel(DemoMap* map, std::string* poiId, uint64_t* key) {
  veld::CMapView* view = ViewOf(map);
  if (view == nullptr || poiId == nullptr || key == nullptr) return false;
  // Filled by a task that may run after a wait that gave up.
  struct Picked {
    std::mutex mutex;
    bool found = false;
    std::string poi;
    uint64_t key = 0;
  };
  auto picked = std::make_shared<Picked>();
  const bool ran = DemoRunOnLogic(view, [view, picked]() {
    std::string poi;
    uint64_t key = 0;
    const bool found = PickedLabelOf(view, &poi, &key);
    std::lock_guard<std::mutex> lock(picked->mutex);
    picked->found = found;
    picked->poi = std::move(poi);
    picked->key = key;
  });
  std::lock_guard<std::mutex> lock(picked->mutex);
  if (!ran || !picked->found) return false;
  *poiId = picked->poi;
  *key = picked->key;
  return true;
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
  auto sourceSet = std::make_shared<bool>(false);
  const int32_t engineId = map->engineId;
  const bool ran = DemoRunOnLogic(view, [view, scenes, noDynamicScene, sourceSet, engineId, serviceUrl, heat]() {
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
    // The scenes' POIs reach the label scene's smart-map label component
    // as the view's smart map hands them over when it is set up (a view
    // made without one: the host's scenes stand in for it).
    veld::LabelScene* labels = veld::FindViewLabelScene(framework);
    if (labels != nullptr && !labels->GetSmartMapLabelSource()) {
      labels->SetSmartMapLabelSource(std::make_shared<veld::MapViewSmartLabelSource>(view));
      *sourceSet = true;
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
  map->beforeDestroy = [view, scenes, sourceSet, index, before]() {
    DemoRunOnLogic(view, [view, scenes, sourceSet, index]() {
      veld::LabelScene* labels = *sourceSet ? veld::FindViewLabelScene(view->GetMapEnv()) : nullptr;
      if (labels != nullptr) labels->SetSmartMapLabelSource(nullptr);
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
  if (!bmd::FixtureSmartMapParkCentre(kDemoSmartSceneSeed, &h->lon, &h->lat)) return false;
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
