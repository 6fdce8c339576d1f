// The map component of a group of smart-map placemarks (kind 0x400).
// The smart-map scene builder makes it from the group's placemark data and
// adds the members as children. The group draws nothing: it hands updates,
// zoom checks, style changes, property changes, picks and requests on to
// its children as the group's mode says. The smart-map collision mediator
// registers its children, not the group.
//
// Modes: 1 each child on its own; 2 all children or none; 4 cards first,
// the others after them; any other value, all children once one is in
// range.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_modules/components/map_component.h"

namespace veld {

inline constexpr int32_t kPlacemarkGroupModeEach = 1;
inline constexpr int32_t kPlacemarkGroupModeAll = 2;
inline constexpr int32_t kPlacemarkGroupModeCardsFirst = 4;
// Display states (the id-1 animation attribute) that the group derives
// from, and hands to, its children.
inline constexpr int32_t kPlacemarkPropertyCleared = 0;
inline constexpr int32_t kPlacemarkPropertyFirst = 1;
inline constexpr int32_t kPlacemarkPropertySecond = 2;
inline constexpr int32_t kPlacemarkPropertyMixed = 4;

class PlacemarkGroupComponent : public MapComponent {
 public:
  explicit PlacemarkGroupComponent(std::shared_ptr<PlacemarkData> data);
  ~PlacemarkGroupComponent() override;

  // Appends a child; null is ignored.
  void addChild(std::shared_ptr<MapComponent> child);
  const std::vector<std::shared_ptr<MapComponent>>& getChildren() const { return m_children; }
  int32_t getMode() const;

  void layout(vitrel::LayoutParameter* layout) override { (void)layout; }
  // Every child drops its data.
  void clearData() override;
  // Updates the children that the mode lets update at `zoom`.
  void updateMembers(float zoom, vitrel::LayoutParameter* layout);
  // Mode 2: every child in range (true without children); other modes: at
  // least one (false without children).
  bool isInView(float zoom) const override;
  bool UpdateStyleData(int32_t styleState) override;
  // Null unless both pick flags are set; else the first child's pick, its
  // level raised to at least the group's.
  vitrel::SmartPtr<MapComponentPick> hitTest(vitrel::Framework* framework, int32_t value, float x, float y) override;
  // Each child takes over the state of the previous group's child of the
  // same key id and kind.
  void copyStateFrom(MapComponent* previous) override;
  // Forwarded to every child; the last child's answer.
  MapComponentReply forwardRequest(int32_t request) override;
  // A changed own display state of 1 or 4 becomes 0 when the children's
  // states say so (mode 2: all children share 0; other modes: one child is
  // 0); an own state of 1 or 2 is handed to every child that has a display
  // state, which applies it. The change bits are cleared.
  void applyAnimationAttributes() override;
  void markPropertyDirty() override;

 private:
  std::vector<std::shared_ptr<MapComponent>> m_children;
};

}  // namespace veld
