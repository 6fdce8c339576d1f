// The render controller of a per-view framework.
#pragma once

#include <stdint.h>

// Placeholder: keeps the mask switch and counts its frame steps; controls no
// rendering yet.
class CZvRenderControler {
 public:
  CZvRenderControler() {}
  ~CZvRenderControler() {}
  CZvRenderControler(const CZvRenderControler&) = delete;
  CZvRenderControler& operator=(const CZvRenderControler&) = delete;

  // Shows or hides the mask layer.
  void SetShowMask(bool show) { m_showMask = show; }
  bool IsShowMask() const { return m_showMask; }
  // Frame steps around the map's update, culling and render (counted).
  void PreUpdate() { ++m_preUpdates; }
  void PreCulling() { ++m_preCullings; }
  void PostRenderMap() { ++m_postRenderMaps; }
  int32_t getPreUpdateCount() const { return m_preUpdates; }
  int32_t getPreCullingCount() const { return m_preCullings; }
  int32_t getPostRenderMapCount() const { return m_postRenderMaps; }

 private:
  bool m_showMask = false;
  int32_t m_preUpdates = 0;
  int32_t m_preCullings = 0;
  int32_t m_postRenderMaps = 0;
};
