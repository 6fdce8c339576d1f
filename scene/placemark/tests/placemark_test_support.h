// Fakes of the placemarks' scene and view: textures, the label image list,
// the card factory, the style table, a card that records what it is asked,
// and a flat camera that maps level-20 world units one to one onto screen
// pixels around a centre point.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "qtk/geo_converter.h"
#include "scene/placemark/card_entry.h"
#include "scene/placemark/icon_element.h"
#include "scene/placemark/placemark_services.h"
#include "scene/placemark/placemark_types.h"

namespace veld {
namespace placemark_test {

// The default FlatView() is centred on this point, so an item placed at (kLon, kLat) projects to
// the middle of the screen, (256, 256). Expected rectangles in the tests are written relative to
// that.
inline constexpr double kLon = 116.4;
inline constexpr double kLat = 39.9;
inline constexpr int32_t kScreen = 512;

class FakeTexture : public PlacemarkTexture {
 public:
  FakeTexture(bool ready, uint16_t w, uint16_t h) : m_ready(ready), m_w(w), m_h(h) {}
  bool isReady() const override { return m_ready; }
  uint16_t width() const override { return m_w; }
  uint16_t height() const override { return m_h; }
  bool m_ready;
  uint16_t m_w, m_h;
};

class FakeImageList : public LabelImageList {
 public:
  bool hasTexture(const std::string& name) const override { return textures.count(name) != 0; }
  // Ignores the request and the flag, so the same name gives the same texture object on every
  // call. An unlisted name gives null, in step with hasTexture() returning false.
  PlacemarkTexturePtr getTexture(const std::string& name, const PlacemarkImageRequest&, bool) override {
    auto it = textures.find(name);
    return it != textures.end() ? it->second : nullptr;
  }
  std::map<std::string, PlacemarkTexturePtr> textures;
};

class FakeCardFactory : public CardFactory {
 public:
  // The map's value is what `loadable` receives, so a test can list an image that is known but not
  // loadable. For an unknown name `loadable` is left untouched, and the caller must look at the
  // return value first.
  bool findImage(const std::string& name, bool& loadable) override {
    auto it = known.find(name);
    if (it == known.end()) return false;
    loadable = it->second;
    return true;
  }
  PlacemarkTexturePtr loadImage(const std::string& name, const PlacemarkImageRequest& request) override {
    // Recorded before the lookup, so failed loads are counted too. `requests` and `keys` grow
    // together: entry i of both belongs to the same call.
    requests.push_back(name);
    keys.push_back(request.key);
    // Each successful call makes a new 8 × 8 texture; nothing is cached here, so loading twice
    // gives two distinct objects.
    return ready.count(name) != 0 ? std::make_shared<FakeTexture>(true, 8, 8) : nullptr;
  }
  ICardTemplateCache* templateCache() override { return nullptr; }
  std::map<std::string, bool> known;
  std::set<std::string> ready;
  std::vector<std::string> requests;
  std::vector<uint64_t> keys;
};

// A card of a fixed size at a fixed screen point that lists fixed images
// and counts its layouts.
class FakeCard : public PlacemarkCard {
 public:
  // The counters sit behind a shared pointer so that a test can keep its own reference and still
  // read them after the card has been handed over or destroyed.
  struct Shared {
    int layoutsApplied = 0;
    int layouts = 0;
  };
  explicit FakeCard(std::shared_ptr<Shared> shared = std::make_shared<Shared>()) : shared(std::move(shared)) {}
  void setLayout(const CardMarkerLayout& layout, ICardTemplateCache*) override {
    ++shared->layoutsApplied;
    // Only the first anchor of the layout is taken. With no anchors the card keeps its present
    // one, (0.5, 0.5) at the start.
    if (!layout.anchors.empty()) anchor[0] = layout.anchors[0].first, anchor[1] = layout.anchors[0].second;
  }
  void collectImages(const CardMarkerLayout&, std::vector<std::string>& names) override {
    names.insert(names.end(), images.begin(), images.end());
  }
  bool selfDescribing() const override { return false; }
  void setScale(float) override {}
  void setPosition(double, double, double) override {}
  bool layout(vitrel::LayoutParameter*, MarkerRenderContext&) override {
    ++shared->layouts;
    return true;
  }
  // Reports the stored values unchanged and ignores any scale or position set on the card. By
  // default that is a 60 × 30 card at (256, 256), anchored at its centre.
  bool screenAnchor(double& x, double& y, float& w, float& h, float& ax, float& ay) const override {
    x = screen[0], y = screen[1], w = size[0], h = size[1], ax = anchor[0], ay = anchor[1];
    return true;
  }
  std::string viewIdAt(float, float, float) const override { return "view7"; }
  float measure() const override { return size[0]; }
  float density() const override { return 1.0f; }
  void collisionRects(std::vector<CardCollisionRect>&) const override {}
  bool updateDisplayState(int32_t, int32_t, bool) override { return false; }

  std::shared_ptr<Shared> shared;
  std::vector<std::string> images;
  double screen[2] = {256.0, 256.0};
  float size[2] = {60.0f, 30.0f};
  float anchor[2] = {0.5f, 0.5f};
};

class FakeStyleSource : public smartmap::StyleSource {
 public:
  void getStyleRecords(int64_t key, const std::string& state, std::vector<smartmap::StyleRecordRef>& out) override {
    // Records are filed under state and key joined by a slash, for example "normal/1". Matches are
    // appended to `out`; what it already holds stays.
    auto it = records.find(state + "/" + std::to_string(key));
    if (it != records.end()) out.insert(out.end(), it->second.begin(), it->second.end());
  }
  // Adds a record of `styles` under key 1 in `state`.
  void add(const std::vector<smartmap::CardStyleRef>& styles, const std::string& state = "normal", int64_t key = 1) {
    auto record = vitrel::MakeSmart<smartmap::CZvSmartMapStyleRecord>();
    record->styles = styles;
    // Adding twice under the same state and key keeps both records, in the order they were added.
    records[state + "/" + std::to_string(key)].push_back(record);
  }
  std::map<std::string, std::vector<smartmap::StyleRecordRef>> records;
};

class CountingSink : public IconQuadSink {
 public:
  void submit(const IconQuad& quad) override { quads.push_back(quad); }
  std::vector<IconQuad> quads;
};

inline smartmap::CardStyleRef IconStyle(const std::string& texture) {
  auto style = vitrel::MakeSmart<smartmap::CZvSmartMapCardStyle>();
  style->styleType = smartmap::CZvSmartMapCardStyle::kTypeIcon;
  style->textureName = texture;
  return style;
}
inline smartmap::CardStyleRef TextStyle(float fontSize = 14.0f) {
  auto style = vitrel::MakeSmart<smartmap::CZvSmartMapCardStyle>();
  style->styleType = smartmap::CZvSmartMapCardStyle::kTypeText;
  style->fontSize = fontSize;
  return style;
}
// A call without `ax` and `ay` stores a far out-of-range value on both axes, which the label
// manager tests treat as a card without an anchor.
inline smartmap::CardStyleRef CardStyle(const std::string& xml, double ax = -999999999.0, double ay = -999999999.0) {
  auto style = vitrel::MakeSmart<smartmap::CZvSmartMapCardStyle>();
  style->styleType = smartmap::CZvSmartMapCardStyle::kTypeCard;
  style->cardXmlTemplate = xml;
  style->anchor[0] = ax;
  style->anchor[1] = ay;
  return style;
}

// The view at zoom `zoom` looking straight down at (kLon, kLat), one world
// unit per pixel, density 3 (display scale 1).
inline PointViewState FlatView(float zoom = 15.0f) {
  PointViewState view;
  view.zoom = zoom;
  view.viewportWidth = kScreen;
  view.viewportHeight = kScreen;
  view.density = 3.0f;
  double cx = 0, cy = 0, cz = 0;
  LonLatToPixel20WithHeight(kLon, kLat, 0.0, cx, cy, cz);
  view.origin[0] = cx;
  view.origin[1] = cy;
  // The centre is captured by value because the function's locals are gone when the view is used.
  // A point 10 units right of the centre lands at x = 266. Height is ignored and projection never
  // fails.
  view.project = [cx, cy](const double world[3], double screen[2]) {
    screen[0] = world[0] - cx + kScreen / 2;
    screen[1] = world[1] - cy + kScreen / 2;
    return true;
  };
  return view;
}

// The longitude of a point `dx` screen pixels right of the centre.
inline double LonRightOf(double dx) {
  double cx = 0, cy = 0, cz = 0;
  LonLatToPixel20WithHeight(kLon, kLat, 0.0, cx, cy, cz);
  double lon = 0, lat = 0;
  // The shift is made in level-20 units, which equal screen pixels only under FlatView()'s own
  // projection. There, `dx` = 300 lands near x = 556.
  PixelToLonLat(20, cx + dx, cy, lon, lat);
  return lon;
}

}  // namespace placemark_test
}  // namespace veld
