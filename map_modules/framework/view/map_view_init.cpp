// What a map view does between its construction and its first frame: the
// map profile, the configuration pass, the one-time GL-side initialisation,
// the map mode state a view starts with, the label language and the
// smart-map service.
#include <stdio.h>

#include <atomic>
#include <string>

#include "map_modules/base_api/state_machine_controller.h"
#include "map_modules/business/map_business_data_operator_impl.h"
#include "map_modules/business/map_business_object.h"
#include "map_modules/business/map_message.h"
#include "map_modules/business/map_message_manager.h"
#include "map_modules/business/map_overlays_operator_impl.h"
#include "map_modules/business/map_style_elements_operator_impl.h"
#include "map_modules/business/map_view_states_operator_impl.h"
#include "map_modules/base_api/device_perf_config.h"
#include "map_modules/framework/view/fluency_statistics.h"
#include "map_modules/framework/view/map_resource_cache.h"
#include "map_modules/framework/view/map_style.h"
#include "map_modules/framework/view/map_texture_cache.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/base_api/state_machine_controller.h"
#include "map_modules/framework/view/map_view_proxy.h"
#include "map_modules/framework/view/smart_map_service.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "qtk/dyobj.h"
#include "render/framework/framework.h"
#include "render/base/state_machine.h"

namespace veld {

namespace {

constexpr char kMapViewInitTagInit[] = "lifecycle.inittime";
constexpr char kMapViewInitTagLabel[] = "label";
constexpr char kMapViewInitTagMsg[] = "msg";
constexpr char kMapViewInitTagConfig[] = "config";
constexpr char kMapViewInitTagFluency[] = "fluency_statistics";

// Business messages sent at initialisation.
constexpr int32_t kMapViewInitBusinessSetMapModeState = 27;
constexpr int32_t kMapViewInitBusinessCardResources = 65;
constexpr int32_t kMapViewInitCardResourcesArgument = 17;

// Shared by all views: the first view's text-texture size wins.
std::atomic<int32_t> g_mapViewTextTextureSize{-1};

// Process-wide limits that the main view fills in during initMapState; other views leave them
// alone. Until that pass has run they hold the struct's defaults.
MapFluencyStatisticsTimes g_mapViewFluencyTimes;

// Reads a missing state table or an unknown id as false, so callers can pass getStateMachine()
// without checking it for null first.
bool MapViewInitBool(vitrel::StateMachine* states, int32_t id) {
  return states != nullptr && states->IsValidId(vitrel::kStateTableBool, id) && states->GetBool(id);
}

// Same fallback as the bool reader, with 0.0 for a missing table or id. A caller that multiplies
// by the result gets 0 in that case.
float MapViewInitFloat(vitrel::StateMachine* states, int32_t id) {
  if (states == nullptr || !states->IsValidId(vitrel::kStateTableFloat, id)) return 0.0f;
  return states->GetFloat(id);
}

}  // namespace

// Returns a reference to the live struct, not a snapshot, so a caller that keeps it sees the
// values change when the main view is configured.
const MapFluencyStatisticsTimes& GetMapFluencyStatisticsTimes() { return g_mapViewFluencyTimes; }

// Returns -1 until some view's initMapState has found a configured size and stored it.
int32_t CMapView::GetTextTextureSize() { return g_mapViewTextTextureSize.load(std::memory_order_acquire); }

// ---------------------------------------------------------------------------
// Map profile

void CMapView::setupMapProfile(const DevicePerfConfig& config) {
  // Builds the profile name from either the device config or the environment's default name, then
  // clears the profile flag state. Without an environment it returns before that, so the flag
  // keeps its value.
  CZvInnerMapEnv* env = getInnerMapEnv();
  if (env == nullptr) return;
  vitrel::StateMachine* states = getStateMachine();
  const bool fromConfig = MapViewInitBool(states, vitrel::kBoolStateProfileConfig);
  const std::string& name = fromConfig ? config.name : env->getDefaultProfileName();
  int32_t number = 1;
  // Config levels 0, 1 and 2 become profile numbers 1, 2 and 3, and level 3 stays 3, so levels 2
  // and 3 share a profile. For example, name "x" with level 1 gives "mapprofile_x2". The default
  // name is paired with number 1.
  if (fromConfig) number = config.level == 3 ? config.level : config.level + 1;
  char profile[128];
  snprintf(profile, sizeof profile, "mapprofile_%s%d", name.c_str(), number);
  env->setMapProfileName(profile);
  if (states != nullptr) states->SetBool(vitrel::kBoolStateProfileFlag, false);
}

// ---------------------------------------------------------------------------
// Configuration pass

void CMapView::onMapRunningChanged(bool* /*value*/) {}

void CMapView::onShowMaskChanged(bool* value) {
  if (m_mapper && value != nullptr) m_mapper->GetRenderControler()->SetShowMask(*value);
}

// Bound to kBoolStateStartFinished by InitMapStateAndRes for the main view. A change to false goes
// no further than runCardResourceStep, which sends nothing for it.
void CMapView::onCardResourcesChanged(bool* value) {
  if (value != nullptr) runCardResourceStep(*value);
}

void CMapView::runCardResourceStep(bool on) {
  if (!on) return;
  int32_t argument = kMapViewInitCardResourcesArgument;
  sendBusinessMessage(kMapViewInitBusinessCardResources, &argument);
}

// Configuration pass. Observers go in before UpdateConfig so that states written while the
// configuration is applied already reach them. m_mapper and, for the main view,
// m_fluencyStatistics must exist by now; a view without a framework skips the whole pass.
void CMapView::initMapState() {
  if (!m_mapper) return;
  vitrel::StateMachine* states = getStateMachine();
  // State observers of the view.
  if (states != nullptr) {
    states->AddObserver(vitrel::kStateTableBool, vitrel::kBoolStateMapRunning,
                        vitrel::StateObserver::Bind(this, &CMapView::onMapRunningChanged), this);
    states->AddObserver(vitrel::kStateTableBool, vitrel::kBoolStateShowMask,
                        vitrel::StateObserver::Bind(this, &CMapView::onShowMaskChanged), this);
    // The show-option word (the configuration's content mask, written
    // below) becomes the per-layer show states.
    CStateMachineController::RegisterObservers(states);
  }
  CZvMapUserParameter* parameters = m_mapper->GetUserParameter();
  parameters->UpdateConfig();
  // The text-texture size is shared by every view of the process.
  int32_t textTextureSize = 0;
  if (m_mapper->GetConfigInt(kMapConfigTypeLabel, kMapConfigKeyTextTextureSize, &textTextureSize)) {
    int32_t expected = -1;
    // The exchange succeeds only while the shared value is still -1. On failure it loads the
    // current value into expected, which the second test then compares. If the first view stored
    // 512, a later view configured with 1024 logs the mismatch and 512 stays; a later view with
    // 512 passes silently.
    if (!g_mapViewTextTextureSize.compare_exchange_strong(expected, textTextureSize, std::memory_order_acq_rel) &&
        expected != textTextureSize) {
      VELD_LOGW(kMapViewInitTagLabel,
                "[this=%p][engineid=%d]different config in other mapprofile, TEXTTEXTURE_SIZE=%d != %d", this,
                m_engineId, textTextureSize, expected);
    }
  }
  // The view-states facet works on the base view's states.
  if (auto* viewStates = static_cast<CMapViewStatesOperatorImpl*>(m_facets.peek(kFacetViewStates))) {
    viewStates->setStateMachine(states);
  }
  // Thread ids as value states; settings; main view; labels.
  if (states != nullptr) {
    // The ids are copied into the states here, so both thread id members must be set before this
    // pass; a later change to the members would not show up in the states.
    vitrel::Value glThread;
    glThread.SetInt64(static_cast<int64_t>(m_glThreadId));
    states->SetValue(vitrel::kValueStateGLThread, glThread);
    vitrel::Value logicThread;
    logicThread.SetInt64(static_cast<int64_t>(m_logicThreadId));
    states->SetValue(vitrel::kValueStateLogicThread, logicThread);
  }
  parameters->ApplySettings();
  m_mapper->SetMainView(isMainView());
  m_mapper->ApplyLabelConfig();
  // Fluency statistics of the main view.
  if (isMainView()) {
    // Read after UpdateConfig and ApplySettings have run on the same parameters object. The main
    // view check also keeps secondary views from overwriting the process-wide limits below.
    const FluencyStatisticsConfig& config = parameters->getFluencyConfig();
    m_fluencyStatistics->setGestureAnimationEnabled(config.enableGestureAnimation);
    m_fluencyStatistics->setNavigationEnabled(config.enableNavigation);
    m_fluencyStatistics->setShowMapEnabled(config.enableScreenShowMap, config.enableTileShowMap);
    const double kMicros = 1000000.0;
    MapFluencyStatisticsTimes& times = g_mapViewFluencyTimes;
    // The configured times are scaled by 1,000,000 to microseconds and the cast drops any
    // fraction, so 0.5 becomes 500000. showMapMillis differs: it is scaled by 1000, so 0.5 becomes
    // 500. Code that compares these fields must not mix the two units.
    times.gestureMinMicros = static_cast<int64_t>(config.gestureMinStatisticeTime * kMicros);
    times.gestureMaxMicros = static_cast<int64_t>(config.gestureMaxStatisticeTime * kMicros);
    times.animationMinMicros = static_cast<int64_t>(config.animationMinStatisticeTime * kMicros);
    times.naviLoseMicros = static_cast<int64_t>(config.naviLoseTime * kMicros);
    times.naviDelayMicros = static_cast<int64_t>(config.naviDelayTime * kMicros);
    times.naviMinMicros = static_cast<int64_t>(config.naviMinStatisticeTime * kMicros);
    times.naviMaxMicros = static_cast<int64_t>(config.naviMaxStatisticeTime * kMicros);
    times.showMapMillis = static_cast<int64_t>(config.showMapStatisticeTime * 1000.0);
    VELD_LOGI(kMapViewInitTagFluency,
              "[this=%p][engineid=%d]fluency statistics config parameters:m_enableGestureAnimation:%i,"
              "m_enableNavigation:%i,m_enableScreenShowMap:%i,m_enableTileShowMap:%i, "
              "m_gestureMinStatisticeTime:%f,m_gestureMaxStatisticeTime:%f, m_animationMinStatisticeTime:%f,"
              "m_naviLoseTime:%f,m_naviDelayTime:%f,m_naviMinStatisticeTime:%f,m_naviMaxStatisticeTime:%f,"
              "m_showMapStatisticeTime:%f",
              this, m_engineId, config.enableGestureAnimation ? 1 : 0, config.enableNavigation ? 1 : 0,
              config.enableScreenShowMap ? 1 : 0, config.enableTileShowMap ? 1 : 0,
              static_cast<double>(config.gestureMinStatisticeTime),
              static_cast<double>(config.gestureMaxStatisticeTime),
              static_cast<double>(config.animationMinStatisticeTime), static_cast<double>(config.naviLoseTime),
              static_cast<double>(config.naviDelayTime), static_cast<double>(config.naviMinStatisticeTime),
              static_cast<double>(config.naviMaxStatisticeTime),
              static_cast<double>(config.showMapStatisticeTime));
  }
}

// ---------------------------------------------------------------------------
// Scale application

void CMapView::applyMapScale(bool apply, bool recompute, int32_t width, int32_t height) {
  // Passes three scales to the framework, either the stored members or freshly computed ones. The
  // computed values are not written back to the members, so a later call with recompute off uses
  // the old ones again. Width and height matter only when recompute is on.
  if (!m_mapper) return;
  float mapScale = m_mapScale;
  float textScale = m_textScaleBase;
  float third = m_screenScale;
  if (recompute) {
    int32_t side = width > height ? width : height;
    // The scale is derived from the longer side: a 1225 by 700 viewport gives 61.25 / 1225 = 0.05.
    // With no positive side the division is skipped and the stored m_mapScale is kept.
    if (side > 0) mapScale = m_mapper->adaptMapScreenToLon(61.25 / static_cast<double>(side), 4);
    textScale = calculateMapTextScale(width, height);
    third = 2.0f;
  }
  if (apply) m_mapper->SetMapScaleAndTextScale(mapScale, 0, textScale, third);
}

// ---------------------------------------------------------------------------
// One-time initialisation (GL thread, device init task)

void CMapView::createFramework(const std::string& resPath) {
  // Uses m_mapper unchecked; InitMapStateAndRes has already returned if it is null. The logic
  // thread id is handed over before Create, and the configuration is loaded into the created
  // framework.
  m_mapper->SetHostValue(m_logicThreadId);
  m_mapper->Create();
  m_mapper->LoadMapConfig(resPath);
}

// Runs the steps in a fixed order: scales, custom style path, mode state, framework start, host
// notice, first style load, caches, services. The mode state read near the top is reused for the
// style load, so a pending request has to be merged into it before that point.
void CMapView::InitMapStateAndRes(std::string& resPath) {
  // Once per view, and only with a framework.
  if (!m_mapper || isStateReady()) return;
  if (getViewLogFlag()) VELD_LOGI(kMapViewInitTagInit, "[this=%p][engineid=%d][engineid=%d]begin", this, m_engineId, m_engineId);
  vitrel::StateMachine* states = getStateMachine();

  // Scale states.
  float scale = MapViewInitFloat(states, vitrel::kFloatStateTextScale);
  float zoom = MapViewInitFloat(states, vitrel::kFloatStateZoom);
  bool externalScale = MapViewInitBool(states, vitrel::kBoolStateExternalTextScale);
  VELD_LOGI(kMapViewInitTagInit, "[this=%p][engineid=%d]scaleBase=%f scale=%f zoom=%f scaleExt=%d", this, m_engineId,
            static_cast<double>(m_textScaleBase), static_cast<double>(scale), static_cast<double>(zoom),
            externalScale ? 1 : 0);
  if (states != nullptr) {
    // An externally supplied text scale is kept as it is; otherwise the scale is base times zoom,
    // so base 1.5 and zoom 1.2 give 1.8. The zoom state must already hold a value, because a zoom
    // of 0 makes the text scale 0. The base is stored separately below, without the zoom.
    states->SetFloat(vitrel::kFloatStateTextScale, externalScale ? scale : m_textScaleBase * zoom);
    states->SetFloat(vitrel::kFloatStateTextScaleBase, m_textScaleBase);
  }

  // The init viewport with the device's second density.
  applyMapScale(true, false, m_viewport[2], m_viewport[3]);

  // A custom style path set before initialisation applies now.
  CMapMessageManager* manager = static_cast<CMapMessageManager*>(m_facets.peek(kFacetMessageManager));
  if (manager != nullptr) manager->applyCustomStylePath(this);

  // The map mode state the view starts with.
  CZvInnerMapEnv* env = m_mapper->GetInnerMapEnv();
  MapModeState modeState = env->getCurrentModeState();
  // May overwrite this local copy with a mode request that arrived before initialisation. Both the
  // message below and the first style load then use the merged state.
  initMapModeTimeState(modeState);
  // Mode 0 or 3 with time 0 and state 0 needs no message. Everything else is announced: mode 0
  // with time 1 is sent, and so is mode 5 with time and state 0. The message is forced whatever
  // the pending request asked for.
  if ((modeState.mapMode != 3 && modeState.mapMode != 0) || modeState.mapTime != 0 || modeState.mapState != 0) {
    SetMapModeState message;
    message.state = modeState;
    message.force = 1;
    sendBusinessMessage(kMapViewInitBusinessSetMapModeState, &message);
  }

  // Start the framework.
  createFramework(resPath);

  // The host proxy learns the init parameters.
  {
    // The proxy pointer is loaded and called under the same lock, so code that takes this mutex to
    // change the proxy cannot do so in the middle of the call. onInitParam therefore runs with
    // m_hostProxyMutex held.
    qtk::AutoLock lock(m_hostProxyMutex);
    if (IMapViewProxy* proxy = m_hostProxy.load(std::memory_order_acquire)) proxy->onInitParam(m_initParam);
  }

  // The first style load.
  if (m_style != nullptr) {
    m_style->prepareStyle();
    m_style->prepareResources();
    m_style->setStyleData(modeState, true, nullptr);
    m_style->finishStyle(true);
    // This only switches the state on. When the starting mode is not an STI mode, the state keeps
    // whatever value it had.
    if (m_style->isStiMapMode(modeState) && states != nullptr) states->SetBool(vitrel::kBoolStateStiMode, true);
  }

  // User parameters and the overlay scene.
  m_mapper->GetUserParameter()->FinishSetup();
  if (auto* overlays = static_cast<CMapOverlaysOperatorImpl*>(m_facets.peek(kFacetOverlays))) overlays->initOverlayScene();

  // Texture and resource caches, linked into the environment.
  zrc::MapCacheCallbacks callbacks;
  // The callbacks capture the raw view pointer, so the caches that receive them must not call them
  // once the view is gone.
  callbacks.requireRender = [this](int32_t reason) { RequireMapRender(reason); };
  callbacks.queryView = [this]() { return isAlive(); };
  callbacks.forwardToParameters = [](int32_t) {};
  m_resourceCache.reset();  // it refers to the texture cache replaced below
  m_textureCache = std::make_unique<zrc::MapTextureCache>();
  m_textureCache->init(m_baseView, nullptr, callbacks);
  // The environment gets a raw pointer while the view keeps ownership, here and for the resource
  // cache below. The texture cache has to come first because the resource cache's init takes a
  // pointer to it.
  env->setTextureCache(m_textureCache.get());
  m_resourceCache = std::make_unique<zrc::MapResourceCache>();
  m_resourceCache->init(m_baseView, nullptr, m_textureCache.get(), callbacks, getInnerEnvValue(), 0, 0);
  env->setResourceCache(m_resourceCache.get());

  createSmartMapService();

  // Card resources: the main view follows kBoolStateStartFinished, others run at once.
  if (isMainView()) {
    // Without a state machine there is nothing to observe, so the main view's card resource step
    // is not scheduled here. Secondary views do not depend on the states for this.
    if (states != nullptr) {
      states->AddObserver(vitrel::kStateTableBool, vitrel::kBoolStateStartFinished,
                          vitrel::StateObserver::Bind(this, &CMapView::onCardResourcesChanged), this);
    }
  } else {
    runCardResourceStep(true);
  }

  // Initialised; the style elements take the view.
  m_stateReady.store(true, std::memory_order_release);
  if (auto* styleElements = static_cast<MapStyleElementsOperatorImpl*>(m_facets.peek(kFacetStyleElements))) {
    styleElements->setView(this);
  }
}

// Merges a mode request held by the message manager into the given state. With no manager or no
// request the state stays as the caller passed it, and no listener is called.
void CMapView::initMapModeTimeState(MapModeState& state) {
  CMapMessageManager* manager = static_cast<CMapMessageManager*>(m_facets.peek(kFacetMessageManager));
  if (manager == nullptr) return;
  SetMapModeState pending;
  IMapBusinessDataObserver* listener = nullptr;
  if (!manager->takeMapModeState(&pending, &listener)) return;
  VELD_LOGI(kMapViewInitTagMsg,
            "[this=%p][engineid=%d]MAP_MAPCONTROLLER_BUSINESSDATA_SETMAPMODESTATE, mode=%d, state=%d, time=%d, "
            "force=%d",
            this, m_engineId, pending.state.mapMode, pending.state.mapState, pending.state.mapTime, pending.force);
  state.mapMode = pending.state.mapMode;
  state.mapTime = pending.state.mapTime;
  state.mapState = pending.state.mapState;
  // The request's force value is carried in bResignActive, since the state record is what goes on
  // to the style load.
  state.bResignActive = pending.force;
  if (listener != nullptr) {
    VELD_LOGI(kMapViewInitTagMsg,
              "[this=%p][engineid=%d]on MAP_MAPCONTROLLER_BUSINESSDATA_SETMAPMODESTATE BusinessDataObserver begin",
              this, m_engineId);
    // The listener is called synchronously, after the state is filled in but before
    // InitMapStateAndRes sends the mode message and creates the framework. It must not expect a
    // running framework.
    listener->onBusinessData(kMapViewInitBusinessSetMapModeState, 0, 0);
    VELD_LOGI(kMapViewInitTagMsg,
              "[this=%p][engineid=%d]on MAP_MAPCONTROLLER_BUSINESSDATA_SETMAPMODESTATE BusinessDataObserver end",
              this, m_engineId);
  }
}

// The argument chooses between the restored and the current mode state. The returned bResignActive
// is 1 in either case, while the log line prints the argument. Without an environment the result
// is a default state with that field set.
MapModeState CMapView::getMapModeTimeState(bool resignActive) {
  MapModeState state;
  if (CZvInnerMapEnv* env = getInnerMapEnv()) state = resignActive ? env->getRestoredModeState() : env->getCurrentModeState();
  state.bResignActive = 1;
  VELD_LOGI(kMapViewInitTagMsg, "maoMode %d, mapTime %d ,mapState %d bResignActive %d", state.mapMode, state.mapTime,
            state.mapState, resignActive ? 1 : 0);
  return state;
}

// The language name goes to the user parameters and the numeric type to the state table. The two
// writes are independent, so a view that lacks one of the targets still gets the other.
void CMapView::InitLanguage(const std::string& language, int32_t langType) {
  if (m_mapper) m_mapper->GetUserParameter()->SetLanguage(language);
  if (vitrel::StateMachine* states = getStateMachine()) states->SetInt(vitrel::kIntStateLanguage, langType);
  if (getViewLogFlag()) {
    VELD_LOGI(kMapViewInitTagInit, "[this=%p][engineid=%d]InitLanguage curLang=%s", this, m_engineId,
              language.c_str());
  }
}

// ---------------------------------------------------------------------------
// Smart map

bool CMapView::isNeedSmartMap() {
  // Reads needSmartMap from the JSON in the init parameters. Empty text, text that does not parse,
  // a root that is not an object and a missing member all count as false.
  if (m_initParam.extendConfig.empty()) return false;
  VELD_LOGI(kMapViewInitTagConfig, "m_initParam extendConfig:%s", m_initParam.extendConfig.c_str());
  qtk::dyobj::Dyobj document(new qtk::dyobj::details::DyobjAllocator());
  if (!document.ParseJson(m_initParam.extendConfig.c_str())) return false;
  // The kind is tested first so that HasMember is not called on an array or a plain value.
  if (document.Kind() != qtk::dyobj::kDyobjObject || !document.HasMember("needSmartMap")) return false;
  // Only a JSON boolean counts.
  qtk::dyobj::Dyobj member = document.GetMember("needSmartMap");
  bool need = false;
  // {"needSmartMap": true} gives true, while 1 or "true" gives false because neither is of the
  // bool kind.
  if (member.Kind() != qtk::dyobj::kDyobjBool || !member.Get(need)) return false;
  return need;
}

void CMapView::createSmartMapService() {
  // Does nothing if the service already exists, so a repeated call is harmless, or if the smart
  // map state is off or missing.
  if (m_smartMap || !MapViewInitBool(getStateMachine(), vitrel::kBoolStateSmartMap)) return;
  bool need = isNeedSmartMap();
  // The main view gets the service even when its config does not ask for it, and the answer is
  // passed on through setNeedSmartMap. Any other view gets one only when its config says true.
  if (!isMainView() && !need) return;
  m_smartMap.reset(new SmartMapService());
  m_smartMap->setNeedSmartMap(need);
  m_smartMap->setEngineId(m_engineId);
  m_smartMap->start();
  if (CZvInnerMapEnv* env = getInnerMapEnv()) {
    // Set after start(), so the service must cope with having no touch buffer until this call, or
    // beyond it when there is no environment. The buffer's memory comes from the environment.
    m_smartMap->setTouchBuffer(env->getTouchData(), env->getTouchSize(), env->getTouchCapacity());
  }
}

// ---------------------------------------------------------------------------
// Business messages

void CMapView::sendBusinessMessage(int32_t type, const void* record) {
  // Without the business data facet the message is dropped and the caller is not told. The record
  // is untyped, so its type must match the message: 27 takes a SetMapModeState and 65 an int32_t.
  // Callers here pass the address of a local, so a receiver that needs the data later must copy
  // it.
  auto* facet = static_cast<CMapBusinessDataOperatorImpl*>(m_facets.peek(kFacetBusinessData));
  if (facet != nullptr) facet->sendBusinessMessage(type, record);
}

}  // namespace veld
