// How a view's user parameters copy the engine configuration document into
// the view's state machine: the whole configuration (UpdateConfig) and the
// partial updates that follow a profile switch or a map mode change (the
// camera tables, the density scales, the terrain table, the bound factors
// and the platform state). It keeps the configuration manager it reads,
// the bound factor table and the process-wide label border width and debug
// switches that the configuration sets.
//
// Threads: the view's logic thread; the process-wide values are atomics.
#pragma once

#include <stdint.h>

#include <map>
#include <vector>

class CZvConfigManager;
class CZvMapCameraControl;

namespace vitrel {
class StateMachine;
}  // namespace vitrel

class CZvConfigStateWriter {
 public:
  // `logOwner` is the address the log lines show.
  explicit CZvConfigStateWriter(const void* logOwner) : m_logOwner(logOwner) {}

  // The configuration read (not owned; null reads every item as 0).
  void SetConfigManager(CZvConfigManager* manager) { m_configManager = manager; }
  CZvConfigManager* GetConfigManager() const { return m_configManager; }

  // Everything, in the document's order, then the tables below; counted.
  void UpdateConfig(vitrel::StateMachine* states, CZvMapCameraControl* camera);
  // Value states 21 (landscape) and 22 (portrait) from the camera state
  // slots of the current navigation state.
  void UpdateCameraTables(vitrel::StateMachine* states) const;
  // Value state 20 from the density slot `type` (9 or 11), then floats 2
  // and 3 from the camera's scale.
  void UpdateDpiConfig(vitrel::StateMachine* states, CZvMapCameraControl* camera, int32_t type) const;
  // Value state 24.
  void UpdateDemTable(vitrel::StateMachine* states) const;
  // The camera takes the bound factors of int 46 (the defaults without).
  void UpdateBoundFactors(const vitrel::StateMachine* states, CZvMapCameraControl* camera) const;
  // Int 16 := configuration item (7, 7).
  void UpdatePlatformState(vitrel::StateMachine* states) const;
  void SetBoundFactors(int32_t key46, const std::vector<float>& factors) { m_boundFactors[key46] = factors; }
  // The factors of `key46`: its own, else the defaults.
  const std::vector<float>& GetBoundFactors(int32_t key46) const {
    const auto found = m_boundFactors.find(key46);
    return found != m_boundFactors.end() ? found->second : m_defaultBoundFactors;
  }
  int32_t GetConfigUpdates() const { return m_configUpdates; }

  // Process-wide label border width and sticky debug switches.
  static uint32_t GetLabelBorderWidth();
  static bool GetDebugSwitch(int32_t index);

 private:
  const void* m_logOwner;
  CZvConfigManager* m_configManager = nullptr;  // not owned
  std::map<int32_t, std::vector<float>> m_boundFactors;
  std::vector<float> m_defaultBoundFactors{1.0f, 1.8f, 1.3f, 1.3f};
  int32_t m_configUpdates = 0;
};
