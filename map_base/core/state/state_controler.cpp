/*
 * Turns the user's switches, the configuration tables and the camera into the runtime entries of
 * the state machine and the settings of the render pipeline, once per Update call. Update gathers
 * the frame's inputs in a Frame and runs its steps in a fixed order. The steps talk to each other
 * mostly through the state machine: the camera step writes tilt and zoom, the content and building
 * steps build on them, and the model and late steps read those results. A separate path starts at
 * the state observers registered for the controller's lifetime, which pass changed entries on to
 * the host as notifications.
 */
#include "map_base/core/state/state_controler.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/keys/frame_context.h"
#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/load/load_task_constants.h"
#include "map_base/core/node/node_state_ids.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/core/state/runtime_state_ids.h"
#include "map_base/core/state/state_accessors.h"
#include "map_base/core/state/state_constants.h"
#include "map_base/core/state/state_log.h"
#include "map_base/core/state/state_math.h"
#include "map_base/core/style/environment_settings.h"
#include "render/base/state_machine.h"

namespace maco {

namespace {

using vitrel::StateMachine;
using namespace state_rules;  // NOLINT(build/namespaces)

// Matches the levels 0, 2, 7 and 8. UpdateDem and UpdateModels switch terrain and index models off
// for them; level 1, the levels 3 to 6 and those from 9 on pass.
bool IsReducedRenderLevel(uint32_t v) {
  return v == kRenderLevelNone || v == kRenderLevelLow || v == kRenderLevelSeven || v == kRenderLevelEight;
}

}  // namespace

// The values every step reads, taken once at the start of the frame.
struct StateControler::Frame {
  // The pointers are borrowed from the host for one Update call and must not be kept beyond it.
  StateMachine* s = nullptr;
  RuntimeStateTables* tables = nullptr;
  // May be null; steps that use it test it first and still write their state entries without it.
  RuntimePipeline* pipeline = nullptr;
  RuntimeCamera camera;
  float zoom = 0.0f;
  int32_t tzoom = 0;  // trunc(zoom)
  int32_t mode = 0;
  int32_t state = 0;
  int32_t time = 0;
  // Both keys are copied before the first step, so the table lookups of one frame use the same key
  // throughout.
  int32_t modeKey = 0;        // integer state 46
  int32_t modeStateTime = 0;  // integer state 45
  uint32_t level = 0;         // render level word

  // These read the machine live, not a copy: a step sees what an earlier step of the same frame
  // wrote. Moving a step can therefore change its result.
  bool B(int32_t id) const { return s->GetBool(id); }
  int32_t I(int32_t id) const { return s->GetInt(id); }
  float F(int32_t id) const { return s->GetFloat(id); }
  void SetB(int32_t id, bool v) const { s->SetBool(id, v); }
  void SetI(int32_t id, int32_t v) const { s->SetInt(id, v); }
  void SetF(int32_t id, float v) const { s->SetFloat(id, v); }
  bool Layer(int32_t layer) const { return tables->IsLayerEnabled(layer); }
  bool IsLego() const { return tables->buildingStyleName == kLegoBuildingStyle; }
};

// The host must outlive the controller: the destructor asks it for the state machine again to take
// the observers out. With a null host nothing is registered, so the handlers below can use m_host
// without a test.
StateControler::StateControler(StateControlerHost* host) : m_host(host) { ObserveStateChanges(true); }

// The observers are bound to this object, so they have to leave the machine before it goes.
StateControler::~StateControler() { ObserveStateChanges(false); }

// Adding and removing run through one list, so an observer entered here is also removed by the
// destructor. Without a host or a machine it does nothing.
void StateControler::ObserveStateChanges(bool add) {
  StateMachine* s = m_host != nullptr ? m_host->GetStates() : nullptr;
  if (s == nullptr) return;
  const auto apply = [s, add](vitrel::StateTable table, int32_t id, const vitrel::StateObserver& entry) {
    if (add) {
      s->AddObserver(table, id, entry);
    } else {
      s->RemoveObserver(table, id, entry);
    }
  };
  apply(vitrel::kStateTableInt, kIntStateCurrentZoom,
        vitrel::StateObserver::Bind(this, &StateControler::OnZoomLevelChanged));
  apply(vitrel::kStateTableBool, kBoolStateBloom, vitrel::StateObserver::Bind(this, &StateControler::OnContentChanged));
  apply(vitrel::kStateTableBool, vitrel::kBoolStateRefreshRequest,
        vitrel::StateObserver::Bind(this, &StateControler::OnRefreshChanged));
  apply(vitrel::kStateTableBool, kBoolCameraTilted, vitrel::StateObserver::Bind(this, &StateControler::OnTiltChanged));
  apply(vitrel::kStateTableBool, vitrel::kBoolStateBuildingPoiTransparent,
        vitrel::StateObserver::Bind(this, &StateControler::OnTransparentChanged));
}

// Passes the whole zoom level on as the argument of the notification; a null value is reported as
// 0.
void StateControler::OnZoomLevelChanged(int32_t* value) {
  m_host->NotifyChange(kChangeAllTargets, kChangeCodeZoomLevel, value != nullptr ? *value : 0);
}

// Both directions are reported, 1 for on and 0 for off or a null value.
void StateControler::OnContentChanged(bool* value) {
  m_host->NotifyChange(kChangeAllTargets, kChangeCodeContent, value != nullptr && *value ? 1 : 0);
}

// Reports the change of the request entry to the road target alone and asks for a redraw.
// UpdateLate repeats both in every frame in which the request is still on.
void StateControler::OnRefreshChanged(bool* value) {
  m_host->NotifyChange(kTargetRoad, kChangeCodeContent, value != nullptr && *value ? 1 : 0);
  m_host->RequestRedraw(1);
}

// The entry is written by UpdateCamera from the 5 degree limit, so the targets hear about crossing
// the limit and not about each new angle.
void StateControler::OnTiltChanged(bool* value) {
  const int32_t v = value != nullptr && *value ? 1 : 0;
  for (int32_t target : kTiltTargets) m_host->NotifyChange(target, kChangeCodeContent, v);
}

// The entry is written at the end of UpdateLate. Its targets are those of the tilt change without
// 1, 27 and 24.
void StateControler::OnTransparentChanged(bool* value) {
  const int32_t v = value != nullptr && *value ? 1 : 0;
  for (int32_t target : kTransparentTargets) m_host->NotifyChange(target, kChangeCodeContent, v);
}

// Runs one frame. Without a host or a state machine it returns before anything is written, so all
// entries keep their previous values.
void StateControler::Update() {
  if (m_host == nullptr || m_host->GetStates() == nullptr) return;
  Frame f;
  f.s = m_host->GetStates();
  f.tables = &m_host->GetTables();
  f.pipeline = m_host->GetPipeline();
  m_host->GetCamera(&f.camera);
  f.zoom = f.camera.zoom;
  // Converting a NaN or infinite float to an integer is undefined, so such a zoom counts as level
  // 0. Otherwise the fraction is cut: 17.8 gives 17.
  f.tzoom = isfinite(f.zoom) ? static_cast<int32_t>(f.zoom) : 0;
  f.mode = ReadIntState19(f.s);
  f.state = f.I(vitrel::kIntStateMapState);
  f.time = ReadIntState23(f.s);
  f.modeKey = f.I(vitrel::kIntStateMapModeState);
  f.modeStateTime = ReadIntState45(f.s);
  f.level = m_host->GetRenderLevel();

  // The order matters. The camera step comes first because the others read its tilt and zoom
  // entries. Content precedes buildings, which read the first-fade entry and entry 142; buildings
  // precede models, which read the building result and the fade hold. The late step overrides some
  // earlier results and so has to stay behind them.
  UpdateCamera(f);
  UpdateRenderEffect(f);
  UpdateLights(f);
  UpdatePostProcessEffect();
  UpdateContent(f);
  UpdateBuildings(f);
  LogPipelineState();
  UpdateFeatureProfileCopy();
  UpdateDem(f);
  UpdateModels(f);
  UpdateIndoorParking(f);
  UpdateLate(f);
  // Comes last so that the log shows the entries as the frame leaves them, including the overrides
  // of UpdateTimeOfDay.
  LogRuntimeState();
}

void StateControler::UpdateCamera(Frame& f) {
  const RuntimeCamera& c = f.camera;
  f.SetF(vitrel::kFloatStateCameraElevation, c.elevationDegrees);
  // The limit itself does not count: 5.0 degrees is flat, 5.1 is tilted. Shadows, reflections,
  // trees and several other rules depend on this entry.
  f.SetB(kBoolCameraTilted, c.elevationDegrees > kTiltedElevationDegrees);
  // A square viewport does not count as landscape.
  f.SetB(vitrel::kBoolStateLandscapeViewport, c.viewportHeight < c.viewportWidth);
  f.SetF(vitrel::kFloatStateCameraPitch, c.pitchDegrees);
  f.SetF(vitrel::kFloatStateCameraThirdAngle, c.thirdAngleDegrees);
  f.SetF(kFloatStateStyleZoom, c.zoom);
  f.SetF(kLoadFloatCameraA, c.secondScale);
  // Later steps compare this whole level with their limits, while the style zoom above keeps the
  // fraction.
  f.SetI(kIntStateCurrentZoom, f.tzoom);
}

// The effect needs a zoom of at least the minimum valid level, and either of the two blocking
// entries turns it off. The host gets the answer every frame, changed or not.
void StateControler::UpdateRenderEffect(Frame& f) {
  const bool on =
      f.tzoom >= f.I(vitrel::kIntStateMinValidLevel) && !f.B(vitrel::kBoolStateInStateList) && !ReadBoolState56(f.s);
  m_host->SwitchRenderEffect(on, f.zoom);
}

// Reads the requested feature word once, sets or clears the shadow, reflection and pre-Z bits in
// it and writes it back once. Bits it does not handle pass through unchanged. Without a pipeline
// the whole step is skipped.
void StateControler::UpdateLights(Frame& f) {
  RuntimePipeline* p = f.pipeline;
  if (p == nullptr) return;
  const double z0 = f.camera.localOrigin[2];
  // An upward normal and a distance, relative to the camera's local origin. With z0 = 100 the last
  // value is 98; the plane z + 98 = 0 lies at local height -98, which is world height 2.
  const float plane[4] = {0.0f, 0.0f, 1.0f, static_cast<float>(-(kGroundPlaneHeight - z0))};
  p->SetGroundPlane(plane);

  const int32_t effect = f.I(kIntStateRenderEffect);
  const bool tilted = f.B(kBoolCameraTilted);
  const float flight = ReadFloatState53(f.s);
  // Two limits act on the same rate. Up to and including 0.999 shadows and reflections stay
  // allowed, while the first light value already drops above 0.199. A rate of 0.5 thus keeps
  // shadows but gives the light 0.5.
  const bool atRest = flight <= kHighFlightLights;
  uint32_t word = p->GetRequestedFeatures();

  // If one condition fails, only the bit is cleared; the shadow volume and the light values stay
  // as they were last passed.
  if ((effect & kRenderEffectShadow) != 0 && atRest && tilted) {
    word |= kPipelineBitShadow;
    float corners[kQuadPoints][3] = {};
    double points[kQuadPoints][2] = {};
    // While the quadrilateral is not known the loop does not run and the four points stay at zero.
    const FamilyView& ground = m_host->GetFrameContext().area.families[kShadowQuadFamily];
    for (int i = 0; ground.known && i < kQuadPoints; ++i) {
      points[i][0] = ground.quad.p[i].x;
      points[i][1] = ground.quad.p[i].y;
    }
    for (int i = 0; i < kQuadPoints; ++i) {
      // The subtraction is done in double and only the small difference is narrowed. Narrowing the
      // world coordinates first would lose precision far from zero.
      corners[i][0] = static_cast<float>(points[i][0] - f.camera.localOrigin[0]);
      corners[i][1] = static_cast<float>(points[i][1] - f.camera.localOrigin[1]);
      // The corners lie at world height 0, which is -z0 seen from the local origin.
      corners[i][2] = static_cast<float>(-z0);
    }
    p->SetShadowVolume(corners);
    float o = 1.0f;
    if (f.tables->lightMode == kLightModeVolumeScaled) {
      // Measures the diagonal between corners 0 and 2. For a difference of 300 by 400 it is 500
      // and o becomes 0.002, so a configured value of 0.8 is passed as 0.0016. The lower bound
      // keeps coinciding corners from dividing by zero.
      const double dx = corners[2][0] - corners[0][0];
      const double dy = corners[2][1] - corners[0][1];
      o = static_cast<float>(1.0 / std::max(sqrt(dx * dx + dy * dy), kMinVolumeDiagonal));
    }
    if (f.F(vitrel::kFloatStateSkyHeight) > 0.0f) {
      bool applied = false;
      // The first entry whose range holds the level decides, with both ends included. The loop
      // stops there even if the pipeline refuses the light, so the order of overlapping entries
      // matters.
      for (const ZoomLightEntry& e : f.tables->zoomLights) {
        if (f.tzoom < e.minZoom || f.tzoom > e.maxZoom) continue;
        const float values[4] = {e.values[0] * o, e.values[1] * o, e.values[2] * o, e.values[3] * o};
        applied = p->SetLightValues(e.lightId, values);
        break;
      }
      // Reached when no entry matches the level or the pipeline did not take the matching one. The
      // shadow light then gets the shadow distance, limited to 0..1 and scaled like the table
      // values.
      if (!applied) {
        const float values[4] = {o * ClampFloat(f.F(kFloatStateShadowDistance), 0.0f, 1.0f), 0.0f, 0.0f, 0.0f};
        p->SetLightValues(kShadowLightId, values);
      }
    } else {
      // With a sky height of 0 or less the table is not consulted and the value is not scaled by
      // the volume.
      const float values[4] = {1.0f, 0.0f, 0.0f, 0.0f};
      p->SetLightValues(kShadowLightId, values);
    }
  } else {
    word &= ~kPipelineBitShadow;
  }
  if ((effect & kRenderEffectReflection) != 0 && atRest && tilted) {
    word |= kPipelineBitReflection;
  } else {
    word &= ~kPipelineBitReflection;
  }
  p->SetLightFirstValue(flight > kHighFlightLightValue ? kLightValueFlying : kLightValueAtRest);
  // Without the interface the pre-Z bit is left exactly as the pipeline had it, neither set nor
  // cleared.
  if (p->HasPrePassInterface()) {
    // The effect word is compared as a whole here, not bit by bit: only the value 1 makes the
    // decision depend on the pipeline's own answer.
    const bool prez = tilted && f.B(vitrel::kBoolStatePreZ) && f.I(kIntStateDepthCaptureMode) != kPreZModeOff &&
                      (effect != kRenderEffectNoneValue || p->PrePassAnswer());
    word = prez ? (word | kPipelineBitPreZ) : (word & ~kPipelineBitPreZ);
  }
  p->SetRequestedFeatures(word);
  // Follows the write of the word, so the pipeline already holds this frame's request when the
  // pre-pass is updated.
  if (p->HasPrePassInterface()) p->UpdatePrePass();
}

// Most outputs join a show switch with a second permission entry, and some add a zoom, layer or
// time rule. Each output is written in every frame, so a condition that no longer holds turns it
// off.
void StateControler::UpdateContent(Frame& f) {
  // Strict comparison: level 6 is the first that shows roads. Traffic uses the same limit.
  const bool roadZoom = f.tzoom > kRoadMinZoomExclusive;
  const bool road = f.B(kBoolStateShowRoad) && ReadBoolState26(f.s) && roadZoom;
  f.SetB(kBoolRuntimeRoad, road);

  const bool route = f.B(kBoolStateShowOption102) && f.Layer(kLayerRoute) && f.B(vitrel::kBoolStateRouteContent);
  // The limit is again exclusive, so the content starts at level 10. UpdateTimeOfDay may still
  // switch this entry off later in the frame.
  f.SetB(vitrel::kBoolStateRuntime135, route && f.I(kIntStateCurrentZoom) > kRoute135MinZoomExclusive);

  // The two times only block traffic in the default mode; the same time number in another mode has
  // no effect here.
  const bool noTrafficTime =
      f.mode == kMapModeDefault && (f.time == kMapTimeNoTrafficA || f.time == kMapTimeNoTrafficB);
  const bool tmc = f.B(kBoolStateShowTraffic) && f.B(vitrel::kBoolStateTraffic) && roadZoom && ReadBoolState41(f.s) &&
                   !noTrafficTime;
  f.SetB(kBoolRuntimeTmc, tmc);

  f.SetB(kBoolRuntimeRoadArrow, f.B(vitrel::kBoolStateShowRoadArrow) && f.B(vitrel::kBoolStateRoadArrow));

  const bool tilted = f.B(kBoolCameraTilted);
  bool scenic = f.B(kBoolStateShowScenicHdMap) && f.Layer(kLayerScenicMap) && f.B(vitrel::kBoolStateScenicHDMap) &&
                !(f.mode == kMapModeDefault && f.time == kMapTimeDefault && tilted);
  // The host is asked only after the switches, the layer and the mode rule have agreed, so a
  // hidden map causes no query.
  if (scenic) scenic = m_host->IsScenicMapReady();
  f.SetB(vitrel::kBoolStateRuntimeScenicHdMap, scenic);

  const bool poi = f.B(kBoolStateShowPoi);
  f.SetB(vitrel::kBoolStateRuntimePoi, poi && f.B(vitrel::kBoolStatePoi));
  f.SetB(vitrel::kBoolStateRuntimePoiLabel, poi && f.B(vitrel::kBoolStatePoiLabel));
  // Depends on the road result computed above, so road names vanish together with the roads at
  // level 5 and below.
  f.SetB(vitrel::kBoolStateRuntimeRoadLabel, poi && f.B(vitrel::kBoolStateRoadNameLabel) && road);
  f.SetB(vitrel::kBoolStateRuntimeSubwayLabel, poi && f.B(vitrel::kBoolStateSubwayLabel));
  f.SetB(vitrel::kBoolStateRuntimeShowPoi, poi);

  f.SetB(kStandardBoolAreasOn,
         f.B(kBoolStateShowRegion) && f.B(vitrel::kBoolStateRegion) && !f.B(vitrel::kBoolStateGlobe));

  // Building-height animation.
  const bool animation = f.tables->heightAnimation && f.B(vitrel::kBoolStateBuildingAnimateAlphaA) &&
                         f.B(vitrel::kBoolStateBuildHAnimationSwitch);
  // UpdateBuildings reads this entry to let buildings appear one level earlier during the
  // animation.
  f.SetB(kBoolStateFirstFade, animation);
  // When linked, the alternative entry can also drive the step; when not linked, only the
  // animation counts.
  const bool step = f.B(vitrel::kBoolStateHeightAnimationLinked)
                        ? (f.B(vitrel::kBoolStateHeightAnimationAlt) || animation)
                        : animation;
  if (step) {
    const uint64_t now = m_host->GetFrameClock();
    // The first step has no earlier clock value to compare with, so it only stores the time and
    // leaves the alpha entry alone.
    if (m_hasAnimationTime) {
      // The clock is unsigned: if it went backwards, a plain difference would wrap to a huge
      // number, so it counts as no time passed.
      const double elapsed = now >= m_prevAnimationTime ? static_cast<double>(now - m_prevAnimationTime) : 0.0;
      // A duration of 0 or less finishes the animation at once.
      const int32_t duration = f.I(vitrel::kIntStateHeightAnimationMs);
      f.SetF(vitrel::kFloatStateBuildingAnimateAlpha,
             duration > 0 ? static_cast<float>(SafeUnitRatio(elapsed, duration)) : 1.0f);
    }
    m_prevAnimationTime = now;
    m_hasAnimationTime = true;
  }

  // UpdateBuildings and UpdateIndoorParking read this entry as state 142 later in the frame, and
  // both switch their content off when it is set.
  f.SetB(kBoolSkipZLevelLayout,
         f.B(kBoolStateShowSatellite) && f.Layer(kLayerSatellite) && f.B(vitrel::kBoolStateStiMode));
}

void StateControler::UpdateBuildings(Frame& f) {
  // Either animation lowers the zoom limit by one whole level. With a building zoom of 17,
  // buildings start at 16.0 instead of 17.0, compared with the fractional zoom.
  const int32_t lowered = (f.B(kBoolStateFirstFade) || f.B(vitrel::kBoolStateBuildingAnimateAlphaB)) ? 1 : 0;
  const bool building = f.B(kBoolStateShowBuilding) && f.B(vitrel::kBoolStateBuildingModel) &&
                        f.zoom >= static_cast<float>(ReadIntState11(f.s) - lowered) && !ReadBoolState142(f.s) &&
                        f.Layer(kLayerBuilding);
  // The building output shares id 145 with the mode-rule switch.
  f.SetB(vitrel::kBoolStateModeRuleSwitch, building);
  // Only these two levels force the value 0; at other levels the entry is left as it is.
  if (f.level == kRenderLevelSeven || f.level == kRenderLevelEight) f.SetI(kIntStateCreatorFamily, 0);

  const bool collision = building && f.B(vitrel::kBoolStateBuildingCollision);
  f.SetB(vitrel::kBoolStateRuntimeBuildingCollision, collision);
  // The line is passed on only while collision is active and the zoom has reached the insight
  // limit; otherwise 0 replaces it.
  f.SetI(vitrel::kIntStateRuntimeCollisionInsightLine,
         collision && f.F(vitrel::kFloatStateCollisionInsightZoom) <= f.F(kFloatStateStyleZoom)
             ? f.I(vitrel::kIntStateCollisionInsightLine)
             : 0);
  f.SetB(vitrel::kBoolStateRuntimeBuildingSideLine,
         f.B(vitrel::kBoolStateShowBuildingSideLine) && f.B(vitrel::kBoolStateBuildingSideline));

  // Building scale.
  const bool scaleTime = f.time != kMapTimeNoScaleA && f.time != kMapTimeNoScaleB && f.time != kMapTimeNoScaleC;
  if (f.B(vitrel::kBoolStateBuildingScaleSwitch) && f.I(vitrel::kIntStateBuildingScaleMode) != 0 &&
      f.B(vitrel::kBoolStateRaiseBuilding2D) && scaleTime) {
    // UpdateModels accepts this entry in place of a tilted camera when it decides on index models.
    f.SetB(kBoolStateFadeHold, true);
    // The camera elevation as a share of the roof pitch range, used as weight for both scales. An
    // elevation of 15 with a range of 60 gives 0.25, so a colour scale going from 1.0 to 0.6 comes
    // out as 0.9.
    const float d = static_cast<float>(
        SafeUnitRatio(f.F(vitrel::kFloatStateCameraElevation), f.F(vitrel::kFloatStateRoofPitchRange)));
    // Any state other than 0 selects the night pair.
    const bool night = f.state != 0;
    const float from = f.F(night ? vitrel::kFloatStateNight2DColorScale : vitrel::kFloatStateDay2DColorScale);
    const float to = f.F(night ? vitrel::kFloatStateNight3DColorScale : vitrel::kFloatStateDay3DColorScale);
    f.SetF(vitrel::kFloatStateBuildingColorScale, Lerp(from, to, d));
    f.SetF(vitrel::kFloatStateBuildingHeightScale,
           Lerp(f.F(vitrel::kFloatStateMinHeightScale), f.F(vitrel::kFloatStateMaxHeightScale), d));
    WriteFloatState39(f.s, d);
    // The weight grows as the map zooms out: 0 from zoom 20 up, 0.4 at zoom 18, and 1 at zoom 15
    // or below. The minimum height thus belongs to the near view and the maximum to the far one.
    const float t = ClampFloat((kBuildingScaleTopZoom - f.zoom) / kBuildingScaleZoomSpan, 0.0f, 1.0f);
    f.SetF(vitrel::kFloatStateBuilding2DHeight,
           Lerp(f.F(vitrel::kFloatStateMin2DHeight), f.F(vitrel::kFloatStateMax2DHeight), t));
  } else {
    // Every value the other branch writes is reset here, so nothing of an earlier scaling remains
    // once a condition fails.
    f.SetB(kBoolStateFadeHold, false);
    f.SetF(vitrel::kFloatStateBuildingColorScale, 1.0f);
    f.SetF(vitrel::kFloatStateBuildingHeightScale, 1.0f);
    WriteFloatState39(f.s, 1.0f);
    f.SetF(vitrel::kFloatStateBuilding2DHeight, kBuilding2DHeightDefault);
  }

  f.SetB(vitrel::kBoolStateRuntime182,
         f.B(vitrel::kBoolStateCustomModelSwitch) && f.B(vitrel::kBoolStateCustomModelAllowed));

  const auto roof = f.tables->roofBorder.find(f.modeKey);
  // A mode key without a table entry means no border.
  f.SetB(vitrel::kBoolStateBuildingRoofBorder, building && roof != f.tables->roofBorder.end() && roof->second);

  // Only the presence of the key in either table counts; the stored flag is not looked at.
  const bool indoorConfig = f.tables->indoorFirst.count(f.modeKey) != 0 || f.tables->indoorSecond.count(f.modeKey) != 0;
  f.SetB(vitrel::kBoolStateRuntimeIndoor, f.B(kBoolStateShowIndoor) && f.B(vitrel::kBoolStateIndoor) && indoorConfig &&
                                              f.I(kIntStateCurrentZoom) > kIndoorMinZoomExclusive &&
                                              f.I(kIntStateMapCoreFlag) == 0 && f.Layer(kLayerIndoor));
}

// Looks the type-2 record up again only when the load count, the mode-state-time key or the whole
// zoom level differs from the stored keys. When no profiles or no matching record are found, the
// tables keep the record they had.
void StateControler::UpdateFeatureProfileCopy() {
  StateMachine* s = m_host->GetStates();
  // The load count makes a newly loaded profile take effect even though mode, time and zoom have
  // not moved.
  const int32_t loads = s->GetInt(vitrel::kIntStateFeatureProfileLoads);
  const int32_t key = ReadIntState45(s);
  const float zoom = ReadFloatState57(s);
  const int32_t tzoom = isfinite(zoom) ? static_cast<int32_t>(zoom) : 0;
  // The stored keys still belong to the previous frame here, because UpdateLate replaces them only
  // after this step. Storing them earlier would hide every change.
  if (loads == m_keyProfileLoads && key == m_keyModeStateTime && tzoom == m_keyZoom) return;
  const FeatureContainerMap* profiles = m_host->GetFeatureProfiles();
  if (profiles == nullptr) return;
  FeatureRecord* record = profiles->FindRecord(kFeatureTypeRecord2, static_cast<uint32_t>(ReadIntState19(s)),
                                               static_cast<uint32_t>(s->GetInt(vitrel::kIntStateMapState)),
                                               static_cast<uint32_t>(ReadIntState23(s)), kFeatureRecordLevel);
  // The type is tested before the cast because static_cast does not check what the record really
  // is.
  if (record == nullptr || record->GetType() != kFeatureTypeRecord2) return;
  m_host->GetTables().featureRecord = static_cast<FeatureRecordType2*>(record);
}

void StateControler::UpdateDem(Frame& f) {
  f.SetB(vitrel::kBoolStateRuntimeBackGrid,
         f.B(vitrel::kBoolStateShowBackGrid) && !f.B(vitrel::kBoolStateAdvanceFadeTransition));

  const int32_t z = f.I(kIntStateCurrentZoom);
  const auto topo = f.tables->topography.find(f.modeKey);
  // Both ends of the range are included. This is a first answer, which active terrain withdraws a
  // few lines below.
  f.SetB(kBoolStateRangeContent, f.B(vitrel::kBoolStateShowTopography) && f.Layer(kLayerTopography) &&
                                     f.B(vitrel::kBoolStateTopography) && topo != f.tables->topography.end() &&
                                     topo->second.minimum <= z && z <= topo->second.maximum);

  const int32_t demMax = f.I(vitrel::kIntStateDemMaxZoom);
  // Performance grades 0 and 1 pass and grade 2 does not; the lowest performance level blocks
  // terrain separately. The zoom range includes both ends.
  const bool dem =
      !IsReducedRenderLevel(f.level) && f.B(vitrel::kBoolStateShowDem) && f.B(vitrel::kBoolStateDemSwitch) &&
      !f.B(vitrel::kBoolStateGlobe) && !f.B(vitrel::kBoolStateInStateList) && ReadIntState26(f.s) <= kPerfGradeMiddle &&
      f.I(vitrel::kIntStatePerfLevel) != kPerfLevelLowest && f.I(vitrel::kIntStateDemMinZoom) <= z && z <= demMax;
  f.SetB(vitrel::kBoolStateTerrainData, dem);
  if (dem) {
    // Terrain and topography exclude each other, and terrain wins.
    f.SetB(kBoolStateRangeContent, false);
  } else {
    // The value is only reset while terrain is off; when it is on, this step leaves the entry
    // untouched.
    f.SetF(vitrel::kFloatStateDemValue, 1.0f);
  }
  // Sent in every frame, not just when the answer changes.
  for (int32_t target : kDemTargets) m_host->NotifyChange(target, kChangeCodeDem, dem ? 1 : 0);

  float fade = 1.0f;
  if (f.B(vitrel::kBoolStateDemFade) && dem) {
    // A fade range of 1 (or more) leaves no span to fade over: the fade
    // steps at the top level instead of dividing by zero.
    const float range = ClampFloat(f.F(vitrel::kFloatStateDemFadeRange), kDemFadeRangeMin, kDemFadeRangeMax);
    // Level demMax reaches up to the zoom demMax + 1, so the fade ends there at 0. With demMax 15
    // and a range of 0.5 the span is 0.5: zoom 15.75 gives 0.25 / 0.5 = 0.5, and zoom 15.5 gives
    // 1.
    fade = static_cast<float>(SafeUnitRatio(static_cast<double>(demMax + 1) - f.zoom, 1.0 - range));
  }
  f.SetF(vitrel::kFloatStateDemFade, fade);

  f.SetB(vitrel::kBoolStateRuntimeWaterWave, f.B(vitrel::kBoolStateShowWaterWave) && f.B(vitrel::kBoolStateWaterWave));
  f.SetB(vitrel::kBoolStateRuntimeWaterWavePerturb, f.B(vitrel::kBoolStateWaterWavePerturb));
}

// Decides on trees, index models, sketch and lane models. It relies on the tilt, building and
// fade-hold entries already written in this frame.
void StateControler::UpdateModels(Frame& f) {
  const bool started = ReadBoolState41(f.s);
  const int32_t z = f.I(kIntStateCurrentZoom);
  const bool tilted = f.B(kBoolCameraTilted);
  const bool noDispatch = ReadBoolState56(f.s);

  if (started) {
    const uint32_t v = f.level;
    // Spelled out as the levels to accept, this is exactly the complement of IsReducedRenderLevel.
    const bool levelOk = v > kRenderLevelEight || v == 1 || v == 3 || v == 4 || v == 5 || v == 6;
    bool tree = false;
    const auto entry = f.tables->tree.find(f.modeKey);
    if (levelOk && f.B(vitrel::kBoolStateTreeSwitch) && z >= kTreeMinZoom && tilted && !noDispatch &&
        entry != f.tables->tree.end() && entry->second.enabled && entry->second.minimum <= z &&
        z <= entry->second.maximum) {
      const std::vector<std::string>& names = entry->second.styleNames;
      // An empty list applies to every building style; otherwise the current style name has to
      // match one entry exactly.
      if (names.empty() || std::find(names.begin(), names.end(), f.tables->buildingStyleName) != names.end()) {
        tree = f.I(kIntStateRenderEffect) > kRenderEffectNoneValue;
      }
    }
    f.SetB(vitrel::kBoolStateRuntimeTree, tree);
  }
  // Read back from the machine because the entry is not written before the start has finished; it
  // then still holds its earlier value.
  const bool tree = f.B(vitrel::kBoolStateRuntimeTree);
  f.SetB(vitrel::kBoolStateTreeAnimation,
         tree && f.B(vitrel::kBoolStateHeightAnimationLinked) && f.B(vitrel::kBoolStateHeightAnimationAlt));

  // Index models.
  const auto model = f.tables->indexModel.find(f.modeKey);
  const bool building = f.B(vitrel::kBoolStateModeRuleSwitch);
  bool indexModel = false;
  // Unlike trees, index models need visible buildings and accept a held fade instead of tilt. The
  // table iterator may be used inside the block because the last condition has ruled out a missing
  // entry.
  if (f.B(vitrel::kBoolStateIndexModelSwitch) && !noDispatch && !IsReducedRenderLevel(f.level) && building && started &&
      ReadIntState26(f.s) <= kPerfGradeLow && f.I(vitrel::kIntStatePerfLevel) != kPerfLevelLowest &&
      (tilted || f.B(kBoolStateFadeHold)) && z >= ReadIntState11(f.s) && f.B(vitrel::kBoolStateIndexModel) &&
      model != f.tables->indexModel.end()) {
    const IndexModelEntry& e = model->second;
    f.SetB(vitrel::kBoolStateIndexModelLod4, e.lod4);
    // At least one detail level must be configured. The flags alone are not enough: the whole zoom
    // level must also lie within the inclusive range.
    indexModel = (e.lod3 || e.lod4) && e.minimum <= z && z <= e.maximum;
    f.SetB(vitrel::kBoolStateIndexModelThird, indexModel && e.third);
    f.SetB(vitrel::kBoolStateIndexModelLod3, tilted && e.lod3);
  }
  // Written outside the block, so a failed condition switches the models off.
  f.SetB(vitrel::kBoolStateRuntimeIndexModel, indexModel);

  if (started) {
    // Uses the index model result of this frame, so the sketch cannot be on without it.
    f.SetB(vitrel::kBoolStateRuntimeSketch, f.B(vitrel::kBoolStateSketch) && indexModel);
    // Excludes only levels 0 and 2; levels 7 and 8 keep lane models although they block trees and
    // index models.
    f.SetB(vitrel::kBoolStateRuntimeLaneModel,
           f.B(vitrel::kBoolStateLaneModelSwitch) && f.level != kRenderLevelNone && f.level != kRenderLevelLow);
  }
}

void StateControler::UpdateIndoorParking(Frame& f) {
  // Keyed by mode, state and time, unlike most table lookups here, which use the mode key.
  const auto entry = f.tables->carPark.find(f.modeStateTime);
  bool mapMode = false;
  if (f.B(vitrel::kBoolStateIndoorParking) && !ReadBoolState142(f.s) && f.Layer(kLayerIndoorParking) &&
      f.I(kIntStateMapCoreFlag) == 0 && entry != f.tables->carPark.end()) {
    f.SetB(vitrel::kBoolStateIndoorParkingLevel, f.tzoom >= entry->second.zoom);
    f.SetI(vitrel::kIntStateIndoorParkingFloor, entry->second.level);
    mapMode = entry->second.flag;
  }
  // The entry still holds the previous answer at this point, so the reset happens only on the
  // change from on to off. Writing the new value first would lose that change.
  if (!mapMode && f.B(vitrel::kBoolStateIndoorParkingMapMode)) m_host->ResetCarPark();
  f.SetB(vitrel::kBoolStateIndoorParkingMapMode, mapMode);
}

void StateControler::UpdateLate(Frame& f) {
  if (f.B(vitrel::kBoolStateRefreshRequest)) {
    m_host->NotifyChange(kTargetRoad, kChangeCodeContent, 1);
    m_host->RequestRedraw(1);
  }
  if (f.pipeline != nullptr) {
    // A second read and write of the requested word after UpdateLights; it must start from the
    // current word to keep the bits set there.
    uint32_t word = f.pipeline->GetRequestedFeatures();
    word = f.B(vitrel::kBoolStateRaindrop) ? (word | kPipelineBitRaindrop) : (word & ~kPipelineBitRaindrop);
    f.pipeline->SetRequestedFeatures(word);
  }

  // Model style of the lego buildings.
  RuntimeStateTables& t = *f.tables;
  // Starts from the default, disabled record, so a style chosen for an earlier mode key or
  // building style does not linger.
  t.modelStyle = ModelStyleRecord();
  if (f.B(kBoolCameraTilted) && f.B(vitrel::kBoolStateModeRuleSwitch) && f.IsLego()) {
    const auto style = t.modelStyles.find(f.modeKey);
    if (style != t.modelStyles.end()) t.modelStyle = style->second;
  }
  f.SetB(vitrel::kBoolStateModelStyle, t.modelStyle.enable);

  UpdateFarFadeParam();
  UpdateUnifiedState();

  // Traffic scale.
  float scaleA = 1.0f;
  float scaleB = 1.0f;
  bool scaled = false;
  if (f.B(kBoolRuntimeTmc) && t.trafficScaleOn && f.B(vitrel::kBoolStateTrafficScaleSwitch)) {
    // Set even when the table has no entry for this level; both scales then stay at 1.
    scaled = true;
    const auto entry = t.trafficScale.find(f.tzoom);
    if (entry != t.trafficScale.end()) {
      scaleA = entry->second[0];
      scaleB = entry->second[1];
    }
  }
  f.SetF(vitrel::kFloatStateTrafficScaleA, scaleA);
  f.SetF(vitrel::kFloatStateTrafficScaleB, scaleB);
  f.SetB(vitrel::kBoolStateTrafficScaled, scaled);

  // Must stay behind UpdateFeatureProfileCopy, which compares against the keys of the previous
  // frame.
  StorePostProcessCacheKeys();

  f.SetB(kStandardBoolOtherLinesOn, f.B(kBoolStateShowOption126) && ReadBoolState26(f.s));

  UpdateLightPositions(f);

  // Pixel ignore.
  float ignoreObject = 0.0f;
  // Zero is the value for a missing table entry and for a sky height of 0 or less.
  float ignoreTile = 0.0f;
  const auto ignore = t.pixelIgnore.find(f.modeKey);
  if (f.F(vitrel::kFloatStateSkyHeight) > 0.0f && ignore != t.pixelIgnore.end()) {
    ignoreObject = ignore->second[0];
    ignoreTile = ignore->second[1];
  }
  f.SetF(vitrel::kFloatStatePixelIgnoreObject, ignoreObject);
  f.SetF(kRoadFloatCullSize, ignoreTile);
  if (f.pipeline != nullptr) {
    // The object value is a share of the shorter viewport side: 0.01 on a viewport of 1080 by 2340
    // becomes 10.8.
    const int32_t side = std::min(f.camera.viewportWidth, f.camera.viewportHeight);
    f.pipeline->SetPixelIgnoreSize(ignoreObject * static_cast<float>(side));
  }

  f.SetB(kRoadBoolEvictBaseLevel, m_host->IsNaviState());

  // Building scale of the lego buildings.
  const auto scale = t.buildingScale.find(f.modeKey);
  // The iterator is dereferenced below only when this is true, so a missing key falls back to a
  // scale of 1.
  const bool legoScale = f.IsLego() && scale != t.buildingScale.end();
  f.SetF(vitrel::kFloatStateBuildingScaleX, legoScale ? scale->second[0] : 1.0f);
  f.SetF(vitrel::kFloatStateBuildingScaleY, legoScale ? scale->second[1] : 1.0f);
  f.SetF(vitrel::kFloatStateBuildingScaleZ, legoScale ? scale->second[2] : 1.0f);

  // Transparent buildings over POIs.
  const auto transparency = t.transparency.find(f.modeKey);
  // Takes the running word, not the requested one: transparency waits until the pre-Z pass has
  // really run on the render thread. Without a pipeline it stays off.
  const uint32_t running = f.pipeline != nullptr ? f.pipeline->GetRunningFeatures() : 0;
  if (f.IsLego() && transparency != t.transparency.end() && ReadIntState26(f.s) <= kPerfGradeMiddle &&
      f.B(kBoolCameraTilted) && f.B(vitrel::kBoolStateModeRuleSwitch) && (running & kPipelineBitPreZ) != 0 &&
      f.B(vitrel::kBoolStateBuildingPoiTransparentSwitch)) {
    f.SetB(vitrel::kBoolStateBuildingPoiTransparent, true);
    for (int i = 0; i < 4; ++i) {
      // The four values occupy consecutive ids starting at the first one.
      f.SetF(vitrel::kFloatStateBuildingPoiTransparentFirst + i, transparency->second.values[i]);
    }
    const auto byKey = transparency->second.byKey.find(t.transparencyKey);
    if (byKey != transparency->second.byKey.end()) {
      f.SetB(vitrel::kBoolStateBuildingPoiTransparentKey, true);
      f.SetF(vitrel::kFloatStateBuildingPoiTransparentKey, byKey->second);
    } else {
      f.SetB(vitrel::kBoolStateBuildingPoiTransparentKey, false);
    }
  } else {
    // Only the main switch is cleared. The values and the key entries keep their last contents, so
    // they count only while the switch is on.
    f.SetB(vitrel::kBoolStateBuildingPoiTransparent, false);
  }

  if (f.pipeline != nullptr) {
    const auto flags = t.queueFlags.find(f.modeStateTime);
    if (flags != t.queueFlags.end()) {
      f.pipeline->SetQueueFlags(flags->second[0], flags->second[1]);
    } else {
      // Passed explicitly, since the pipeline would otherwise go on with the flags of an earlier
      // mode.
      f.pipeline->SetQueueFlags(false, false);
    }
  }

  // Has to follow the content and building steps, which write the same entries and would undo its
  // overrides.
  UpdateTimeOfDay(f);
}

void StateControler::UpdateLightPositions(Frame& f) {
  if (f.pipeline == nullptr) return;
  for (const CameraLightEntry& light : f.tables->cameraLights) {
    // The light looks down along its configured azimuth and elevation; its
    // offset from the camera moves it but does not turn it.
    const double azimuth = light.angle[0] * kDegToRad;
    const double elevation = light.angle[1] * kDegToRad;
    // The vector points from the light towards the scene. Azimuth 0 and elevation 30 give about
    // (-0.866, 0, -0.5), and elevation 90 points straight down.
    double dir[3] = {-cos(elevation) * cos(azimuth), -cos(elevation) * sin(azimuth), -sin(elevation)};
    const double length = sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    // Written as a negated comparison so that a NaN length is skipped as well as one near zero.
    if (!(length > kRatioEpsilon)) continue;
    const float direction[3] = {static_cast<float>(dir[0] / length), static_cast<float>(dir[1] / length),
                                static_cast<float>(dir[2] / length)};
    f.pipeline->SetLightDirection(light.lightId, direction);
  }
}

void StateControler::UpdateTimeOfDay(Frame& f) {
  // Only time 47 sets this entry, while the overrides below apply to times 47 and 49 alike.
  f.SetB(vitrel::kBoolStateTimeOfDay47, f.mode == kMapModeDefault && f.time == kMapTimeNoTrafficA);
  if (f.mode == kMapModeDefault && (f.time == kMapTimeNoTrafficA || f.time == kMapTimeNoTrafficB)) {
    f.SetB(vitrel::kBoolStateRuntimeSubwayLabel, false);
    f.SetB(vitrel::kBoolStateRuntimeIndoor, false);
    f.SetB(vitrel::kBoolStateRuntime135, false);
    // The show entry becomes the inverse of the time-of-day label entry and replaces the answer of
    // UpdateContent.
    f.SetB(vitrel::kBoolStateRuntimeShowPoi, !f.B(vitrel::kBoolStateTimeOfDayPoiLabel));
  }
}

void StateControler::StorePostProcessCacheKeys() {
  StateMachine* s = m_host->GetStates();
  const float zoom = ReadFloatState57(s);
  m_keyModeStateTime = ReadIntState45(s);
  // Cut in the same way as in UpdateFeatureProfileCopy, so zooms 16.2 and 16.9 share key 16 and
  // cause no new lookup.
  m_keyZoom = isfinite(zoom) ? static_cast<int32_t>(zoom) : 0;
  m_keyProfileLoads = s->GetInt(vitrel::kIntStateFeatureProfileLoads);
  m_keyNoDispatch = ReadBoolState56(s) ? 1 : 0;
}

// Logs the running feature word only when it differs from the last one logged, which keeps a
// steady pipeline quiet.
void StateControler::LogPipelineState() {
  RuntimePipeline* p = m_host->GetPipeline();
  if (p == nullptr) return;
  const uint32_t word = p->GetRunningFeatures();
  if (word == m_lastPipelineWord) return;
  // The bit numbers agree with the pipeline masks: 1 is 0x2 for pre-Z, 10 is 0x400 for reflection,
  // 11 is 0x800 for shadow.
  const auto bit = [word](int n) { return static_cast<int>((word >> n) & 1u); };
  MACO_STATE_LOG(
      "[this=%p]PipelineStateRunning  prez=%d light=%d dir=%d point=%d spot=%d bloom=%d reflect=%d shadow=%d fog=%d "
      "fxaa=%d raindrop=%d ssao=%d fsr=%d dof=%d",
      static_cast<void*>(this), bit(1), bit(4), bit(5), bit(6), bit(7), bit(9), bit(10), bit(11), bit(12), bit(13),
      bit(14), bit(15), bit(16), bit(17));
  m_lastPipelineWord = word;
}

void StateControler::LogRuntimeState() {
  StateMachine* s = m_host->GetStates();
  // The helpers turn each entry into the type its format specifier expects: int for %d and double
  // for %f.
  const auto b = [s](int32_t id) { return s->GetBool(id) ? 1 : 0; };
  const auto i = [s](int32_t id) { return s->GetInt(id); };
  const auto fl = [s](int32_t id) { return static_cast<double>(s->GetFloat(id)); };
  // The arguments are matched to the text by position alone, so a new field has to be added at the
  // same place in both.
  MACO_STATE_LOG(
      "[this=%p]engineId:%d Runtime State: [Camera %d-%f-%f-%f-%f-%d],[Road %d],[TMC %d],[RoadArrow %d],[Poi %d],"
      "[PoiLabel %d],[RoadLabel %d],[SubwayLabel %d],[Region %d],[Building %d],[BuildingCollision %d],"
      "[BuildingCollisionInsightLine %d],[BuildingSideLine %d],[BuildingRoofBorder %d],[ScemicHDMap %d],"
      "[Satellite %d],[Topography %d],[BackGrid %d],[WaterWave %d],[WaterWavePerturb %d],[IndexModel %d],"
      "[IndexModel lod3 %d],[IndexModel lod4 %d],[Tree %d],[Sketch %d],[LaneModel %d],[BuildHAnimation %d],"
      "[CustomModel %d],[Indoor %d],[IndoorParkingMapMode %d],[IndoorParkingLevel %d],[OtherLine %d],"
      "[MapModeStateTime %d-%d-%d],[IsNaviState %d],[Dem %d],[BuildingScale %f-%f-%f],"
      "[BuildingPoiTransparent %d, %f, %f, %f, %f],[PixelIgnore obj:%f-tile:%f]",
      static_cast<void*>(this), m_host->GetEngineId(), b(kBoolCameraTilted), fl(vitrel::kFloatStateCameraElevation),
      fl(vitrel::kFloatStateCameraPitch), fl(vitrel::kFloatStateCameraThirdAngle), fl(kFloatStateStyleZoom),
      i(kIntStateCurrentZoom), b(kBoolRuntimeRoad), b(kBoolRuntimeTmc), b(kBoolRuntimeRoadArrow),
      b(vitrel::kBoolStateRuntimePoi), b(vitrel::kBoolStateRuntimePoiLabel), b(vitrel::kBoolStateRuntimeRoadLabel),
      b(vitrel::kBoolStateRuntimeSubwayLabel), b(kStandardBoolAreasOn), b(vitrel::kBoolStateModeRuleSwitch),
      b(vitrel::kBoolStateRuntimeBuildingCollision), i(vitrel::kIntStateRuntimeCollisionInsightLine),
      b(vitrel::kBoolStateRuntimeBuildingSideLine), b(vitrel::kBoolStateBuildingRoofBorder),
      b(vitrel::kBoolStateRuntimeScenicHdMap), b(kBoolSkipZLevelLayout), b(kBoolStateRangeContent),
      b(vitrel::kBoolStateRuntimeBackGrid), b(vitrel::kBoolStateRuntimeWaterWave),
      b(vitrel::kBoolStateRuntimeWaterWavePerturb), b(vitrel::kBoolStateRuntimeIndexModel),
      b(vitrel::kBoolStateIndexModelLod3), b(vitrel::kBoolStateIndexModelLod4), b(vitrel::kBoolStateRuntimeTree),
      b(vitrel::kBoolStateRuntimeSketch), b(vitrel::kBoolStateRuntimeLaneModel), b(kBoolStateFirstFade),
      b(vitrel::kBoolStateCustomModel), b(vitrel::kBoolStateRuntimeIndoor), b(vitrel::kBoolStateIndoorParkingMapMode),
      b(vitrel::kBoolStateIndoorParkingLevel), b(kStandardBoolOtherLinesOn), i(vitrel::kIntStateMapMode),
      i(vitrel::kIntStateMapTime), i(vitrel::kIntStateMapState), b(kRoadBoolEvictBaseLevel),
      b(vitrel::kBoolStateTerrainData), fl(vitrel::kFloatStateBuildingScaleX), fl(vitrel::kFloatStateBuildingScaleY),
      fl(vitrel::kFloatStateBuildingScaleZ), b(vitrel::kBoolStateBuildingPoiTransparent),
      fl(vitrel::kFloatStateBuildingPoiTransparentFirst), fl(vitrel::kFloatStateBuildingPoiTransparentFirst + 1),
      fl(vitrel::kFloatStateBuildingPoiTransparentFirst + 2), fl(vitrel::kFloatStateBuildingPoiTransparentFirst + 3),
      fl(vitrel::kFloatStatePixelIgnoreObject), fl(kRoadFloatCullSize));
}

}  // namespace maco
