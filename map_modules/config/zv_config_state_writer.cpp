/*
 * Copies settings from the configuration manager into a view's state machine, as single ints,
 * bools and floats and as byte blocks for whole tables. UpdateConfig makes the full pass and calls
 * the table methods, which can also be called alone to refresh just their part. The label border
 * width and the debug switches go to process-wide atomics instead, so views share them. The camera
 * tables and the bound factors are chosen by states already in the machine, so those states have
 * to be current before the methods run.
 */
#include "map_modules/config/zv_config_state_writer.h"

#include <atomic>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/config/zv_config_manager.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"

namespace {

// Kind of the byte blocks written to the value states.
constexpr uint32_t kConfigValueBytes = 13;
// Levels of the camera, density and terrain tables.
constexpr int32_t kConfigLevels = 21;

std::atomic<uint32_t> g_configLabelBorderWidth{2};
std::atomic<bool> g_configDebugSwitches[4];

// The block is raw memory, so the caller's array layout is the format a reader of the state gets:
// row after row, with no count or level in front.
void ConfigSetBytes(vitrel::StateMachine* states, int32_t id, const void* data, uint32_t size) {
  vitrel::Value value;
  value.SetBytes(data, size, kConfigValueBytes);
  states->SetValue(id, value);
}

// The navigation states of the camera state slots.
bool ConfigNaviState(const vitrel::StateMachine* states) {
  const int32_t state = states->GetInt(vitrel::kIntStateMapState);
  return state == 4 || state == 15 || state == 22 || state == 24;
}

}  // namespace

uint32_t CZvConfigStateWriter::GetLabelBorderWidth() { return g_configLabelBorderWidth.load(); }

// The range test comes first, so an index such as -1 or 4 answers false without touching the
// array.
bool CZvConfigStateWriter::GetDebugSwitch(int32_t index) {
  return index >= 0 && index < 4 && g_configDebugSwitches[index].load();
}

// The call is counted before the null check, so one without states still raises GetConfigUpdates.
void CZvConfigStateWriter::UpdateConfig(vitrel::StateMachine* states, CZvMapCameraControl* camera) {
  ++m_configUpdates;
  if (states == nullptr) return;
  CZvConfigManager* config = m_configManager;
  // Without a manager the pass still runs, so earlier settings are overwritten with 0 and false
  // rather than kept.
  auto item = [config](int32_t slot, int32_t index) { return config != nullptr ? config->GetItemInt(slot, index) : 0; };
  auto flag = [config](int32_t slot, int32_t index) { return config != nullptr && config->GetItemBool(slot, index); };
  // Masks.
  states->SetInt(vitrel::kIntStateContentMask,
                 config != nullptr ? static_cast<int32_t>(config->GetContentMask(config->GetCurrentSet())) : 0);
  states->SetInt(vitrel::kIntStateOptionMask, config != nullptr ? static_cast<int32_t>(config->GetOptionMask()) : 0);
  // Platform.
  states->SetInt(vitrel::kIntStateLowMemory, item(kConfigPlatform, 13));
  states->SetInt(vitrel::kIntStatePitchMode, item(kConfigPlatform, 1));
  states->SetInt(vitrel::kIntStatePlatformState, item(kConfigPlatform, 7));
  states->SetBool(vitrel::kBoolStateJunctionViewCar, item(kConfigPlatform, 2) != 0);
  states->SetBool(vitrel::kBoolStateJunctionViewCapture, item(kConfigPlatform, 3) != 0);
  // This flag and the label scale below are fixed values, written even when there is no manager.
  states->SetBool(vitrel::kBoolStateUserParamsApplied, true);
  states->SetFloat(vitrel::kFloatStateLabelScale, 2.5f);
  // Debug.
  states->SetBool(vitrel::kBoolStateShowGridLine, flag(kConfigDebug, 1));
  states->SetBool(vitrel::kBoolStateDrawPoiBound, flag(kConfigDebug, 2));
  states->SetBool(vitrel::kBoolStateShowPoiFilter, flag(kConfigDebug, 2));
  // The item numbers have gaps while the state ids are consecutive, so the position in this list
  // picks the state: item 10, at index 3, lands in kIntStateDebugItemFirst + 3. Reordering the
  // list would send values to other states.
  const int32_t debugItems[8] = {3, 4, 5, 10, 11, 13, 14, 15};
  for (int32_t i = 0; i < 8; ++i)
    states->SetInt(vitrel::kIntStateDebugItemFirst + i, item(kConfigDebug, debugItems[i]));
  const int32_t switchItems[4] = {6, 9, 12, 16};
  for (int32_t i = 0; i < 4; ++i) {
    // Switches are only turned on here: an item that returns to 0 leaves its switch set. The
    // position counts again, so item 9 sets switch 1.
    if (item(kConfigDebug, switchItems[i]) != 0) g_configDebugSwitches[i].store(true);
  }
  // Platform switch and label border.
  states->SetBool(vitrel::kBoolStateLabelFadeOut, flag(kConfigPlatform, 17));
  // A missing manager yields 0 here, which replaces the initial width of 2.
  const uint32_t border = static_cast<uint32_t>(item(kConfigPlatform, 5));
  g_configLabelBorderWidth.store(border);
  VELD_LOGI("label", "[this=%p]SetLabelBorderWidth = %u", m_logOwner, border);
  // Tables.
  UpdateCameraTables(states);
  UpdateDpiConfig(states, camera, kConfigDpi);
  UpdateDemTable(states);
  UpdateBoundFactors(states, camera);
  // Grid.
  int32_t grid[5];
  for (int32_t i = 0; i < 5; ++i) grid[i] = item(kConfigGrid, i);
  ConfigSetBytes(states, vitrel::kValueStateGrid, grid, sizeof grid);
}

void CZvConfigStateWriter::UpdateCameraTables(vitrel::StateMachine* states) const {
  if (states == nullptr) return;
  const bool navi = ConfigNaviState(states);
  for (int32_t landscape = 1; landscape >= 0; --landscape) {
    // Zeroed anew for each orientation, so a level without a camera entry reads 0, 0, 0 in
    // portrait instead of keeping the landscape numbers. Row 0 stays zero because the lookup
    // starts at level 1.
    float table[kConfigLevels][3] = {};
    for (int32_t level = 1; level < kConfigLevels && m_configManager != nullptr; ++level) {
      CfgCameraParam camera;
      if (m_configManager->GetStateCameraParam(landscape != 0, navi, level, &camera)) {
        table[level][0] = camera.maxPitchAngle;
        table[level][1] = camera.fovAngle;
        table[level][2] = camera.horizonFar;
      }
    }
    ConfigSetBytes(states, landscape != 0 ? vitrel::kValueStateCamerasLandscape : vitrel::kValueStateCamerasPortrait,
                   table, sizeof table);
  }
}

void CZvConfigStateWriter::UpdateDpiConfig(vitrel::StateMachine* states, CZvMapCameraControl* camera,
                                           int32_t type) const {
  if (states == nullptr) return;
  float scales[kConfigLevels];
  for (int32_t level = 0; level < kConfigLevels; ++level) {
    scales[level] = m_configManager != nullptr ? m_configManager->GetScaleByLevel(level, type)
                                               : static_cast<float>(MapCoreLevelScale(level));
    VELD_LOGI("dpi", "[this=%p]type = %d level = %d dpi = %f", m_logOwner, type, level, scales[level]);
  }
  ConfigSetBytes(states, vitrel::kValueStateLevelScales, scales, sizeof scales);
  // The level scales are already written at this point; without a camera the two floats below keep
  // their previous values.
  if (camera == nullptr) return;
  camera->reapplyCenter();
  const float scale = camera->param().logicalZoomScale;
  const double u = camera->unitsPerPixelAt(12.0f, scale);
  // With u = 2 this gives 256 / 2 / 2.8, about 45.7. A zero, negative or NaN reading stores 0
  // instead of dividing by it.
  states->SetFloat(vitrel::kFloatStateGlobalZoomScale, u > 0.0 ? static_cast<float>(256.0 / u / 2.8) : 0.0f);
  states->SetFloat(vitrel::kFloatStateLevel19UnitsPerPixel, static_cast<float>(camera->unitsPerPixelAt(19.0f, scale)));
}

void CZvConfigStateWriter::UpdateDemTable(vitrel::StateMachine* states) const {
  if (states == nullptr) return;
  float table[kConfigLevels][5];
  for (int32_t level = 0; level < kConfigLevels; ++level) {
    float* record = table[level];
    // Defaults go in first, so a level without a terrain entry, or a missing manager, yields 1, 1,
    // 1, 55, 60 and not the zeros that the camera tables use for a gap.
    record[0] = 1.0f;
    record[1] = 1.0f;
    record[2] = 1.0f;
    record[3] = 55.0f;
    record[4] = 60.0f;
    CfgDemParam dem;
    if (m_configManager != nullptr && m_configManager->GetDemParam(level, &dem)) {
      record[0] = dem.baseNormalScale;
      record[1] = dem.normalScale;
      record[2] = dem.elevationScale;
      record[3] = dem.latitudeHideNormalLow;
      record[4] = dem.latitudeHideNormalHigh;
    }
  }
  ConfigSetBytes(states, vitrel::kValueStateDem, table, sizeof table);
}

void CZvConfigStateWriter::UpdateBoundFactors(const vitrel::StateMachine* states, CZvMapCameraControl* camera) const {
  if (camera == nullptr || states == nullptr) return;
  auto found = m_boundFactors.find(states->GetInt(vitrel::kIntStateMapModeState));
  // A map mode without factors of its own gets the defaults, so the camera does not keep those of
  // the previous mode.
  camera->setBoundFactors(found != m_boundFactors.end() ? found->second : m_defaultBoundFactors);
}

void CZvConfigStateWriter::UpdatePlatformState(vitrel::StateMachine* states) const {
  if (states == nullptr) return;
  // The same item that UpdateConfig writes, refreshed here without touching other states or the
  // update count.
  states->SetInt(vitrel::kIntStatePlatformState,
                 m_configManager != nullptr ? m_configManager->GetItemInt(kConfigPlatform, 7) : 0);
}
