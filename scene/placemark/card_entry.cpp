/*
 * Turns one card record into a card that can be laid out, drawn and tapped on the map. The entry
 * scans the record's XML for image names, waits for the loadable ones, then hands the layout to
 * its card once; layout and viewIdAt do nothing useful before that. MapCard carries out the card
 * operations over CMapCardComponent and keeps the anchor fractions that drawing, tap tests and
 * screen rectangles share. makeReady can first succeed once both a record and an image source have
 * been set.
 */
#include "scene/placemark/card_entry.h"

#include <string.h>
#include <tinyxml2.h>

#include <algorithm>

#include "map_modules/components/card_component/card_layout_pass.h"
#include "qtk/geo_converter.h"
#include "scene/placemark/placemark_services.h"

namespace veld {

namespace {

// Layout attributes that make a card describe its own collision shapes.
const char* const kSelfDescribingAttributes[] = {"is_cascade", "is_sameoverlap", "layer_idx", "show_priority"};

bool IsImageElement(const char* name) {
  return name != nullptr && (strcmp(name, "image") == 0 || strcmp(name, "img") == 0);
}

// Walks the elements below `element`: image sources into `names`, and
// whether any carries a self-describing attribute.
void CollectFrom(const tinyxml2::XMLElement* element, std::vector<std::string>& names, bool& selfDescribing) {
  // The loop walks the siblings and the recursion goes one level down, so a null element simply
  // ends a branch. Call depth equals the nesting depth of the XML.
  for (; element != nullptr; element = element->NextSiblingElement()) {
    if (IsImageElement(element->Name())) {
      if (const char* src = element->Attribute("src")) names.emplace_back(src);
    }
    for (const char* attribute : kSelfDescribingAttributes) {
      // The flag is raised here and never lowered, so one marked element at any depth marks the
      // whole card.
      if (element->Attribute(attribute) != nullptr) selfDescribing = true;
    }
    CollectFrom(element->FirstChildElement(), names, selfDescribing);
  }
}

// The card of an entry over the map card component: render mode 0 with
// its first flag set.
class MapCard : public PlacemarkCard {
 public:
  MapCard() : m_card(vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>())) {
    m_card->setRenderMode(0, 0);
    m_context.firstFlag = 1;
  }
  void setLayout(const CardMarkerLayout& layout, ICardTemplateCache* cache) override {
    // A layout without anchors keeps the anchor held so far, which starts as the centre (0.5,
    // 0.5).
    if (!layout.anchors.empty()) {
      m_anchor[0] = layout.anchors.front().first;
      m_anchor[1] = layout.anchors.front().second;
    }
    m_card->setLayoutXMLs(layout, cache);
  }
  void collectImages(const CardMarkerLayout& layout, std::vector<std::string>& names) override {
    for (const std::string& xml : layout.xmls) {
      tinyxml2::XMLDocument document;
      // XML that does not parse adds no names and no flag; the remaining documents are still
      // scanned.
      if (document.Parse(xml.c_str(), xml.size()) != tinyxml2::XML_SUCCESS) continue;
      CollectFrom(document.FirstChildElement(), names, m_selfDescribing);
    }
  }
  bool selfDescribing() const override { return m_selfDescribing; }
  void setScale(float scale) override { m_card->pose().setScale(scale); }
  void setPosition(double x, double y, double z) override { m_card->pose().setPosition(x, y, z); }
  bool layout(vitrel::LayoutParameter* layout, MarkerRenderContext& context) override {
    // The caller's flag is overwritten with the card's own, set to 1 in the constructor, so a
    // freshly made context is enough.
    context.firstFlag = m_context.firstFlag;
    return m_card->layout(layout, context);
  }
  void setTextEngine(int32_t engineId, glyph::RenderRS* text) override { m_card->setGlyphRenderer(engineId, text); }
  bool draw(vitrel::LayoutParameter* layout, float x, float y, int32_t engineId, glyph::RenderRS* text) override {
    // The cheap state checks come before the resource gate, and nothing on the card is changed
    // until they have passed.
    if (layout == nullptr || !m_card->layouts().hasCard() || !m_card->display().isShown()) return false;
    if (!PassCardResourceGate(*m_card)) return false;
    m_card->setGlyphRenderer(engineId, text);
    // Placed by the anchor of its layout, as its rectangle is.
    m_card->pose().setAnchor(m_anchor[0], m_anchor[1]);
    // The pose keeps the point as well as the draw call, because screenAnchor reads it back for
    // the entry's screen rectangle.
    m_card->pose().setScreenPosition(x, y, 0.0f);
    return m_card->draw(layout, vitrel::Vector3f(x, y, 0.0f), false, 1.0f);
  }
  bool screenAnchor(double& x, double& y, float& width, float& height, float& ax, float& ay) const override {
    const vitrel::Vector3f screen = m_card->pose().getScreenPosition();
    x = screen.x;
    y = screen.y;
    width = m_card->getWidth();
    height = m_card->getHeight();
    ax = m_anchor[0];
    ay = m_anchor[1];
    return true;
  }
  // (x, y) from the card's top-left corner on screen.
  std::string viewIdAt(float x, float y, float tolerance) const override {
    if (m_card->layouts().isMultiCard()) {
      // The id of the element tapped; the anchor point lies at the anchor
      // fractions of the card's screen size.
      std::string id;
      const float ax = m_anchor[0] * m_card->getWidth();
      const float ay = m_anchor[1] * m_card->getHeight();
      return CardHitTestItem(*m_card, false, &id, x, y, ax, ay, tolerance) ? id : std::string();
    }
    // A single card reports a view number instead of a string id. Starting at -1 separates a miss
    // from view 0, which is returned as "0". This test takes the anchor as fractions, while the
    // multi-card one above takes it in pixels: fraction 0.5 of a 200 pixel wide card is passed
    // there as 100.
    int32_t view = -1;
    if (!m_card->hitTest(false, &view, x, y, m_anchor[0], m_anchor[1], tolerance) || view < 0) return std::string();
    return std::to_string(view);
  }
  float measure() const override { return m_card->getWidth() * m_card->getHeight(); }
  float density() const override { return m_card->pose().density(); }
  void collisionRects(std::vector<CardCollisionRect>& out) const override {
    m_card->getCollisionRects(nullptr, out, -1, false, 0, 0, 1);
  }
  bool updateDisplayState(int32_t value, int32_t direction, bool valid) override {
    return m_card->updateDisplayState(value, direction, valid, true, false);
  }

 private:
  vitrel::SmartPtr<CMapCardComponent> m_card;
  MarkerRenderContext m_context;
  float m_anchor[2] = {0.5f, 0.5f};
  bool m_selfDescribing = false;
};

}  // namespace

std::unique_ptr<PlacemarkCard> MakeMapCard() { return std::make_unique<MapCard>(); }

PlacemarkCardEntry::PlacemarkCardEntry(std::unique_ptr<PlacemarkCard> card) : m_card(std::move(card)) {
  // A null card is replaced here, so m_card can be used without a check in the rest of the class.
  if (!m_card) m_card = MakeMapCard();
}

PlacemarkCardEntry::~PlacemarkCardEntry() = default;

// The card takes level-20 pixels and world units, not degrees and metres. A height of 10 metres
// becomes 10 * 6.698324 = 66.98324 units.
void PlacemarkCardEntry::setPosition(double lon, double lat, double height) {
  double x = 0.0;
  double y = 0.0;
  LonLatToPixel(20, lon, lat, x, y);
  m_card->setPosition(x, y, height * kWorldUnitsPerMetre);
}

// Needs a record; both callers test m_record first. Keys and values are parallel lists, so entry i
// of one belongs to entry i of the other.
CardMarkerLayout PlacemarkCardEntry::markerLayout() const {
  CardMarkerLayout layout;
  layout.xmls.push_back(m_record->xml);
  for (const auto& property : m_record->properties) {
    layout.keys.push_back(property.first);
    layout.values.push_back(property.second);
  }
  // The layout takes the scale held at this moment. A later setScale reaches the card through
  // layout(), not through a new marker layout.
  layout.density = m_scale;
  layout.anchors.emplace_back(m_record->effectiveAnchor[0], m_record->effectiveAnchor[1]);
  return layout;
}

const std::vector<std::string>& PlacemarkCardEntry::images() {
  if (m_record && !m_resourcesListed) {
    // The scan parses the XML, so it runs once per entry and later calls return the stored list.
    // Without a record the flag stays down and a later call can still scan.
    m_resourcesListed = true;
    std::vector<std::string> names;
    m_card->collectImages(markerLayout(), names);
    for (const std::string& name : names) {
      if (name.empty()) continue;
      // Repeated names are dropped and first-seen order is kept: a, b, a is stored as a, b.
      if (std::find(m_imageNames.begin(), m_imageNames.end(), name) == m_imageNames.end()) {
        m_imageNames.push_back(name);
      }
    }
  }
  return m_imageNames;
}

bool PlacemarkCardEntry::isSelfDescribing() {
  // The card learns its self-describing flag as a side effect of collecting images. Without this
  // call the answer would be false until something else had listed them.
  images();
  return m_card->selfDescribing();
}

bool PlacemarkCardEntry::imagesLoaded() {
  const std::vector<std::string>& names = images();
  // Without an image source nothing can be fetched, so the images count as loaded just when the
  // layout names none.
  if (m_images == nullptr) return names.empty();
  bool all = true;
  for (const std::string& name : names) {
    bool loadable = false;
    // An image that is unknown or not loadable does not hold the card back; waiting for it would
    // keep the card from ever becoming ready.
    if (!m_images->findImage(name, loadable) || !loadable) continue;
    const PlacemarkTexturePtr texture = m_images->loadImage(name, MakeImageRequest(name));
    // The loop goes on after a pending image so that the rest are requested in the same pass. With
    // a ready, b unknown and c pending, the result is false because of c alone.
    if (!texture || !texture->isReady()) all = false;
  }
  return all;
}

bool PlacemarkCardEntry::applyLayout() {
  if (!m_record || m_images == nullptr) return false;
  const CardMarkerLayout layout = markerLayout();
  if (layout.xmls.empty() || layout.xmls.front().empty()) return false;
  m_card->setLayout(layout, m_images->templateCache());
  return true;
}

bool PlacemarkCardEntry::makeReady() {
  if (isComplete()) return true;
  // The layout is handed over after the images are ready. A failed step leaves m_layoutApplied
  // false, so the next call tries again.
  if (!imagesLoaded()) return false;
  if (m_layoutApplied) return true;
  m_layoutApplied = applyLayout();
  return m_layoutApplied;
}

void PlacemarkCardEntry::layout(vitrel::LayoutParameter* layout) {
  if (!makeReady()) return;
  // Set on each layout because the scale may have changed since the card received its layout.
  m_card->setScale(m_scale);
  MarkerRenderContext context;
  m_card->layout(layout, context);
}

bool PlacemarkCardEntry::screenRect(PlacemarkRect& rect, float s) const {
  double x = 0.0, y = 0.0;
  float w = 0.0f, h = 0.0f, ax = 0.5f, ay = 0.5f;
  m_card->screenAnchor(x, y, w, h, ax, ay);
  const double width = static_cast<double>(w) * s;
  const double height = static_cast<double>(h) * s;
  // Moves from the anchor point to the rectangle's centre. With x = 100, width 40 and ax = 0, cx
  // is 120 and the rectangle spans 100 to 140; with ax = 1 it spans 60 to 100. The shift uses the
  // scaled width, so the anchor point stays put when `s` changes.
  const double cx = x + (0.5 - ax) * width;
  const double cy = y + (0.5 - ay) * height;
  rect.minX = cx - width / 2;
  rect.minY = cy - height / 2;
  rect.maxX = cx + width / 2;
  rect.maxY = cy + height / 2;
  return true;
}

std::string PlacemarkCardEntry::viewIdAt(float x, float y, float tolerance) const {
  if (!isComplete()) return std::string();
  return m_card->viewIdAt(x, y, tolerance);
}

}  // namespace veld
