#include "map_lane/service/lane_overlay_registry.h"

#include <algorithm>
#include <utility>

namespace lane {

LaneOverlayRegistry::LaneOverlayRegistry() : m_list(std::make_shared<const List>()) {}

LaneOverlayRegistry::~LaneOverlayRegistry() = default;

std::shared_ptr<const LaneOverlayRegistry::List> LaneOverlayRegistry::Snapshot() const {
  return std::atomic_load(&m_list);
}

void LaneOverlayRegistry::AddOverlay(std::shared_ptr<ILaneOverlay> overlay) {
  if (overlay == nullptr) return;
  std::lock_guard<std::mutex> lock(m_writers);
  auto next = std::make_shared<List>(*Snapshot());
  next->push_back(std::move(overlay));
  std::atomic_store(&m_list, std::shared_ptr<const List>(std::move(next)));
}

bool LaneOverlayRegistry::RemoveOverlay(const ILaneOverlay* overlay) {
  std::lock_guard<std::mutex> lock(m_writers);
  auto next = std::make_shared<List>(*Snapshot());
  auto found = std::find_if(next->begin(), next->end(),
                            [overlay](const std::shared_ptr<ILaneOverlay>& o) { return o.get() == overlay; });
  if (found == next->end()) return false;
  next->erase(found);
  std::atomic_store(&m_list, std::shared_ptr<const List>(std::move(next)));
  return true;
}

std::shared_ptr<ILaneOverlay> LaneOverlayRegistry::FindOverlay(int32_t code) const {
  const std::shared_ptr<const List> list = Snapshot();
  for (auto it = list->rbegin(); it != list->rend(); ++it) {
    if ((*it)->laneOverlayCode() == code) return *it;
  }
  return nullptr;
}

size_t LaneOverlayRegistry::DrawOverlays(void* target, int32_t code, int32_t layerId) {
  const std::shared_ptr<const List> list = Snapshot();
  PrepareTarget(target);
  size_t drawn = 0;
  for (const std::shared_ptr<ILaneOverlay>& overlay : *list) {
    if (overlay->laneOverlayCode() != code) continue;
    overlay->drawLaneOverlay(target, overlay->laneRenderParameter(layerId));
    ++drawn;
  }
  return drawn;
}

size_t LaneOverlayRegistry::Size() const { return Snapshot()->size(); }

}  // namespace lane
