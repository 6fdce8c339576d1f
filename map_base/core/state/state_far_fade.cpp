// The far-fade and unified building steps of the runtime state.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/keys/frame_context.h"
#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/state/runtime_state_ids.h"
#include "map_base/core/state/state_constants.h"
#include "map_base/core/state/state_controler.h"
#include "map_base/core/state/state_log.h"
#include "map_base/core/state/state_math.h"
#include "render/base/state_machine.h"

namespace maco {

namespace {

using vitrel::StateMachine;
using namespace state_rules;  // NOLINT(build/namespaces)

// Decides whether a content type is drawn at all in the current state; UpdateFarFadeParam switches
// the fade off for types that are not. The building zoom gates regions, type 3 and POIs, but not
// the other types. With a building zoom of 15, a current zoom of 14 leaves these three inactive
// and 15 activates them, provided their own switches agree.
bool IsContentActive(const StateMachine& s, int32_t contentType) {
  const bool building = s.GetInt(kIntStateCurrentZoom) >= s.GetInt(vitrel::kIntStateBuildingZoom);
  switch (contentType) {
    case kFarFadeBuilding:
      return s.GetBool(vitrel::kBoolStateModeRuleSwitch);
    case kFarFadeTree:
      return s.GetBool(vitrel::kBoolStateRuntimeTree);
    case kFarFadeRegion:
      return building && s.GetBool(kStandardBoolAreasOn);
    case kFarFadeType3:
      return building;
    case kFarFadeIndexModel:
      return s.GetBool(vitrel::kBoolStateRuntimeIndexModel);
    case kFarFadeIndoor:
      return s.GetBool(vitrel::kBoolStateRuntimeIndoor);
    // POIs need three things at once: the building zoom, their runtime switch, and the
    // in-state-list flag being off.
    case kFarFadePoi:
      return building && s.GetBool(vitrel::kBoolStateRuntimePoi) && !s.GetBool(vitrel::kBoolStateInStateList);
    case kFarFadeType7:
    case kFarFadeType8:
      return s.GetBool(vitrel::kBoolStateFarFadeContentA) || s.GetBool(vitrel::kBoolStateFarFadeContentB);
    // An unknown type counts as inactive, so a content type added later gets no fade until it has
    // a case here.
    default:
      return false;
  }
}

// Two-step lookup: configuration id first, then the map mode and time state as key. A miss at
// either step gives null, which callers treat as "no fade". The result points into the table
// itself, so it must not be kept past a change of that table.
template <typename Entry>
const Entry* FindEntry(const std::unordered_map<int32_t, std::unordered_map<int32_t, Entry>>& byId, int32_t id,
                       int32_t key) {
  if (id == kNoId) return nullptr;
  const auto config = byId.find(id);
  if (config == byId.end()) return nullptr;
  const auto entry = config->second.find(key);
  return entry == config->second.end() ? nullptr : &entry->second;
}

// The far-fade record's vectors and distance sets (see far_fade.h).
void SetPair(float (&xy)[2], float& z, const float v[3]) {
  // The record keeps x and y together and z in a separate field, hence the split of the
  // three-component vector.
  xy[0] = v[0];
  xy[1] = v[1];
  z = v[2];
}
// The order in the array is start distance, end distance, start value, end value. GetRange writes
// the same order, and the scaling code relies on it: slots 0 and 1 are distances, slots 2 and 3
// are plain values.
void SetRange(RegionFade::Range* range, const float v[4]) {
  range->startDistance = v[0];
  range->endDistance = v[1];
  range->startValue = v[2];
  range->endValue = v[3];
}
void GetRange(const RegionFade::Range& range, float out[4]) {
  out[0] = range.startDistance;
  out[1] = range.endDistance;
  out[2] = range.startValue;
  out[3] = range.endValue;
}

// A content type without a configuration yields kNoId, which FindEntry turns into a null entry, so
// the type ends up with its fade switched off.
int32_t FindId(const std::unordered_map<int32_t, int32_t>& ids, int32_t contentType) {
  const auto it = ids.find(contentType);
  return it == ids.end() ? kNoId : it->second;
}

}  // namespace

// Works in three stages: bail out and clear when no fade can apply, derive the fade position and
// direction from the camera once, then fill one record per content type. Alpha configurations
// shared by several types go to the pipeline once.
void StateControler::UpdateFarFadeParam() {
  StateMachine* s = m_host->GetStates();
  RuntimeStateTables& tables = m_host->GetTables();
  const FarFadeConfig& config = tables.farFade;
  // Resets both outputs together, the state flags and the records, so that readers don't find a
  // flag from an earlier frame without its record, or the reverse.
  const auto clearAll = [&]() {
    for (int32_t type = 0; type < kFarFadeContentTypes; ++type) s->SetBool(FarFadeStateId(type), false);
    m_host->ClearFarFadeInfos();
  };
  // The fade needs a tilted camera and at least one of the two fade kinds. Both early exits go
  // through clearAll, since a plain return would leave the last frame's fade switched on.
  if (!s->GetBool(kBoolCameraTilted) || (!config.alphaFade && !config.colorFade)) {
    clearAll();
    return;
  }

  RuntimeCamera camera;
  m_host->GetCamera(&camera);
  const float w = static_cast<float>(camera.viewportWidth);
  const float h = static_cast<float>(camera.viewportHeight);
  double centre[3] = {0.0, 0.0, 0.0};
  double bottom[3] = {0.0, 0.0, 0.0};
  // Both points lie on the vertical middle line of the screen: its centre and its bottom edge (y =
  // h).
  if (!m_host->ScreenToGround(w / 2.0f, h / 2.0f, centre) || !m_host->ScreenToGround(w / 2.0f, h, bottom)) {
    // Without the ground under the view there is no fade direction.
    clearAll();
    return;
  }
  // Unit vector on the ground from the bottom of the screen to its centre; z stays 0. If both
  // points coincide the vector stays zero instead of dividing by a tiny length. A bottom of (0, 0)
  // and a centre of (0, 50) give (0, 1, 0).
  float dir[3] = {0.0f, 0.0f, 0.0f};
  const double dx = centre[0] - bottom[0];
  const double dy = centre[1] - bottom[1];
  const double length = sqrt(dx * dx + dy * dy);
  if (length > kRatioEpsilon) {
    dir[0] = static_cast<float>(dx / length);
    dir[1] = static_cast<float>(dy / length);
  }
  // The same bottom point in two frames: world coordinates, and relative to the camera's local
  // origin. The subtraction is done in double before narrowing to float, because large world
  // coordinates would otherwise lose the small difference. A bottom x of 0 with an origin x of 10
  // gives -10.
  float posInWorld[3];
  float posInCenter[3];
  for (int i = 0; i < 3; ++i) {
    posInWorld[i] = static_cast<float>(bottom[i]);
    posInCenter[i] = static_cast<float>(bottom[i] - camera.localOrigin[i]);
  }
  const float zoom = s->GetFloat(kFloatStateStyleZoom);
  // Applied to the alpha distances below, not to the alpha values. A fade scale of 2 and a line
  // ratio of 1.5 turn a configured start of 100 into 300.
  const float scale = s->GetFloat(vitrel::kFloatStateFarFadeScale) * s->GetFloat(vitrel::kFloatStateUnifiedLineRatio);
  const int32_t key = s->GetInt(vitrel::kIntStateMapModeTimeState);

  // Per-frame caches: results by configuration id, alpha configurations
  // passed to the pipeline in this frame's order.
  std::unordered_map<int32_t, std::array<float, 4>> alphaResults;
  std::unordered_map<int32_t, std::array<float, 4>> colorResults;
  // The position of an id in this list is the infoIdx that is logged, so ids must be appended in
  // the order in which the entries are passed.
  std::vector<int32_t> passed;
  RuntimePipeline* pipeline = m_host->GetPipeline();

  for (int32_t type = 0; type < kFarFadeContentTypes; ++type) {
    FarFadeInfo* record = m_host->GetFarFadeInfo(type);
    if (record == nullptr) continue;
    FarFadeInfo& info = *record;
    const int32_t param = FarFadeStateId(type);
    if (!IsContentActive(*s, type)) {
      s->SetBool(param, false);
      continue;
    }
    const int32_t alphaId = FindId(config.alphaIds, type);
    const int32_t colorId = config.colorFade ? FindId(config.colorIds, type) : kNoId;
    const FarFadeAlphaEntry* alpha = FindEntry(config.alphaEntries, alphaId, key);
    const FarFadeColorEntry* color = FindEntry(config.colorEntries, colorId, key);
    // An entry may exist and still be disabled, so presence and the enable field are checked
    // separately.
    const bool alphaEnable = alpha != nullptr && alpha->enable != 0;
    const bool colorEnable = color != nullptr && color->enable != 0;
    // Despite its name, reserved1 carries the colour-fade switch, while enabled stands for the
    // alpha fade alone. Both are written before the early exit below, so a record with neither
    // fade says so itself.
    info.enabled = alphaEnable ? 1 : 0;
    info.reserved1 = colorEnable ? 1 : 0;
    if (!alphaEnable && !colorEnable) {
      s->SetBool(param, false);
      continue;
    }
    info.projected = 1;
    memcpy(info.direction, dir, sizeof dir);
    SetPair(info.mainCentre, info.mainValue, posInWorld);
    SetPair(info.alternativeCentre, info.alternativeValue, posInCenter);

    // Tests the entry, not its enable flag: with colour fade on and alpha off, the alpha range is
    // still written to the record.
    if (alpha != nullptr) {
      auto cached = alphaResults.find(alphaId);
      if (cached == alphaResults.end()) {
        cached = alphaResults
                     .emplace(alphaId, std::array<float, 4>{alpha->start * scale, alpha->end * scale, alpha->third,
                                                            alpha->fourth})
                     .first;
      }
      SetRange(&info.first, cached->second.data());
    }
    if (color != nullptr) {
      auto cached = colorResults.find(colorId);
      if (cached == colorResults.end()) {
        float values[4];
        // ValuesAt can fail, for example for a NaN zoom. Nothing is cached then, and the record's
        // colour range keeps the values it had.
        if (color->ValuesAt(zoom, values)) {
          // Colour distances are converted with the building unit factor and don't use the alpha
          // scale; the two values behind them stay unchanged.
          values[0] *= kBuildingUnitsPerMetre;
          values[1] *= kBuildingUnitsPerMetre;
          cached =
              colorResults.emplace(colorId, std::array<float, 4>{values[0], values[1], values[2], values[3]}).first;
        }
      }
      if (cached != colorResults.end()) SetRange(&info.second, cached->second.data());
    }

    int32_t infoIdx = kNoId;
    float disAlpha[4];
    float disColor[4];
    // Read back from the record instead of the entries, so that the pipeline entry and the log
    // show what the record holds, including its initial values when no colour entry applies.
    GetRange(info.first, disAlpha);
    GetRange(info.second, disColor);
    if (alphaEnable) {
      for (size_t i = 0; i < passed.size(); ++i) {
        if (passed[i] == alphaId) infoIdx = static_cast<int32_t>(i);
      }
      // First content type with this alpha id in the frame: its entry is passed and gets the next
      // index. If buildings and POIs both use id 3, buildings pass the entry as index 0 and POIs
      // find index 0.
      if (infoIdx == kNoId) {
        FarFadeBlockEntry entry;
        entry.alphaEnable = true;
        entry.dirEnable = true;
        memcpy(entry.posInCenter, posInCenter, sizeof entry.posInCenter);
        memcpy(entry.dir, info.direction, sizeof entry.dir);
        memcpy(entry.disAlpha, disAlpha, sizeof entry.disAlpha);
        memcpy(entry.further, disColor, sizeof entry.further);
        if (pipeline != nullptr) pipeline->PassFarFade(entry);
        infoIdx = static_cast<int32_t>(passed.size());
        passed.push_back(alphaId);
      }
    }
    MACO_STATE_LOG(
        "[this=%p]contentType:[%d] alphaIdx:[%d] infoIdx:[%d] mapstate:[%d %d %d] zoomer %.2f alphaEnable(%d) "
        "colorEnable(%d) disAlpha(%.2f %.2f %.2f %.2f) disColor(%.2f %.2f %.2f %.2f) posInCenter(%.2f %.2f %.2f) "
        "posInWorld(%.2f %.2f %.2f) dirEnable(%d) dir(%.2f %.2f %.2f)",
        static_cast<void*>(this), type, alphaId, infoIdx, s->GetInt(vitrel::kIntStateMapMode),
        s->GetInt(vitrel::kIntStateMapState), s->GetInt(vitrel::kIntStateMapTime), zoom, info.enabled, info.reserved1,
        disAlpha[0], disAlpha[1], disAlpha[2], disAlpha[3], disColor[0], disColor[1], disColor[2], disColor[3],
        info.alternativeCentre[0], info.alternativeCentre[1], info.alternativeValue, info.mainCentre[0],
        info.mainCentre[1], info.mainValue, info.projected, info.direction[0], info.direction[1], info.direction[2]);
    // Set last, once the record is complete. A type that fades by colour alone also gets here,
    // with infoIdx still kNoId.
    s->SetBool(param, true);
  }
}

// Projects two ground points, measured from the far edge of the view, onto the shadow light's
// direction and hands the resulting depth ratios to shadows and SSAO. The building record it reads
// is filled by UpdateFarFadeParam, which has to run earlier in the frame for the values to be
// current.
void StateControler::UpdateUnifiedState() {
  StateMachine* s = m_host->GetStates();
  RuntimeStateTables& tables = m_host->GetTables();
  if (!tables.unified.has_value()) return;
  RuntimePipeline* pipeline = m_host->GetPipeline();
  const bool shadow = pipeline != nullptr && (pipeline->GetRequestedFeatures() & kPipelineBitShadow) != 0;
  // This flag is written by ApplyPostProcessSettings, which decides whether SSAO runs.
  const bool ssao = s->GetBool(vitrel::kBoolStateSsaoRunning);
  if (!shadow && !ssao) return;

  double points[kQuadPoints][2] = {};
  const FamilyView& ground = m_host->GetFrameContext().area.families[kShadowQuadFamily];
  if (!ground.known) return;
  for (int i = 0; i < kQuadPoints; ++i) {
    points[i][0] = ground.quad.p[i].x;
    points[i][1] = ground.quad.p[i].y;
  }
  RuntimeCamera camera;
  ShadowLightData light;
  if (!m_host->GetCamera(&camera) || !m_host->GetShadowLight(&light)) return;

  // Points 0 and 1 form the near edge of the quadrilateral, 2 and 3 the far edge; n and far are
  // their midpoints. With the near edge at y = 100 and the far edge at y = 0, l is 100 and dir is
  // (0, 1), pointing from far to near.
  const double n[2] = {(points[0][0] + points[1][0]) / 2.0, (points[0][1] + points[1][1]) / 2.0};
  const double far[2] = {(points[2][0] + points[3][0]) / 2.0, (points[2][1] + points[3][1]) / 2.0};
  const double l = hypot(n[0] - far[0], n[1] - far[1]);
  double dir[2] = {0.0, 0.0};
  if (l > kRatioEpsilon) {
    dir[0] = (n[0] - far[0]) / l;
    dir[1] = (n[1] - far[1]) / l;
  }

  const double scale = static_cast<double>(s->GetFloat(vitrel::kFloatStateFarFadeScale)) *
                       s->GetFloat(vitrel::kFloatStateUnifiedLineRatio);
  double d0 = tables.unified->distances[0] * scale;
  double d1 = tables.unified->distances[1] * scale;
  float farScale = tables.unified->farScale;
  const FarFadeInfo* building = m_host->FindFarFadeInfo(kFarFadeBuilding);
  const bool alphaFadeOn = building != nullptr && building->enabled != 0;
  // The building distances were already multiplied by the same scale, so they compare directly
  // with d0 and d1. The fade can lower the limits but not raise them: distances 10 and 20 against
  // a fade from 5 to 200 become 5 and 20.
  if (alphaFadeOn) {
    d0 = std::min(d0, static_cast<double>(building->first.startDistance));
    d1 = std::min(d1, static_cast<double>(building->first.endDistance));
    farScale = std::min(farScale, building->first.endValue);
  }

  const double a[3] = {far[0] + dir[0] * d0, far[1] + dir[1] * d0, 0.0};
  const double b[3] = {far[0] + dir[0] * d1, far[1] + dir[1] * d1, 0.0};
  double o[3];
  for (int i = 0; i < 3; ++i) o[i] = camera.localOrigin[i] + light.originOffset[i];
  const double* k = light.direction;
  // Signed length of the offset from the light's origin along its direction; it is a true distance
  // when the direction has unit length. Negative results end up as ratio 0.
  const auto along = [&](const double p[3]) {
    return (p[0] - o[0]) * k[0] + (p[1] - o[1]) * k[1] + (p[2] - o[2]) * k[2];
  };
  // A depth range or ground length of zero gives the ratios' limits, never
  // a division by zero.
  const float nearRatio = static_cast<float>(SafeUnitRatio(along(a), light.depthRange));
  const float farRatio = static_cast<float>(SafeUnitRatio(along(b), light.depthRange));
  const float clipRatio = static_cast<float>(SafeUnitRatio(d1, l));

  // shadow implies a non-null pipeline, as it was read from the pipeline's features. The SSAO flag
  // comes from the state, so that branch checks the pointer itself.
  if (shadow) {
    pipeline->SetShadowRatios(nearRatio, farRatio);
    const float values[4] = {clipRatio, 0.0f, 0.0f, 0.0f};
    pipeline->SetLightValues(kShadowLightId, values);
  }
  if (ssao && pipeline != nullptr) pipeline->SetSsaoRatios(nearRatio, farRatio, farScale);
  MACO_STATE_LOG(
      "[this=%p]building alphaFadeOn %d shadowOn %d ssao %d nearRatio %.2f farRatio %.2f, clipRatio %.2f farScale "
      "%.2f\n",
      static_cast<void*>(this), alphaFadeOn ? 1 : 0, shadow ? 1 : 0, ssao ? 1 : 0, nearRatio, farRatio, clipRatio,
      farScale);
}

}  // namespace maco
