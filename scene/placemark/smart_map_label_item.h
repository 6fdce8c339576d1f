// One label of a point placemark: a text, an icon or a card (a set of
// cards, one per direction). The point component asks it whether it is
// visible, lays it out every frame, asks for its screen rectangles for
// taps and readiness, lets it fill collision shapes and hands it the
// collision results; the item places its text around the icon in the
// direction collision chose.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/map_data_items.h"
#include "scene/placemark/card_container.h"
#include "scene/placemark/icon_element.h"
#include "scene/placemark/placemark_services.h"
#include "scene/placemark/placemark_types.h"

namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace smartmap {

class CZvSmartMapIconLabelItem {
 public:
  // The text's anchor for `direction` beside the main shape (anchor ax, ay,
  // size W, H), with the text's size w, h and offset ox, oy; false when
  // nothing is computed.
  static bool TextAnchorFor(int32_t direction, double w, double h, double ownX, double ownY, double ax, double ay,
                            double W, double H, double ox, double oy, double& x, double& y);

  enum Kind : int32_t { kKindNone = -1, kKindText = 0, kKindCard = 1, kKindIcon = 2 };
  enum DisplayMode : int32_t { kDisplayHidden = 0, kDisplayShown = 1, kDisplayInitial = 2 };
  static constexpr float kCardChangeTolerance = 0.05f;

  CZvSmartMapIconLabelItem(int32_t kind, veld::PointData* data);
  virtual ~CZvSmartMapIconLabelItem();
  CZvSmartMapIconLabelItem(const CZvSmartMapIconLabelItem&) = delete;
  CZvSmartMapIconLabelItem& operator=(const CZvSmartMapIconLabelItem&) = delete;

  // In its zoom range and within 120 × density pixels of the screen.
  virtual bool isVisible(const veld::PointViewState& view) const;
  // Lays out the icon and the current card.
  virtual void layout(vitrel::LayoutParameter* layout, const veld::PointViewState& view);
  // Takes collision's choice for one of the item's shapes; `placement` is
  // the record of the point's main shape.
  virtual void applyCollisionRecord(const veld::PlacemarkCollisionRecord& record,
                                    const veld::PlacemarkCollisionRecord& placement);
  // The rectangle of the icon, else the card, else the text, with its
  // anchor; the item's size becomes its extent. False when none has one.
  virtual bool updateBounds(const veld::PointViewState& view, veld::PlacemarkRect& rect, veld::PlacemarkAnchor& anchor);
  virtual bool getIconRect(const veld::PointViewState& view, veld::PlacemarkRect& rect) const;
  virtual bool getTextRect(const veld::PointViewState& view, veld::PlacemarkRect& rect) const;
  virtual bool getCardRect(veld::PlacemarkRect& rect);
  virtual bool getIconFixedRect(const veld::PointViewState& view, veld::PlacemarkRect& rect) const;

  // Lets the card container choose its card by anchor; the chosen card's
  // record, or null.
  const veld::CardContainer::CardItemRecord* ChooseCardItem(double x, double y);
  void fillCollisionShapes(veld::PlacemarkCollisionItem& item, bool main);
  // Takes the icon's texture from the image list and asks the cards that
  // are not ready to build (refreshing the labels when they all are).
  void refreshResources(const veld::PointViewState& view, veld::LabelImageList* images, veld::CardFactory* factory);
  // Lays out the text for drawing into `requests`.
  void layoutText(std::vector<veld::PlacemarkTextRequest>& requests, const veld::PointViewState& view);
  void applyTextAlignment();

  int32_t kind() const { return m_kind; }
  uint32_t itemId() const { return m_itemId; }
  int32_t displayMode() const { return m_displayMode; }
  void setDisplayMode(int32_t mode) { m_displayMode = mode; }
  veld::PointData* data() const { return m_data; }
  void setPosition(double lon, double lat, double height);
  const double* position() const { return m_position; }
  int32_t width() const { return m_width; }
  int32_t height() const { return m_height; }
  bool sizeChangedSinceFill() const { return m_width != m_previousWidth || m_height != m_previousHeight; }
  bool needsResources() const { return m_needsResources; }
  void setNeedsResources(bool value) { m_needsResources = value; }
  void setAnimated(double alpha, double scale, double rotation) {
    m_alpha = alpha;
    m_scale = scale;
    m_rotation = rotation;
  }
  bool isMain() const { return m_main; }
  void setMain(bool main) { m_main = main; }
  bool cardChanged() const { return m_cardChanged; }

  void setIcon(std::unique_ptr<veld::IconElement> icon) { m_icon = std::move(icon); }
  veld::IconElement* icon() const { return m_icon.get(); }
  void setText(TextLabelElementRef text) { m_text = std::move(text); }
  TextLabelElement* text() const { return m_text.Get(); }
  void setCards(std::unique_ptr<veld::CardContainer> cards) { m_cards = std::move(cards); }
  veld::CardContainer* cards() const { return m_cards.get(); }

 private:
  bool dataValid() const { return m_data != nullptr && m_data->valid; }
  bool screenPoint(const veld::PointViewState& view, double out[2]) const;
  void localPoint(const veld::PointViewState& view, double out[3]) const;
  float perspective(const veld::PointViewState& view) const;
  double displayScale(const veld::PointViewState& view) const;
  // The screen bounds of the request's quad: its anchor projected, its
  // corners kept at their pixel offsets, turned on the screen by
  // `screenTurn` degrees (the map's rotation for a quad that lies on the
  // map, 0 for one drawn upright on the screen).
  static bool projectQuad(const veld::PointViewState& view, const veld::IconRenderRequest& request, double screenTurn,
                          veld::PlacemarkRect& rect);
  void fillCardShapes(veld::PlacemarkCollisionItem& item, bool main);
  void textCandidates(veld::PlacemarkShape& shape, const veld::PlacemarkShape& mainShape, bool anchorSet) const;

  std::unique_ptr<veld::CardContainer> m_cards;
  // The card shapes of the last collision fill, kept to spare allocations.
  std::vector<veld::CardContainer::CardCollisionGroup> m_cardGroups;
  TextLabelElementRef m_text;
  double m_position[3] = {0.0, 0.0, 0.0};
  uint32_t m_itemId;
  int32_t m_displayMode = kDisplayInitial;
  int32_t m_kind = kKindNone;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_previousWidth = 0;
  int32_t m_previousHeight = 0;
  bool m_needsResources = true;
  veld::PointData* m_data;
  std::unique_ptr<veld::IconElement> m_icon;
  double m_alpha = 1.0;
  double m_scale = 1.0;
  double m_rotation = 0.0;
  bool m_main = true;
  bool m_cardChanged = false;
};

}  // namespace smartmap
