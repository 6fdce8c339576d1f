// The far-fade and unified building steps of the runtime state.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include "map_base/grid/grid_state_ids.h"
#include "map_base/layout/layout_ids.h"
#include "map_base/road/road_layer_ids.h"
#include "map_base/standard/standard_scene_ids.h"
#include "map_base/state/state_controler.h"
#include "map_base/state/state_constants.h"
#include "map_base/state/state_log.h"
#include "map_base/state/state_math.h"
#include "render/base/state_machine.h"

namespace maco {

namespace {

using vitrel::StateMachine;
using namespace state_rules;  // NOLINT(build/namespaces)


// Regions, type 3 and kFarFadePoi need the zoom to have reached the building zoom: with a building
// zoom of 16, zoom 15 turns them off whatever the other switches say. The remaining types look at
// their own switches alone, and an unlisted type counts as inactive.
bool IsContentActive(const StateMachine& s, int32_t contentType) {
  const bool building = s.GetInt(kIntStateCurrentZoom) >= s.GetInt(vitrel::kIntStateBuildingZoom);
  switch (contentType) {
    case kFarFadeBuilding: return s.GetBool(vitrel::kBoolStateModeRuleSwitch);
    case kFarFadeTree: return s.GetBool(vitrel::kBoolStateRuntimeTree);
    case kFarFadeRegion: return building && s.GetBool(kStandardBoolAreasOn);
    case kFarFadeType3: return building;
    case kFarFadeIndexModel: return s.GetBool(vitrel::kBoolStateRuntimeIndexModel);
    case kFarFadeIndoor: return s.GetBool(vitrel::kBoolStateRuntimeIndoor);
    case kFarFadePoi:
      return building && s.GetBool(vitrel::kBoolStateRuntimePoi) && !s.GetBool(vitrel::kBoolStateInStateList);
    case kFarFadeType7:
    case kFarFadeType8:
      return s.GetBool(vitrel::kBoolStateFarFadeContentA) || s.GetBool(vitrel::kBoolStateFarFadeContentB);
    default: return false;
  }
}

// Looks up the configuration id first and then the key; a miss at either step gives null, not a
// default entry. The pointer leads into the map's own storage, so it must not outlive the entry.
template <typename Entry>
const Entry* FindEntry(const std::unordered_map<int32_t, std::unordered_map<int32_t, Entry>>& byId, int32_t id,
                       int32_t key) {
  if (id == kNoId) return nullptr;
  const auto config = byId.find(id);
  if (config == byId.end()) return nullptr;
  const auto entry = config->second.find(key);
  return entry == config->second.end() ? nullptr : &entry->second;
}

// A type without a configuration yields kNoId, which FindEntry turns into null, so the two calls
// chain without a test between them.
int32_t FindId(const std::unordered_map<int32_t, int32_t>& ids, int32_t contentType) {
  const auto it = ids.find(contentType);
  return it == ids.end() ? kNoId : it->second;
}

}  // namespace

// Rebuilds the fade record and the on/off state parameter of each content type. The camera must be
// tilted and some fade configured; then the ground points under the screen's centre and bottom
// edge give one position and direction shared by all types. UpdateUnifiedState reads the building
// record left here, so a change to what disAlpha holds also reaches shadows and SSAO.
void StateControler::UpdateFarFadeParam() {
  StateMachine* s = m_host->GetStates();
  RuntimeStateTables& tables = m_host->GetTables();
  const FarFadeConfig& config = tables.farFade;
  // Parameters and records go together: a building record left behind would still cap the
  // distances in UpdateUnifiedState after fading has ended.
  const auto clearAll = [&]() {
    for (int32_t type = 0; type < kFarFadeContentTypes; ++type) s->SetBool(FarFadeStateId(type), false);
    tables.farFadeInfos.clear();
  };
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
  if (!m_host->ScreenToGround(w / 2.0f, h / 2.0f, centre) || !m_host->ScreenToGround(w / 2.0f, h, bottom)) {
    // Without the ground under the view there is no fade direction.
    clearAll();
    return;
  }
  float dir[3] = {0.0f, 0.0f, 0.0f};
  const double dx = centre[0] - bottom[0];
  const double dy = centre[1] - bottom[1];
  const double length = sqrt(dx * dx + dy * dy);
  // The vector runs over the ground from the bottom of the screen to its centre. If the two points
  // nearly coincide it stays zero, which avoids dividing by a vanishing length.
  if (length > kRatioEpsilon) {
    dir[0] = static_cast<float>(dx / length);
    dir[1] = static_cast<float>(dy / length);
  }
  float posInWorld[3];
  float posInCenter[3];
  for (int i = 0; i < 3; ++i) {
    posInWorld[i] = static_cast<float>(bottom[i]);
    // The subtraction is done in doubles before narrowing: near 200000000 a float moves in steps
    // of 16, so subtracting two floats would lose small offsets.
    posInCenter[i] = static_cast<float>(bottom[i] - camera.localOrigin[i]);
  }
  const float zoom = s->GetFloat(kFloatStateStyleZoom);
  // UpdateUnifiedState multiplies its distances by the same product, which lets it compare them
  // with disAlpha directly.
  const float scale = s->GetFloat(vitrel::kFloatStateFarFadeScale) * s->GetFloat(vitrel::kFloatStateUnifiedLineRatio);
  const int32_t key = s->GetInt(vitrel::kIntStateMapModeTimeState);

  // Per-frame caches: results by configuration id, alpha configurations
  // passed to the pipeline in this frame's order.
  std::unordered_map<int32_t, std::array<float, 4>> alphaResults;
  std::unordered_map<int32_t, std::array<float, 4>> colorResults;
  std::vector<int32_t> passed;
  RuntimePipeline* pipeline = m_host->GetPipeline();

  for (int32_t type = 0; type < kFarFadeContentTypes; ++type) {
    FarFadeInfo& info = tables.farFadeInfos[type];
    const int32_t param = FarFadeStateId(type);
    if (!IsContentActive(*s, type)) {
      s->SetBool(param, false);
      continue;
    }
    const int32_t alphaId = FindId(config.alphaIds, type);
    const int32_t colorId = config.colorFade ? FindId(config.colorIds, type) : kNoId;
    const FarFadeAlphaEntry* alpha = FindEntry(config.alphaEntries, alphaId, key);
    const FarFadeColorEntry* color = FindEntry(config.colorEntries, colorId, key);
    info.alphaEnable = alpha != nullptr && alpha->enable != 0 ? 1 : 0;
    info.colorEnable = color != nullptr && color->enable != 0 ? 1 : 0;
    if (info.alphaEnable == 0 && info.colorEnable == 0) {
      s->SetBool(param, false);
      continue;
    }
    info.dirEnable = 1;
    memcpy(info.dir, dir, sizeof dir);
    memcpy(info.posInWorld, posInWorld, sizeof posInWorld);
    memcpy(info.posInCenter, posInCenter, sizeof posInCenter);

    if (alpha != nullptr) {
      auto cached = alphaResults.find(alphaId);
      // Types with the same configuration id share one result. The scale applies to start and end
      // alone: at scale 0.5, 100 and 300 become 50 and 150, while the third and fourth values pass
      // unchanged.
      if (cached == alphaResults.end()) {
        cached = alphaResults.emplace(alphaId, std::array<float, 4>{alpha->start * scale, alpha->end * scale,
                                                                    alpha->third, alpha->fourth})
                     .first;
      }
      memcpy(info.disAlpha, cached->second.data(), sizeof info.disAlpha);
    }
    if (color != nullptr) {
      auto cached = colorResults.find(colorId);
      if (cached == colorResults.end()) {
        float values[4];
        // The colour values depend on the style zoom, and the first two are converted to building
        // units. If ValuesAt fails, nothing is cached, so the next type with this id asks again,
        // and disColor is not written.
        if (color->ValuesAt(zoom, values)) {
          values[0] *= kBuildingUnitsPerMetre;
          values[1] *= kBuildingUnitsPerMetre;
          cached = colorResults.emplace(colorId, std::array<float, 4>{values[0], values[1], values[2], values[3]}).first;
        }
      }
      if (cached != colorResults.end()) memcpy(info.disColor, cached->second.data(), sizeof info.disColor);
    }

    int32_t infoIdx = kNoId;
    if (info.alphaEnable != 0) {
      // An alpha configuration is passed to the pipeline once per call, in order of first use. If
      // types 0 and 2 both use id 7, type 0 passes it as index 0 and type 2 finds it in the list
      // and passes nothing. A type with colour fading alone keeps kNoId.
      for (size_t i = 0; i < passed.size(); ++i) {
        if (passed[i] == alphaId) infoIdx = static_cast<int32_t>(i);
      }
      if (infoIdx == kNoId) {
        FarFadeBlockEntry entry;
        entry.alphaEnable = true;
        entry.dirEnable = true;
        memcpy(entry.posInCenter, info.posInCenter, sizeof entry.posInCenter);
        memcpy(entry.dir, info.dir, sizeof entry.dir);
        memcpy(entry.disAlpha, info.disAlpha, sizeof entry.disAlpha);
        memcpy(entry.further, info.disColor, sizeof entry.further);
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
        s->GetInt(vitrel::kIntStateMapState), s->GetInt(vitrel::kIntStateMapTime), zoom, info.alphaEnable,
        info.colorEnable, info.disAlpha[0], info.disAlpha[1], info.disAlpha[2], info.disAlpha[3], info.disColor[0],
        info.disColor[1], info.disColor[2], info.disColor[3], info.posInCenter[0], info.posInCenter[1],
        info.posInCenter[2], info.posInWorld[0], info.posInWorld[1], info.posInWorld[2], info.dirEnable, info.dir[0],
        info.dir[1], info.dir[2]);
    s->SetBool(param, true);
  }
}

// Turns the unified distances into depth ratios for shadows and SSAO. They are laid off from the
// middle of the view's far edge towards the near edge; the two ground points found this way are
// projected onto the light direction and related to the light's depth range. A missing input ends
// the call before any ratio is set.
void StateControler::UpdateUnifiedState() {
  StateMachine* s = m_host->GetStates();
  RuntimeStateTables& tables = m_host->GetTables();
  if (!tables.unified.has_value()) return;
  RuntimePipeline* pipeline = m_host->GetPipeline();
  // A true shadow implies a pipeline, so the shadow branch below uses it unchecked; ssao comes
  // from the state machine and needs its own null test.
  const bool shadow = pipeline != nullptr && (pipeline->GetRequestedFeatures() & kPipelineBitShadow) != 0;
  const bool ssao = s->GetBool(vitrel::kBoolStateSsaoRunning);
  if (!shadow && !ssao) return;

  double points[kQuadPoints][2] = {};
  const vitrel::Value& quad = s->GetValue(vitrel::kValueStateViewQuad + kShadowQuadFamily);
  if (quad.GetSize() < sizeof points || quad.Data() == nullptr) return;
  memcpy(points, quad.Data(), sizeof points);
  RuntimeCamera camera;
  ShadowLightData light;
  if (!m_host->GetCamera(&camera) || !m_host->GetShadowLight(&light)) return;

  // Points 0 and 1 form one edge, 2 and 3 the opposite one. With midpoints n = (0, 0) and far =
  // (0, 1000), l is 1000 and dir is (0, -1), so d0 = 200 puts a at (0, 800).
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
  const auto building = tables.farFadeInfos.find(kFarFadeBuilding);
  const bool alphaFadeOn = building != tables.farFadeInfos.end() && building->second.alphaEnable != 0;
  // Building fade can shorten the distances but never lengthen them: a unified 300 against a fade
  // of 200 gives 200. The fourth fade value caps farScale in the same way.
  if (alphaFadeOn) {
    d0 = std::min(d0, static_cast<double>(building->second.disAlpha[0]));
    d1 = std::min(d1, static_cast<double>(building->second.disAlpha[1]));
    farScale = std::min(farScale, building->second.disAlpha[3]);
  }

  const double a[3] = {far[0] + dir[0] * d0, far[1] + dir[1] * d0, 0.0};
  const double b[3] = {far[0] + dir[0] * d1, far[1] + dir[1] * d1, 0.0};
  double o[3];
  for (int i = 0; i < 3; ++i) o[i] = camera.localOrigin[i] + light.originOffset[i];
  const double* k = light.direction;
  // Projects the offset of p from the light's origin onto the light direction; the result is a
  // true distance if that direction has unit length.
  const auto along = [&](const double p[3]) {
    return (p[0] - o[0]) * k[0] + (p[1] - o[1]) * k[1] + (p[2] - o[2]) * k[2];
  };
  // A depth range or ground length of zero gives the ratios' limits, never
  // a division by zero.
  const float nearRatio = static_cast<float>(SafeUnitRatio(along(a), light.depthRange));
  const float farRatio = static_cast<float>(SafeUnitRatio(along(b), light.depthRange));
  // Unlike the two ratios above, this one is measured along the ground, relating d1 to the view's
  // length l.
  const float clipRatio = static_cast<float>(SafeUnitRatio(d1, l));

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
