// The overlay scene of a view: it reads the overlays facet's arrays under
// the facet's mutex when the view culls and lays the overlays out in
// ascending priority.
#pragma once

#include <stdint.h>

#include <atomic>
#include <vector>

#include "map_modules/business/overlay/map_overlay_types.h"

namespace qtk {
class Mutex;
}  // namespace qtk

namespace veld {

// Placeholder: keeps what the facet hands it and the overlays-changed mark;
// it culls and lays out nothing (its state answers false, its rectangle
// 0, 0).
class CMapOverlayScene {
 public:
  CMapOverlayScene() = default;
  CMapOverlayScene(const CMapOverlayScene&) = delete;
  CMapOverlayScene& operator=(const CMapOverlayScene&) = delete;

  void initOverlayScene(qtk::Mutex* mutex, const std::vector<MapOverlayWrap>* overlays,
                        const std::vector<MapOverlayWrap>* store);
  bool isInitialised() const { return m_overlays.load() != nullptr; }
  void setOverlaysChanged();
  // The mark, cleared by the read.
  bool takeOverlaysChanged() { return m_changed.exchange(false); }
  int32_t getChangeCount() const { return m_changes.load(); }
  bool getSceneState() const { return false; }
  const int32_t* getSceneRect() const { return m_rect; }

 private:
  std::atomic<qtk::Mutex*> m_mutex{nullptr};
  std::atomic<const std::vector<MapOverlayWrap>*> m_overlays{nullptr};
  std::atomic<const std::vector<MapOverlayWrap>*> m_store{nullptr};
  std::atomic<bool> m_changed{false};
  std::atomic<int32_t> m_changes{0};
  int32_t m_rect[2] = {0, 0};
};

}  // namespace veld
