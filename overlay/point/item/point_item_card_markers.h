// The card markers a point item carries: one list for the normal and one
// for the focused state (state 0 names the normal list, any other the
// focus list), the card context handed to every marker, and the listener
// told when a shown marker's screen box changes size. The host's
// operations take the item's lock; the item's own operations and its
// frame pass reach the lists directly, under the lock they already hold.
// The body reads the item that holds it: map_point_overlay_item_cards.cpp.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "overlay/point/point_card_marker.h"

namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace veld {

class MapPointOverlayItem;

// Where the item's frame pass places its card markers.
struct PointCardMarkerPlacement {
  Coord3D<double> world;
  OverlayCoordType positionType = kOverlayCoordWorld20;
  // The screen point the markers take as it is, with a screen offset.
  Coord3D<double> point;
  OverlayCoordType offsetType = kOverlayCoordWorld20;
  // -1 keeps each marker's own scale; else it is scaled by this factor for
  // the pass.
  float factor = -1.0f;
  bool publish = false;
  float alpha = 1.0f;
  double rotateAngle = 0.0;
  bool hideAboveHorizon = true;
};

class PointItemCardMarkers {
 public:
  explicit PointItemCardMarkers(MapPointOverlayItem& item);
  PointItemCardMarkers(const PointItemCardMarkers&) = delete;
  PointItemCardMarkers& operator=(const PointItemCardMarkers&) = delete;

  // The marker at `index`, created when index is the list size; null for
  // a larger index or without a card marker factory.
  PointCardMarkerWrap getOrCreateCardMarker(int32_t state, int32_t index);
  void setCardMarkerInfo(const CardMarkerInfo& info, float density, int32_t state);
  // Marker i of the state gets info i (deferred: only when its layout
  // changes). Templates, so that callers hand their info vectors over
  // while this header needs only the info's name.
  template <class Infos>
  void setCardMarkerInfos(const Infos& infos, float density, int32_t state) {
    setCardMarkerInfoList(InfoPointers(infos), density, state, false);
  }
  template <class Infos>
  void setCardMarkerInfosDeferred(const Infos& infos, float density, int32_t state) {
    setCardMarkerInfoList(InfoPointers(infos), density, state, true);
  }
  void setCardMarkerInfoList(const std::vector<const CardMarkerInfo*>& infos, float density, int32_t state,
                             bool deferred);
  PointCardMarkerBox getCardMarkerBox(int32_t state);
  bool getCardMarkerBoxAt(int32_t index, int32_t state, PointCardMarkerBox& out);
  void setCardMarkersEnabled(bool enabled, int32_t state);
  bool setCardMarkerEnabled(int32_t index, int32_t state, bool enabled);
  bool isCardMarkerEnabled(int32_t index, int32_t state);
  void setCardMarkerContext(void* context);
  void setCardMarkerListener(PointCardMarkerListener* listener);
  bool setCardMarkerVisible(int32_t index, int32_t state, bool visible, bool updateCard);
  bool isCardMarkerShown(int32_t index, int32_t state);
  bool hasCardMarkerContent(int32_t index, int32_t state);
  bool getCardMarkerLayoutVariants(int32_t index, int32_t state, std::map<int32_t, std::string>& out);
  bool getCardMarkerLayoutInfo(int32_t index, int32_t state, int32_t& anchorCode, CardLayoutOffset& offset);
  bool switchCardMarkerLayoutVariant(int32_t index, int32_t state, const std::string& params, int32_t anchorCode,
                                     const CardLayoutOffset& offset, bool deferred);
  bool setCardMarkerSubStateOverride(int32_t index, int32_t state, bool on);
  bool getCardMarkerSubStateOverride(int32_t index, int32_t state);
  // The markers of the current state forget the layout variant they applied.
  void clearCardMarkerVariants();
  size_t getCardMarkerCount(int32_t state) const;

  // --- the item's side (no lock of their own)
  std::vector<PointCardMarkerWrap>& list(int32_t state) { return state == 0 ? m_normal : m_focus; }
  const std::vector<PointCardMarkerWrap>& list(int32_t state) const { return state == 0 ? m_normal : m_focus; }
  // The list of the item's current (normal or focus) state.
  std::vector<PointCardMarkerWrap>& current();
  const std::vector<PointCardMarkerWrap>& current() const;
  // `fn` on every marker of both lists.
  template <class Fn>
  void forEachMarker(Fn fn) const {
    for (const auto* markers : {&m_normal, &m_focus}) {
      for (const PointCardMarkerWrap& m : *markers) {
        if (m) fn(m.Get());
      }
    }
  }
  // Places and lays out the markers of the current state; the listener
  // hears of a rendered marker whose box changed size.
  void layoutCurrent(vitrel::LayoutParameter* layout, void* extra, const PointCardMarkerPlacement& placement);
  // The index of the first enabled marker of the current state that a tap
  // at (x, y) hits; -1 for none.
  int32_t hitTest(double x, double y) const;

 private:
  template <class Infos>
  static std::vector<const CardMarkerInfo*> InfoPointers(const Infos& infos) {
    std::vector<const CardMarkerInfo*> out;
    out.reserve(infos.size());
    for (const auto& info : infos) out.push_back(&info);
    return out;
  }

  MapPointOverlayItem& m_item;
  std::vector<PointCardMarkerWrap> m_normal;
  std::vector<PointCardMarkerWrap> m_focus;
  void* m_context = nullptr;
  PointCardMarkerListener* m_listener = nullptr;
  // The box last reported to the listener.
  PointCardMarkerBox m_box;
};

}  // namespace veld
