/*
 * Holds the overlays in a list that is not changed once it is shared. Adding and removing build a
 * new list and hand it over through Update, while finding, counting and drawing each work on one
 * snapshot from start to end.
 */
#include "map_lane/service/lane_overlay_registry.h"

#include <algorithm>
#include <utility>

namespace lane {

LaneOverlayRegistry::LaneOverlayRegistry() : m_list(std::make_shared<const List>()) {}

LaneOverlayRegistry::~LaneOverlayRegistry() = default;

void LaneOverlayRegistry::AddOverlay(std::shared_ptr<ILaneOverlay> overlay) {
  if (overlay == nullptr) return;
  m_list.Update([&overlay](const std::shared_ptr<const List>& current, std::shared_ptr<const List>* next) {
    auto list = std::make_shared<List>(*current);
    list->push_back(std::move(overlay));
    *next = std::move(list);
    return true;
  });
}

bool LaneOverlayRegistry::RemoveOverlay(const ILaneOverlay* overlay) {
  return m_list.Update([overlay](const std::shared_ptr<const List>& current, std::shared_ptr<const List>* next) {
    auto found = std::find_if(current->begin(), current->end(),
                              [overlay](const std::shared_ptr<ILaneOverlay>& o) { return o.get() == overlay; });
    if (found == current->end()) return false;
    // The new list joins the parts on either side of the match: removing B from [A, B, C] copies
    // [A] first and then appends [C].
    auto list = std::make_shared<List>(current->begin(), found);
    list->insert(list->end(), found + 1, current->end());
    *next = std::move(list);
    return true;
  });
}

std::shared_ptr<ILaneOverlay> LaneOverlayRegistry::FindOverlay(int32_t code) const {
  const qtk::SharedSnapshot<List>::Read list(m_list);
  for (auto it = list->rbegin(); it != list->rend(); ++it) {
    if ((*it)->laneOverlayCode() == code) return *it;
  }
  return nullptr;
}

size_t LaneOverlayRegistry::DrawOverlays(void* target, int32_t code, int32_t layerId) {
  // The snapshot is held for the whole call, so an overlay removed meanwhile is still drawn and
  // stays alive until the loop is done.
  const qtk::SharedSnapshot<List>::Read list(m_list);
  // Runs even when no overlay has this code and the result is 0.
  PrepareTarget(target);
  size_t drawn = 0;
  for (const std::shared_ptr<ILaneOverlay>& overlay : *list) {
    if (overlay->laneOverlayCode() != code) continue;
    overlay->drawLaneOverlay(target, overlay->laneRenderParameter(layerId));
    ++drawn;
  }
  return drawn;
}

size_t LaneOverlayRegistry::Size() const {
  const qtk::SharedSnapshot<List>::Read list(m_list);
  return list->size();
}

}  // namespace lane
