/*
 * Takes a map view from bare construction to a started framework in two passes that communicate
 * through the view's state machine. initMapState registers observers, loads the user configuration
 * and publishes thread ids and statistics limits. InitMapStateAndRes then reads the scale states,
 * settles the starting map mode, starts the framework, loads the first style and marks the view's
 * resources ready, which keeps a second call from repeating the work. Two values outlive a single
 * view and are shared by the process: the text-texture size and the fluency limits. Requests to
 * the business layer leave through sendBusinessMessage, which drops them when the facet is absent.
 */
#include "map_modules/framework/view/map_view_setup.h"

#include <stdio.h>

#include <atomic>
#include <memory>
#include <string>

#include "map_modules/base_api/device_perf_config.h"
#include "map_modules/base_api/state_machine_controller.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_style_elements_operator_impl.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "map_modules/business/map_business_object.h"
#include "map_modules/business/messages/map_message.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/framework/view/frame/fluency_statistics.h"
#include "map_modules/framework/view/frame/map_view_frame_step.h"
#include "map_modules/framework/view/map_scene_animation_manager.h"
#include "map_modules/framework/view/map_view_device_side.h"
#include "map_modules/framework/view/map_view_facet_set.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "map_modules/framework/view/map_view_posting.h"
#include "map_modules/framework/view/map_view_resources.h"
#include "map_modules/framework/view/smart/map_view_smart_controller.h"
#include "map_modules/framework/view/style/map_style.h"
#include "map_modules/framework/view/style/map_view_styling.h"
#include "map_modules/framework/view_framework/business/zv_style_element_labels.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "qtk/dyobj.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "style/service/orvo_srv_style_base.h"

namespace veld {

namespace {

constexpr char kMapViewInitTagInit[] = "lifecycle.inittime";
constexpr char kMapViewInitTagLabel[] = "label";
constexpr char kMapViewInitTagMsg[] = "msg";
constexpr char kMapViewInitTagConfig[] = "config";
constexpr char kMapViewInitTagFluency[] = "fluency_statistics";

// Business messages sent at initialisation.
constexpr int32_t kMapViewInitBusinessSetMapModeState = 27;
// Sent with the address of an int32_t holding the argument below, not with the value itself.
constexpr int32_t kMapViewInitBusinessCardResources = 65;
constexpr int32_t kMapViewInitCardResourcesArgument = 17;

// Shared by all views: the first view's text-texture size wins.
std::atomic<int32_t> g_mapViewTextTextureSize{-1};

// Process-wide limits, written by initMapState for the main view only; other views leave them
// alone.
MapFluencyStatisticsTimes g_mapViewFluencyTimes;

// A missing state machine or an id outside the bool table reads as false, so callers can branch on
// the result without checking first.
bool MapViewInitBool(vitrel::StateMachine* states, int32_t id) {
  return states != nullptr && states->IsValidId(vitrel::kStateTableBool, id) && states->GetBool(id);
}

// Float counterpart of the reader above: a missing machine or invalid id gives 0, which a caller
// can't tell from a stored 0.
float MapViewInitFloat(vitrel::StateMachine* states, int32_t id) {
  if (states == nullptr || !states->IsValidId(vitrel::kStateTableFloat, id)) return 0.0f;
  return states->GetFloat(id);
}

}  // namespace

// Returns a reference to the shared record, so a caller that keeps it sees whatever a later
// initMapState of a main view writes there.
const MapFluencyStatisticsTimes& GetMapFluencyStatisticsTimes() { return g_mapViewFluencyTimes; }

// Only references are kept, so the view, the facet set and the posting object must outlive this
// one.
MapViewSetup::MapViewSetup(IMapViewOwner& view, MapViewFacetSet& facets, MapViewPosting& posting)
    : m_view(view), m_facets(facets), m_posting(posting) {}

// The acquire load pairs with the exchange in initMapState. The result is -1 until a view has
// found a configured size.
int32_t MapViewSetup::GetTextTextureSize() { return g_mapViewTextTextureSize.load(std::memory_order_acquire); }

// ---------------------------------------------------------------------------
// Map profile

void MapViewSetup::setupMapProfile(const DevicePerfConfig& config) {
  // The inner environment receives the profile name, so without one there is nothing to set and
  // the profile flag state keeps its value.
  CZvInnerMapEnv* env = m_view.getInnerMapEnv();
  if (env == nullptr) return;
  vitrel::StateMachine* states = m_view.getStateMachine();
  const bool fromConfig = MapViewInitBool(states, vitrel::kBoolStateProfileConfig);
  // When the profile-config state is off, the environment's default name is used and the
  // performance configuration is ignored altogether, level included.
  const std::string& name = fromConfig ? config.name : env->getDefaultProfileName();
  int32_t number = 1;
  // Levels count from 0 and profile numbers from 1, with 3 as the highest for these levels: level
  // 0 gives 1, level 1 gives 2, and levels 2 and 3 both give 3. Name "abc" at level 1 becomes
  // "mapprofile_abc2".
  if (fromConfig) number = config.level == 3 ? config.level : config.level + 1;
  char profile[128];
  // snprintf bounds the write to the buffer, so a very long configured name is cut to fit 127
  // characters plus the terminator.
  snprintf(profile, sizeof profile, "mapprofile_%s%d", name.c_str(), number);
  env->setMapProfileName(profile);
  if (states != nullptr) states->SetBool(vitrel::kBoolStateProfileFlag, false);
}

// ---------------------------------------------------------------------------
// Configuration pass

void MapViewSetup::onMapRunningChanged(bool* /*value*/) {}

// Runs when the show-mask state changes and hands the new value to the render controller. A null
// value pointer or a view without a framework leaves the mask as it is.
void MapViewSetup::onShowMaskChanged(bool* value) {
  CZvOrvoFramework* framework = m_view.getFramework();
  if (framework != nullptr && value != nullptr)
    framework->GetViewControlers()->GetRenderControler()->SetShowMask(*value);
}

// Observer form of runCardResourceStep for the main view, which waits for the start-finished
// state; other views call the step directly during initialisation.
void MapViewSetup::onCardResourcesChanged(bool* value) {
  if (value != nullptr) runCardResourceStep(*value);
}

// Repeats the table, id, bound method and owner of the AddObserver calls in initMapState and
// InitMapStateAndRes. The handlers are bound to this object, so they have to be removed while it
// still exists. A new observer added in either method needs its counterpart here.
void MapViewSetup::removeStateObservers() {
  vitrel::StateMachine* states = m_view.getStateMachine();
  if (states == nullptr) return;
  states->RemoveObserver(vitrel::kStateTableBool, vitrel::kBoolStateMapRunning,
                         vitrel::StateObserver::Bind(this, &MapViewSetup::onMapRunningChanged), &m_view);
  states->RemoveObserver(vitrel::kStateTableBool, vitrel::kBoolStateShowMask,
                         vitrel::StateObserver::Bind(this, &MapViewSetup::onShowMaskChanged), &m_view);
  states->RemoveObserver(vitrel::kStateTableBool, vitrel::kBoolStateStartFinished,
                         vitrel::StateObserver::Bind(this, &MapViewSetup::onCardResourcesChanged), &m_view);
}

// Acts only on true. A start-finished state that changes to false passes through here without
// sending anything.
void MapViewSetup::runCardResourceStep(bool on) {
  if (!on) return;
  int32_t argument = kMapViewInitCardResourcesArgument;
  sendBusinessMessage(kMapViewInitBusinessCardResources, &argument);
}

// Observers are registered first so that states changed by the configuration steps below already
// reach them. Without a framework nothing happens at all; without a state machine the
// configuration is still loaded, but no observer or thread id is set.
void MapViewSetup::initMapState() {
  CZvOrvoFramework* framework = m_view.getFramework();
  if (framework == nullptr) return;
  vitrel::StateMachine* states = m_view.getStateMachine();
  // State observers of the view.
  if (states != nullptr) {
    states->AddObserver(vitrel::kStateTableBool, vitrel::kBoolStateMapRunning,
                        vitrel::StateObserver::Bind(this, &MapViewSetup::onMapRunningChanged), &m_view);
    states->AddObserver(vitrel::kStateTableBool, vitrel::kBoolStateShowMask,
                        vitrel::StateObserver::Bind(this, &MapViewSetup::onShowMaskChanged), &m_view);
    // The state machine controller's observers: the show-option word (the
    // configuration's content mask, written below) becomes the per-layer
    // show states, and state changes reach scenes, frames and labels.
    if (CStateMachineController* controller = framework->GetViewControlers()->GetStateMachineController()) {
      controller->RegisterObservers();
    } else {
      // With no controller object to bind to, the static overload registers on the state machine
      // directly.
      CStateMachineController::RegisterObservers(states);
    }
  }
  CZvMapUserParameter* parameters = framework->GetUserParameter();
  // Has to come before the settings and fluency records are used further down, since both are read
  // from these same parameters.
  parameters->UpdateConfig();
  // The text-texture size is shared by every view of the process.
  int32_t textTextureSize = 0;
  if (framework->GetHostSettings()->GetConfigInt(kMapConfigTypeLabel, kMapConfigKeyTextTextureSize, &textTextureSize)) {
    // Only the view that finds -1 stores its size. On failure the exchange puts the stored value
    // into expected, which the second test compares. If the first view stored 512, a second view
    // with 512 passes silently, while one with 1024 logs "1024 != 512" and the shared size stays
    // 512.
    int32_t expected = -1;
    if (!g_mapViewTextTextureSize.compare_exchange_strong(expected, textTextureSize, std::memory_order_acq_rel) &&
        expected != textTextureSize) {
      VELD_LOGW(kMapViewInitTagLabel,
                "[this=%p][engineid=%d]different config in other mapprofile, TEXTTEXTURE_SIZE=%d != %d",
                static_cast<void*>(&m_view), m_view.getEngineId(), textTextureSize, expected);
    }
  }
  // The view-states facet works on the base view's states.
  if (auto* viewStates = m_facets.peekAs<CMapViewStatesOperatorImpl>(kFacetViewStates)) {
    // The facet is optional. It receives the pointer as it is, null included.
    viewStates->setStateMachine(states);
  }
  // Thread ids as value states; settings; main view; labels.
  if (states != nullptr) {
    vitrel::Value glThread;
    // Both thread ids are stored as 64-bit integers, so readers of these value states must fetch
    // them with that type.
    glThread.SetInt64(static_cast<int64_t>(m_posting.glThreadId()));
    states->SetValue(vitrel::kValueStateGLThread, glThread);
    vitrel::Value logicThread;
    logicThread.SetInt64(static_cast<int64_t>(m_posting.logicThreadId()));
    states->SetValue(vitrel::kValueStateLogicThread, logicThread);
  }
  parameters->GetSetupRecord().ApplySettings();
  // The main-view flag is set before the label configuration is applied, and this order is kept
  // for every view.
  framework->GetHostSettings()->SetMainView(m_view.deviceSide().isMainView());
  framework->GetHostSettings()->ApplyLabelConfig();
  // Fluency statistics of the main view.
  if (m_view.deviceSide().isMainView()) {
    // The limits below are process-wide, so only the main view may fill them; a secondary view
    // would otherwise overwrite them with its own configuration.
    const FluencyStatisticsConfig& config = parameters->GetCloudRecords().getFluencyConfig();
    FluencyStatistics* statistics = m_view.parts().frameStep.getFluency().getFluencyStatistics();
    statistics->setGestureAnimationEnabled(config.enableGestureAnimation);
    statistics->setNavigationEnabled(config.enableNavigation);
    statistics->setShowMapEnabled(config.enableScreenShowMap, config.enableTileShowMap);
    // Asked after the switches above have been set. The animation observer is attached only when
    // animation statistics are on, so a view that doesn't measure them gets no callbacks.
    if (statistics->isAnimationEnabled()) {
      vitrel::SmartPtr<CMapSceneAnimationManager> animations =
          vitrel::ServiceTable(m_view.GetMapEnv()).Find(kSceneAnimationManagerService);
      m_view.parts().frameStep.getFluency().attachAnimationObserver(animations.Get());
    }
    // The configured times are in seconds. Most become microseconds, so 0.5 is stored as 500000,
    // but the show-map time becomes milliseconds, so 0.5 is stored as 500. The casts drop any
    // remaining fraction.
    const double kMicros = 1000000.0;
    MapFluencyStatisticsTimes& times = g_mapViewFluencyTimes;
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
              static_cast<void*>(&m_view), m_view.getEngineId(), config.enableGestureAnimation ? 1 : 0,
              config.enableNavigation ? 1 : 0, config.enableScreenShowMap ? 1 : 0, config.enableTileShowMap ? 1 : 0,
              static_cast<double>(config.gestureMinStatisticeTime),
              static_cast<double>(config.gestureMaxStatisticeTime),
              static_cast<double>(config.animationMinStatisticeTime), static_cast<double>(config.naviLoseTime),
              static_cast<double>(config.naviDelayTime), static_cast<double>(config.naviMinStatisticeTime),
              static_cast<double>(config.naviMaxStatisticeTime), static_cast<double>(config.showMapStatisticeTime));
  }
}

// ---------------------------------------------------------------------------
// Scale application

void MapViewSetup::applyMapScale(bool apply, bool recompute, int32_t width, int32_t height) {
  // With recompute off, width and height are not used and the scales come from the view's metrics
  // and the states. With apply off, the values are still worked out but never reach the framework.
  CZvOrvoFramework* framework = m_view.getFramework();
  if (framework == nullptr) return;
  const MapViewMetrics& metrics = m_view.parts().metrics;
  float mapScale = metrics.mapScale;
  // The text scale the framework keeps: the density's times the host's,
  // or the host's own while it sets the text scale itself.
  vitrel::StateMachine* states = m_view.getStateMachine();
  // With a text-scale base of 1.5 and a user scale of 1.2 this gives 1.8. When the host controls
  // the scale, its value is taken alone, without the base. A recompute below replaces either
  // result.
  float textScale = MapViewInitBool(states, vitrel::kBoolStateExternalTextScale)
                        ? MapViewInitFloat(states, vitrel::kFloatStateTextScale)
                        : metrics.textScaleBase * MapViewInitFloat(states, vitrel::kFloatStateUserTextScale);
  // The density stays as the view's profile set it (0: unchanged); the
  // view's labels and overlays are laid out for that density.
  float third = 0.0f;
  if (recompute) {
    int32_t side = width > height ? width : height;
    // The longer side decides, so rotating the screen gives the same scale: 1080 by 2000 and 2000
    // by 1080 both pass 61.25 / 2000 = 0.030625. The check on side avoids a division by zero
    // before the view has a size; the stored map scale then stays.
    if (side > 0) mapScale = framework->GetMapOperations()->adaptMapScreenToLon(61.25 / static_cast<double>(side), 4);
    textScale = m_view.calculateMapTextScale(width, height);
    // Replaces the 0 that means an unchanged density, so only a recompute passes a new one.
    third = 2.0f;
  }
  if (apply) framework->GetMapOperations()->SetMapScaleAndTextScale(mapScale, 0, textScale, third);
}

// ---------------------------------------------------------------------------
// One-time initialisation (GL thread, device init task)

void MapViewSetup::createFramework(const std::string& builtinDocument) {
  // Uses the framework without a check: the caller must have made sure there is one, as
  // InitMapStateAndRes does.
  CZvOrvoFramework* framework = m_view.getFramework();
  // The logic thread id is handed over before Create, so the framework already has it while
  // starting.
  framework->GetHostSettings()->SetHostValue(m_posting.logicThreadId());
  framework->Create();
  // The user parameters' business events run as the view's logic tasks;
  // their log switch is the view's.
  CZvMapUserParameter* parameters = framework->GetUserParameter();
  // The observer and the log switch are linked before LoadMapConfig, so business events raised
  // while the document loads already have a receiver.
  parameters->GetServiceLinks().SetBusinessObserver(m_posting.businessObserver());
  parameters->GetServiceLinks().SetViewLogOn(m_view.getViewLogFlag());
  framework->LoadMapConfig(builtinDocument);
}

void MapViewSetup::InitMapStateAndRes(std::string& builtinDocument) {
  // Once per view, and only with a framework.
  CZvOrvoFramework* framework = m_view.getFramework();
  MapViewResources& resources = m_view.parts().resources;
  // The ready flag is set only near the end of this method, so code called from here still sees
  // the view as not ready.
  if (framework == nullptr || resources.isReady()) return;
  const int32_t engineId = m_view.getEngineId();
  const MapViewMetrics& metrics = m_view.parts().metrics;
  if (m_view.getViewLogFlag()) {
    VELD_LOGI(kMapViewInitTagInit, "[this=%p][engineid=%d][engineid=%d]begin", static_cast<void*>(&m_view), engineId,
              engineId);
  }
  vitrel::StateMachine* states = m_view.getStateMachine();

  // Scale states.
  float scale = MapViewInitFloat(states, vitrel::kFloatStateTextScale);
  float zoom = MapViewInitFloat(states, vitrel::kFloatStateUserTextScale);
  bool externalScale = MapViewInitBool(states, vitrel::kBoolStateExternalTextScale);
  VELD_LOGI(kMapViewInitTagInit, "[this=%p][engineid=%d]scaleBase=%f scale=%f zoom=%f scaleExt=%d",
            static_cast<void*>(&m_view), engineId, static_cast<double>(metrics.textScaleBase),
            static_cast<double>(scale), static_cast<double>(zoom), externalScale ? 1 : 0);
  if (states != nullptr) {
    // Written before applyMapScale, which reads the same states. A host-set scale is written back
    // unchanged; otherwise the state takes base times user scale, the same product applyMapScale
    // works out, so the state and the framework agree.
    states->SetFloat(vitrel::kFloatStateTextScale, externalScale ? scale : metrics.textScaleBase * zoom);
    states->SetFloat(vitrel::kFloatStateTextScaleBase, metrics.textScaleBase);
  }

  // The init viewport with the device's second density.
  applyMapScale(true, false, metrics.viewport[2], metrics.viewport[3]);

  // A custom style path set before initialisation applies now.
  CMapMessageManager* manager = m_facets.messageManager();
  // Comes before the mode state and the first style load, so that load already finds the custom
  // path.
  if (manager != nullptr) manager->applyCustomStylePath(&m_view);

  // The map mode state the view starts with.
  CZvInnerMapEnv* env = framework->GetInnerMapEnv();
  // Starts from the environment's state; initMapModeTimeState then overwrites it if a host request
  // was waiting. The result is used both for the message below and for the first style load, so
  // the two can't differ.
  MapModeState modeState = env->getCurrentModeState();
  initMapModeTimeState(modeState);
  // Modes 0 and 3 with time 0 and state 0 need no message. Mode 3 with time 1, or mode 5 with both
  // at 0, is sent as a forced change.
  if ((modeState.mapMode != 3 && modeState.mapMode != 0) || modeState.mapTime != 0 || modeState.mapState != 0) {
    SetMapModeState message;
    message.state = modeState;
    message.force = 1;
    sendBusinessMessage(kMapViewInitBusinessSetMapModeState, &message);
  }

  // Start the framework.
  createFramework(builtinDocument);

  // The host proxy learns the init parameters.
  m_posting.notifyInitParam(m_view.getInitParam());

  // The first style load.
  if (CMapStyle* style = m_view.parts().styling.getMapStyle()) {
    // What the last run of this engine saved when the app went away.
    MapStyleSavedState saved;
    // Restored before the style is prepared, so that preparation can already use it. When nothing
    // could be loaded, the styling keeps the state it has.
    if (LoadViewStyleState(style, &saved)) m_view.parts().styling.setSavedStyleState(saved);
    style->prepareStyle();
    style->prepareResources();
    // The calls run in a fixed sequence: prepare the style and its resources, set the data for the
    // starting mode, then finish.
    style->setStyleData(modeState, true, nullptr);
    style->finishStyle(true);
    // The state is only ever raised here; a mode that isn't of this kind leaves it untouched.
    if (style->isStiMapMode(modeState) && states != nullptr) states->SetBool(vitrel::kBoolStateStiMode, true);
  }

  // User parameters and the overlay scene.
  framework->GetUserParameter()->GetSetupRecord().FinishSetup();
  if (auto* overlays = m_facets.peekAs<CMapOverlaysOperatorImpl>(kFacetOverlays)) overlays->initOverlayScene();

  // Texture and resource caches, linked into the environment.
  resources.createCaches(env);

  // Needs the resources object and the environment used just above, and itself decides whether
  // this view gets a controller.
  createSmartMapController();

  // Card resources: the main view follows kBoolStateStartFinished, others run at once.
  if (m_view.deviceSide().isMainView()) {
    if (states != nullptr) {
      // Added only now, so the message goes out when the state next reports true. Without a state
      // machine the main view has no trigger for it.
      states->AddObserver(vitrel::kStateTableBool, vitrel::kBoolStateStartFinished,
                          vitrel::StateObserver::Bind(this, &MapViewSetup::onCardResourcesChanged), &m_view);
    }
  } else {
    runCardResourceStep(true);
  }

  // Initialised; the style elements take the view.
  resources.setReady(true);
  if (auto* styleElements = m_facets.peekAs<MapStyleElementsOperatorImpl>(kFacetStyleElements)) {
    // The style elements' points are looked up in the style the view
    // shows: the static style of its current map mode state.
    IMapViewOwner* view = &m_view;
    // The lambda asks for the style service and mode state at each call, so a lookup after a mode
    // change gets the new style's name rather than the one valid now. It captures the view's plain
    // pointer and must not be called once the view is gone. Without a style service it returns an
    // empty name.
    styleElements->setViewServices(MakeStyleElementsViewServices(framework, [view]() {
      COrvoSrvStyleBase* styles = view->getStyleService();
      return styles != nullptr ? styles->GetStaticStyleName(view->getMapModeTimeState(false)) : std::string();
    }));
    styleElements->setView(&m_view);
  }
}

// Replaces the caller's state with the request that was waiting in the message manager. If there
// is no manager or no request, the caller's state stays as it was.
void MapViewSetup::initMapModeTimeState(MapModeState& state) {
  CMapMessageManager* manager = m_facets.messageManager();
  if (manager == nullptr) return;
  SetMapModeState pending;
  IMapBusinessDataObserver* listener = nullptr;
  if (!manager->takeMapModeState(&pending, &listener)) return;
  VELD_LOGI(kMapViewInitTagMsg,
            "[this=%p][engineid=%d]MAP_MAPCONTROLLER_BUSINESSDATA_SETMAPMODESTATE, mode=%d, state=%d, time=%d, "
            "force=%d",
            static_cast<void*>(&m_view), m_view.getEngineId(), pending.state.mapMode, pending.state.mapState,
            pending.state.mapTime, pending.force);
  state.mapMode = pending.state.mapMode;
  state.mapTime = pending.state.mapTime;
  state.mapState = pending.state.mapState;
  // The request's force value travels in this field, so the state passed on to the style load
  // carries it too.
  state.bResignActive = pending.force;
  if (listener != nullptr) {
    VELD_LOGI(kMapViewInitTagMsg,
              "[this=%p][engineid=%d]on MAP_MAPCONTROLLER_BUSINESSDATA_SETMAPMODESTATE BusinessDataObserver begin",
              static_cast<void*>(&m_view), m_view.getEngineId());
    // The sender is notified with the message type and two zeros once the request has been copied
    // into the caller's state, which is before the framework is started.
    listener->onBusinessData(kMapViewInitBusinessSetMapModeState, 0, 0);
    VELD_LOGI(kMapViewInitTagMsg,
              "[this=%p][engineid=%d]on MAP_MAPCONTROLLER_BUSINESSDATA_SETMAPMODESTATE BusinessDataObserver end",
              static_cast<void*>(&m_view), m_view.getEngineId());
  }
}

// The argument only selects the source, restored or current state. The returned bResignActive is 1
// in both cases, while the log prints the argument. Without an environment the other fields keep
// their default-constructed values.
MapModeState MapViewSetup::getMapModeTimeState(bool resignActive) {
  MapModeState state;
  if (CZvInnerMapEnv* env = m_view.getInnerMapEnv())
    state = resignActive ? env->getRestoredModeState() : env->getCurrentModeState();
  state.bResignActive = 1;
  VELD_LOGI(kMapViewInitTagMsg, "maoMode %d, mapTime %d ,mapState %d bResignActive %d", state.mapMode, state.mapTime,
            state.mapState, resignActive ? 1 : 0);
  return state;
}

// The language goes to two places that don't depend on each other: the text to the user parameters
// and the numeric type to a state. Either one is skipped if its target is absent.
void MapViewSetup::InitLanguage(const std::string& language, int32_t langType) {
  if (CZvOrvoFramework* framework = m_view.getFramework())
    framework->GetUserParameter()->GetSetupRecord().SetLanguage(language);
  if (vitrel::StateMachine* states = m_view.getStateMachine()) states->SetInt(vitrel::kIntStateLanguage, langType);
  if (m_view.getViewLogFlag()) {
    VELD_LOGI(kMapViewInitTagInit, "[this=%p][engineid=%d]InitLanguage curLang=%s", static_cast<void*>(&m_view),
              m_view.getEngineId(), language.c_str());
  }
}

// ---------------------------------------------------------------------------
// Smart map

bool MapViewSetup::isNeedSmartMap() {
  const std::string& extendConfig = m_view.getInitParam().extendConfig;
  if (extendConfig.empty()) return false;
  // Logs the length only, which keeps the host's configuration text out of the log.
  VELD_LOGI(kMapViewInitTagConfig, "m_initParam extendConfig length:%zu", extendConfig.size());
  qtk::dyobj::Dyobj document(new qtk::dyobj::details::DyobjAllocator());
  // Text that doesn't parse, a root that isn't an object and an absent member all count as no
  // request, so a bad configuration can't switch the service on.
  if (!document.ParseJson(extendConfig.c_str())) return false;
  if (document.Kind() != qtk::dyobj::kDyobjObject || !document.HasMember("needSmartMap")) return false;
  // Only a JSON boolean counts.
  qtk::dyobj::Dyobj member = document.GetMember("needSmartMap");
  // {"needSmartMap":true} gives true; the number 1 or the string "true" gives false because the
  // kind doesn't match.
  bool need = false;
  if (member.Kind() != qtk::dyobj::kDyobjBool || !member.Get(need)) return false;
  return need;
}

void MapViewSetup::createSmartMapController() {
  MapViewResources& resources = m_view.parts().resources;
  // Keeps a single controller per view, so calling this again changes nothing.
  if (resources.getSmartMap() != nullptr) return;
  if (!MapViewInitBool(m_view.getStateMachine(), vitrel::kBoolStateSmartMap)) return;
  bool need = isNeedSmartMap();
  // The main view gets a controller even without a request in its configuration and then starts it
  // with need false. Any other view must ask for one explicitly.
  if (!m_view.deviceSide().isMainView() && !need) return;
  auto smartMap = std::make_unique<MapViewSmartController>(&m_view);
  if (CZvInnerMapEnv* env = m_view.getInnerMapEnv()) {
    smartMap->setTouchBuffer(env->getTouchData(), env->getTouchSize(), env->getTouchCapacity());
  }
  // Kept first: the controller's start already reaches the view's parts.
  MapViewSmartController* created = smartMap.get();
  resources.adoptSmartMap(std::move(smartMap));
  created->setUp(need);
}

// ---------------------------------------------------------------------------
// Business messages

void MapViewSetup::sendBusinessMessage(int32_t type, const void* record) {
  // The record's real type depends on the message type, and nothing here checks that they match.
  // Callers pass the address of a local variable, so it is valid only for the duration of the
  // call.
  auto* facet = m_facets.peekAs<CMapBusinessDataOperatorImpl>(kFacetBusinessData);
  if (facet != nullptr) facet->sendBusinessMessage(type, record);
}

}  // namespace veld
