// The Lottie overlay (overlay type 11): holds Lottie items like any overlay
// and keeps a registry of Lottie animations keyed by an integer id. It
// loads animations into them from JSON or from zip data, hands the
// matching animation to each item that joins it or whose id is reloaded,
// reports the animation's frame rate to the view, and releases or rebinds
// the animations when it leaves or joins a view.
//
// Keys: with "use item id" on an id is its own key and reaches the items of
// that identifier; off, every id maps to key 0, one animation shared by all
// items.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "lottie/lottie_resource_source.h"
#include "lottie/map_lottie_wrapper.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_type_codes.h"

namespace veld {

// The frame rate a Lottie overlay reports when it asks for none.
inline constexpr int32_t kLottieNoFrameRate = -1;
// The view's engine parameters a new animation is bound with.
inline constexpr int32_t kLottieBindParameterFirst = 32;
inline constexpr int32_t kLottieBindParameterSecond = 33;

class MapLottieOverlay : public MapBaseOverlay {
 public:
  explicit MapLottieOverlay(bool lock);
  ~MapLottieOverlay() override;

  // --- replaced operations of the base overlay
  // The base layout, only while the overlay has a ready view and is
  // visible.
  void Layout(vitrel::LayoutParameter* layout) override;
  // After the base addition each added item receives the animation of its
  // key.
  bool addItemInner(const MapOverlayItemWrap& item) override;
  void addItem(const std::vector<MapOverlayItemWrap>& items) override;
  // Joining a view rebinds the items' animations to it; leaving releases
  // the items' renders and every registered animation.
  void setMapView(IMapView* view) override;
  // The frame rate while an item is visible and showing and either in
  // screen-position mode or within its display levels; else -1.
  int32_t getFrameRate() const;

  // --- own operations
  void setLottieJson(int32_t id, const std::string& json);
  // `data` is a zip archive: its ".json" entry the composition, its
  // ".png" entries the images (after `loader`).
  void setLottieData(int32_t id, const uint8_t* data, size_t size, orvo::lottie::LottieResourceSource* loader);
  void setLottieTextureLoader(int32_t id, orvo::lottie::LottieResourceSource* loader);
  // The animation's size; outputs untouched without an animation.
  void getLottieSize(int32_t id, int32_t& width, int32_t& height) const;
  // The frame rate of the first animation of the registry, 0 when empty.
  int32_t getLottieFrameRate() const;
  // A texture loader over zip data, asking `parent` first when given; a
  // null reference for data that is no zip archive.
  static orvo::lottie::LottieSourceRef createLottieTextureLoader(const uint8_t* data, size_t size,
                                                                 orvo::lottie::LottieResourceSource* parent);
  void setUseItemId(bool on);
  bool isUseItemId() const;
  // Releases the animation and drops the texture loader of the key.
  void removeLottie(int32_t id);

  // The animation registered for an id's key (null without one).
  vitrel::SmartPtr<zrc::CMapLottieWrapper> getLottieAnimation(int32_t id) const;
  // The frame rate the last load reported.
  int32_t getLoadedFrameRate() const;

 private:
  int32_t keyOf(int32_t id) const { return m_useItemId ? id : 0; }
  // The view exists and is ready (or there is none).
  bool viewReady() const;
  // Hands the animation of its key to one item.
  void giveAnimation(const MapOverlayItemWrap& item);
  // Steps 1 to 3 of a load: a fresh animation for the key, handed to the
  // items; the registered animation or null.
  vitrel::SmartPtr<zrc::CMapLottieWrapper> prepareLoad(int32_t id);

  bool m_useItemId = false;
  std::unordered_map<int32_t, vitrel::SmartPtr<zrc::CMapLottieWrapper>> m_animations;
  std::unordered_map<int32_t, orvo::lottie::LottieSourceRef> m_loaders;
  int32_t m_frameRate = 0;
};

// The counted outer object of a Lottie overlay; ids default to 0.
class MapLottieOverlayProxy : public MapOverlayProxyOf<MapLottieOverlay> {
 public:
  explicit MapLottieOverlayProxy(bool lock) : MapOverlayProxyOf(lock) {}
  void setLottieJson(const std::string& json) { impl()->setLottieJson(0, json); }
  void setLottieJson(int32_t id, const std::string& json) { impl()->setLottieJson(id, json); }
  void setLottieData(const uint8_t* data, size_t size, orvo::lottie::LottieResourceSource* loader) {
    impl()->setLottieData(0, data, size, loader);
  }
  void setLottieData(int32_t id, const uint8_t* data, size_t size, orvo::lottie::LottieResourceSource* loader) {
    impl()->setLottieData(id, data, size, loader);
  }
  void setLottieTextureLoader(orvo::lottie::LottieResourceSource* loader) { impl()->setLottieTextureLoader(0, loader); }
  void setLottieTextureLoader(int32_t id, orvo::lottie::LottieResourceSource* loader) {
    impl()->setLottieTextureLoader(id, loader);
  }
  void getLottieSize(int32_t& width, int32_t& height) const { impl()->getLottieSize(0, width, height); }
  void getLottieSize(int32_t id, int32_t& width, int32_t& height) const { impl()->getLottieSize(id, width, height); }
  int32_t getLottieFrameRate() const { return impl()->getLottieFrameRate(); }
  orvo::lottie::LottieSourceRef createLottieTextureLoader(const uint8_t* data, size_t size,
                                                          orvo::lottie::LottieResourceSource* parent) {
    return MapLottieOverlay::createLottieTextureLoader(data, size, parent);
  }
  void setUseItemId(bool on) { impl()->setUseItemId(on); }
  void removeLottie(int32_t id) { impl()->removeLottie(id); }
  int32_t getFrameRate() const { return impl()->getFrameRate(); }
};

}  // namespace veld
