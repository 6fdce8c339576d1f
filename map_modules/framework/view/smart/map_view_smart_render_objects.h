// The view's smart-grid render objects and the label animation side of
// its smart-map scenes: the item highlights and highlight records the
// scenes' selections set, the placemark whose alias is drawn selected, and
// the template animations handed to the view's label animation service.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <set>
#include <string>
#include <vector>

#include "smartmap/scene/smart_scene_services.h"

namespace vitrel {
class Framework;
}

namespace veld {

class MapViewSmartRenderObjects : public smartmap::SmartRenderObjects, public smartmap::SmartLabelAnimations {
 public:
  // `framework` (may be null: no animation is taken) outlives this object.
  explicit MapViewSmartRenderObjects(vitrel::Framework* framework) : m_framework(framework) {}

  // smartmap::SmartRenderObjects
  // Placeholder: the highlights and the alias are kept here; the view's
  // smart-grid render objects that draw them highlighted are not built.
  void setItemHighlight(int32_t renderId, bool on) override;
  void applyHighlight(const smartmap::SmartHighlightRecord& record) override;
  void setSelectedAliasId(const std::string& placemarkId) override { m_selectedAlias = placemarkId; }

  // smartmap::SmartLabelAnimations: over the framework's label animation
  // service (false without one).
  bool add(const smartmap::SmartLabelAnimationPlay& play) override;
  void stop(int32_t token) override;
  // Placeholder: the label animation service cannot resume a stopped
  // animation yet; the token is only recorded.
  void resume(int32_t token) override { m_resumed.push_back(token); }

  bool isHighlighted(int32_t renderId) const { return m_highlighted.count(renderId) != 0; }
  const std::vector<smartmap::SmartHighlightRecord>& appliedHighlights() const { return m_applied; }
  const std::string& selectedAliasId() const { return m_selectedAlias; }
  const std::vector<int32_t>& resumed() const { return m_resumed; }

 private:
  vitrel::Framework* m_framework;
  std::set<int32_t> m_highlighted;
  std::vector<smartmap::SmartHighlightRecord> m_applied;
  std::string m_selectedAlias;
  std::vector<int32_t> m_resumed;
};

}  // namespace veld
