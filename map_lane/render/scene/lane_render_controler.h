// The per-frame show decision of the lane scene: zoom level, cloud style
// readiness, network and offline lane map data, fade in and fade out. It
// keeps its decisions in the scene state's signs and copies them into the
// framework's states, where the view and others read them.
//
// Threads: the logic thread of the view.
// The body reads the lane scene that holds it: lane_render_scene_controler.cpp.
#pragma once

#include <stdint.h>

#include <functional>

#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

namespace lane {

class CZvLaneRenderScene;

class CZvLaneRenderControler {
 public:
  // The view's zoom level.
  using ZoomReader = std::function<float()>;
  // Whether offline lane map data covers a grid of the road scene's cache.
  using OfflineDataProbe = std::function<bool()>;
  // The monotonic clock in microseconds.
  using MicrosClock = std::function<int64_t()>;

  CZvLaneRenderControler(vitrel::Framework* framework, CZvLaneRenderScene* scene);

  // The show decision of this frame (see the scene state's signs).
  bool CheckFunc();
  // Scene operation 34, and for the low-level scene the network state of
  // the framework: allows lane rendering with a usable network, unless
  // offline lane map data disables it.
  void UpdateNetWorkState(bool usable);
  // While the network is not usable: marks offline lane map data in the
  // road scene's grid cache (lane render state 2).
  void EnableByOfflineMap();
  // A visible lane grid has a usable resource (valid, or loaded to
  // expanded).
  bool CheckExsitLaneRender() const;
  void SetFadeIn(bool fading);
  void SetFadeOut(bool fading);
  bool IsFading() const;
  // Ends the painter's fade timers of the fades that are set.
  void FinishFades();

  bool m_bShowLaneRenderLast = false;
  bool m_bNetworkUsable = true;

  // Replace the readers (tests); by default the zoom comes from the view's
  // user parameters, the offline probe searches the road scene's grids
  // through the view's data access, the clock is the monotonic one.
  void SetZoomReader(ZoomReader reader) { m_zoom = std::move(reader); }
  void SetOfflineDataProbe(OfflineDataProbe probe) { m_offline = std::move(probe); }
  void SetMicrosClock(MicrosClock clock) { m_clock = std::move(clock); }

 private:
  bool RoadGridsHaveOfflineData() const;
  void ReactToOfflineData(int32_t zoom);
  int32_t IntState(int32_t id) const;
  void SetIntState(int32_t id, int32_t value);
  void SetBoolState(int32_t id, bool value);
  float Zoom() const;
  // Whether object 3 of the framework's object registry answers that full
  // lane-level tiles draw at `zoom`. The object is looked up again only
  // when the registry changed.
  bool FullLanesDrawAt(float zoom);

  vitrel::Framework* m_framework;
  vitrel::SmartPtr<vitrel::RefCounted> m_dataQuery;
  uint64_t m_dataQueryChanges = ~uint64_t{0};
  CZvLaneRenderScene* m_scene;
  ZoomReader m_zoom;
  OfflineDataProbe m_offline;
  MicrosClock m_clock;
};

}  // namespace lane
