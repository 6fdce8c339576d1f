// A map posture with a camera set of its own, for tests that need a working
// camera without a map view: a bare framework with the standard engine
// parameters, its map and globe camera controls, and a posture that owns
// the set. The per-level tables allow a pitch of up to 60 degrees with a
// field of view of 45 degrees at every level. The view is `width` x
// `height` pixels, centred on the world at zoom level 10.
#pragma once

#include <stdint.h>

#include <memory>
#include <utility>
#include <vector>

#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/framework.h"

namespace veld {
namespace maptest {

class MapPostureRig {
 public:
  static constexpr double kWorldMiddle = 134217728.0;

  explicit MapPostureRig(int32_t width = 800, int32_t height = 600) {
    m_framework.GetStateMachine()->SetupEntries();
    setLevelTable(vitrel::kValueStateCamerasLandscape, [](int32_t) {
      return std::vector<float>{60.0f, 45.0f, 100.0f};
    });
    setLevelTable(vitrel::kValueStateCamerasPortrait, [](int32_t) { return std::vector<float>{60.0f, 45.0f, 100.0f}; });
    m_registry.createDefaultControls(&m_framework);
    auto set = std::make_unique<CZvCameraControlSet>();
    set->bind(&m_framework, m_registry);
    m_posture = vitrel::SmartPtr<CMapPostureImpl>::Adopt(new CMapPostureImpl(nullptr, std::move(set)));
    m_posture->setChangedSize(width, height, 1.0f);
    m_posture->setZoomLevel(10.0f);
    m_posture->setMapCenter(kWorldMiddle, kWorldMiddle, 0.0);
    m_posture->recalculate();
  }
  ~MapPostureRig() { m_posture = nullptr; }
  MapPostureRig(const MapPostureRig&) = delete;
  MapPostureRig& operator=(const MapPostureRig&) = delete;

  CMapPostureImpl& posture() { return *m_posture; }
  CMapPostureImpl* operator->() { return m_posture.Get(); }
  vitrel::Framework& framework() { return m_framework; }
  vitrel::StateMachine* states() { return m_framework.GetStateMachine(); }

  // Value parameter `id` := per-level (max pitch, fov, far) rows for levels
  // 0..20, each level taken from `row(level)`.
  template <class RowFn>
  void setLevelTable(int32_t id, RowFn row) {
    std::vector<float> data;
    for (int32_t level = 0; level <= 20; ++level) {
      const std::vector<float> r = row(level);
      data.insert(data.end(), r.begin(), r.end());
    }
    vitrel::Value v;
    if (v.SetBytes(data.data(), static_cast<uint32_t>(data.size() * sizeof(float)), 9)) states()->SetValue(id, v);
  }

 private:
  vitrel::Framework m_framework;
  CZvCameraRegistry m_registry;
  vitrel::SmartPtr<CMapPostureImpl> m_posture;
};

}  // namespace maptest
}  // namespace veld
