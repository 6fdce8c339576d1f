// What makes the map components of scene data items for the scene
// component manager: the component kinds live above the smart map (the
// scene components, the overlays' objects, the cards), so the view that
// hosts the manager hands it a factory over the real kinds. Each Make
// operation answers the new component, or null when the kind cannot be
// made (the add operation then registers nothing and answers -1).
//
// Threads: called from the add operations, on the logic thread or on the
// scene parse's pool thread; a factory keeps no per-call state.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_modules/components/map_data_items.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace smartmap {

// The kind bytes of line styles whose line is the item's second line.
inline constexpr int32_t kLineStyleKindSecondLineA = 17;
inline constexpr int32_t kLineStyleKindSecondLineB = 22;
// The suffix of the id text of an area's border lines.
inline constexpr char kBorderIdSuffix[] = "_border";

class SceneComponentFactory {
 public:
  virtual ~SceneComponentFactory() = default;

  // The standard card of a point that carries a card description, built
  // from the item's card template and with its card item made.
  virtual std::shared_ptr<veld::MapComponent> MakeCard(vitrel::Framework* framework, const veld::MapDataPtr& point) = 0;
  virtual std::shared_ptr<veld::MapComponent> MakePoint(vitrel::Framework* framework,
                                                        const veld::MapDataPtr& point) = 0;
  virtual std::shared_ptr<veld::MapComponent> MakeLine(vitrel::Framework* framework,
                                                       const vitrel::SmartPtr<veld::LineData>& line) = 0;
  // The surface of `area`; `source` (a line surface, or null) initialises
  // it further.
  virtual std::shared_ptr<veld::MapComponent> MakeSurface(vitrel::Framework* framework,
                                                          const vitrel::SmartPtr<veld::AreaData>& area,
                                                          const veld::MapDataPtr& source) = 0;
  virtual std::shared_ptr<veld::MapComponent> MakeGroundOverlay(vitrel::Framework* framework,
                                                                const veld::MapDataPtr& item) = 0;
  // With its restart flag set.
  virtual std::shared_ptr<veld::MapComponent> MakeParticle(vitrel::Framework* framework,
                                                           const veld::MapDataPtr& item) = 0;
  // First option on, second off, render mode 2.
  virtual std::shared_ptr<veld::MapComponent> MakeSkeleton(vitrel::Framework* framework,
                                                           const veld::MapDataPtr& item) = 0;
  // With its mode value 0.
  virtual std::shared_ptr<veld::MapComponent> MakeModel(vitrel::Framework* framework, const veld::MapDataPtr& item) = 0;
  virtual std::shared_ptr<veld::MapComponent> MakeLottie(vitrel::Framework* framework,
                                                         const veld::MapDataPtr& item) = 0;
  // Sharing the factory's light-instance cache (one factory per view).
  virtual std::shared_ptr<veld::MapComponent> MakeLight(vitrel::Framework* framework, const veld::MapDataPtr& item) = 0;
  virtual std::shared_ptr<veld::MapComponent> MakeGroup(vitrel::Framework* framework,
                                                        const veld::MapDataPtr& group) = 0;
  virtual std::shared_ptr<veld::MapComponent> MakeWeatherEffect(vitrel::Framework* framework,
                                                                const veld::MapDataPtr& item) = 0;
  virtual std::shared_ptr<veld::MapComponent> MakeIndicativeArrow(vitrel::Framework* framework,
                                                                  const veld::MapDataPtr& item) = 0;

  // Hands `member` to a group component made by MakeGroup.
  virtual void AddGroupMember(veld::MapComponent* group, std::shared_ptr<veld::MapComponent> member) = 0;
  // The new group takes over the state of the group it replaces.
  virtual void AdoptGroup(veld::MapComponent* group, veld::MapComponent* previous) = 0;

  // The line style of a line surface (kind 1 records for its key pair and
  // style word, the record of its style state or the list's default):
  // true with the record's kind byte, false when none is found.
  virtual bool FindLineSurfaceStyle(vitrel::Framework* framework, const veld::LineSurfaceData& line,
                                    int32_t& kindByte) = 0;
  // The outline rings of an area's polygons, in order.
  virtual void BorderRings(const veld::AreaData& area, std::vector<veld::MapDataPoints>& rings) = 0;
};

}  // namespace smartmap
