// One card of a card container: the card record of a direction and the
// card that inflates, lays out and draws its XML. The entry becomes ready
// once the images its layout names are loaded and the layout was handed to
// the card, and stays ready.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/card_component/card_layout_set.h"
#include "map_modules/components/card_records.h"
#include "map_modules/components/map_card_component.h"
#include "scene/placemark/placemark_types.h"

namespace glyph {
class RenderRS;
}  // namespace glyph

namespace veld {

// The card operations an entry uses; MakeMapCard gives the map card
// component's.
class PlacemarkCard {
 public:
  virtual ~PlacemarkCard() = default;
  virtual void setLayout(const CardMarkerLayout& layout, ICardTemplateCache* cache) = 0;
  // Appends the image names the layout's views use; sets the card's
  // self-describing flag when the layout carries one of its attributes.
  virtual void collectImages(const CardMarkerLayout& layout, std::vector<std::string>& names) = 0;
  virtual bool selfDescribing() const = 0;
  virtual void setScale(float scale) = 0;
  // World position in level-20 pixels, the height in world units.
  virtual void setPosition(double x, double y, double z) = 0;
  virtual bool layout(vitrel::LayoutParameter* layout, MarkerRenderContext& context) = 0;
  // The card's screen anchor point, its size and anchor fractions; false
  // while the card has no place.
  virtual bool screenAnchor(double& x, double& y, float& width, float& height, float& ax, float& ay) const = 0;
  virtual std::string viewIdAt(float x, float y, float tolerance) const = 0;
  virtual float measure() const = 0;
  virtual float density() const = 0;
  virtual void collisionRects(std::vector<CardCollisionRect>& out) const = 0;
  virtual bool updateDisplayState(int32_t value, int32_t direction, bool valid) = 0;
  // Draws the laid-out card with its anchor at the screen point (x, y)
  // (pixels, y down) in `layout`'s pass, its texts through `text` (the
  // glyph engine `engineId`); false when it drew nothing (not laid out,
  // hidden, its images not there).
  // The glyph engine and renderer the card's texts are measured and drawn
  // with; a card measures its texts only once it has them, so its size
  // (and its collision box) is the drawn one from its first layout.
  virtual void setTextEngine(int32_t engineId, glyph::RenderRS* text) {
    (void)engineId;
    (void)text;
  }
  virtual bool draw(vitrel::LayoutParameter* layout, float x, float y, int32_t engineId, glyph::RenderRS* text) {
    (void)layout;
    (void)x;
    (void)y;
    (void)engineId;
    (void)text;
    return false;
  }
};

// The card of an entry over the map card component.
std::unique_ptr<PlacemarkCard> MakeMapCard();

class PlacemarkCardEntry {
 public:
  // Level-20 world units per metre of height at the equator.
  static constexpr double kWorldUnitsPerMetre = 6.698324;

  explicit PlacemarkCardEntry(std::unique_ptr<PlacemarkCard> card = MakeMapCard());
  ~PlacemarkCardEntry();
  PlacemarkCardEntry(const PlacemarkCardEntry&) = delete;
  PlacemarkCardEntry& operator=(const PlacemarkCardEntry&) = delete;

  void setImageSource(CardFactory* source) { m_images = source; }
  void setRecord(std::unique_ptr<PlacemarkCardRecord> record) { m_record = std::move(record); }
  const PlacemarkCardRecord* record() const { return m_record.get(); }
  void setScale(float scale) { m_scale = scale; }
  void setPosition(double lon, double lat, double height);

  bool isComplete() const { return m_record && m_layoutApplied && m_resourcesListed; }
  // Loads the layout's images and applies the layout; true once both are
  // done.
  bool makeReady();
  void layout(vitrel::LayoutParameter* layout);
  // The card's screen rectangle at scale `s`; always true.
  bool screenRect(PlacemarkRect& rect, float s) const;
  std::string viewIdAt(float x, float y, float tolerance) const;
  float measure() const { return m_card->measure(); }
  void collisionRects(std::vector<CardCollisionRect>& out) const { m_card->collisionRects(out); }
  bool chooseDisplayState(int32_t value, int32_t direction, bool valid) {
    return m_card->updateDisplayState(value, direction, valid);
  }
  bool isSelfDescribing();
  const std::vector<std::string>& images();
  PlacemarkCard* card() const { return m_card.get(); }

 private:
  bool imagesLoaded();
  bool applyLayout();
  CardMarkerLayout markerLayout() const;

  CardFactory* m_images = nullptr;
  std::unique_ptr<PlacemarkCardRecord> m_record;
  std::unique_ptr<PlacemarkCard> m_card;
  bool m_layoutApplied = false;
  bool m_resourcesListed = false;
  std::vector<std::string> m_imageNames;
  float m_scale = 1.0f;
};

}  // namespace veld
