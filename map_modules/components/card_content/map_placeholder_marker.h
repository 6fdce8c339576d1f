// The placeholder element of a card's external views: it reserves the
// view's rectangle and hands readiness, visibility, parameters and drawing
// to a place object (skeletal animation, Lottie, shared Lottie, rendered
// sub-card) that a place factory builds from the view's URI.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "map_modules/components/card_content/map_marker_base.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace zrc {
class Uri;
}  // namespace zrc

namespace veld {

// The base of the places of external views: the URI's query parameters,
// a ready flag (set by init) and a changed flag (set by applyParams,
// cleared when a known parameter changes).
class MapCardPlaceBase {
 public:
  using Params = std::unordered_map<std::string, std::string>;

  MapCardPlaceBase(const zrc::Uri& uri, int decodeMode);
  virtual ~MapCardPlaceBase();
  MapCardPlaceBase(const MapCardPlaceBase&) = delete;
  MapCardPlaceBase& operator=(const MapCardPlaceBase&) = delete;

  virtual bool isResourceReady(vitrel::Framework* framework, const Params* params);
  virtual bool isLoaded(vitrel::Framework* framework);
  virtual void setValue(int64_t value) { m_value = value; }
  virtual void pause() {}
  virtual bool updateTransform(const float* matrix);
  virtual void init(vitrel::Framework* framework, const void* frameData);
  // Replaces a parameter the URI named; other keys are ignored.
  virtual void setParam(const std::string& key, const std::string& value);
  // `rect`: the element's left, top, width and height (card layout units),
  // placed by the draw state's model.
  virtual void draw(vitrel::LayoutParameter* layout, MapMarkerDrawState* state, MapMarkerRenderCtx* ctx,
                    const float* rect);
  virtual void* kindQuery() { return nullptr; }
  // Lottie kinds answer false.
  virtual bool acceptsAnimation(int32_t property) const;
  virtual bool applyParams();

  bool isReady() const { return m_ready; }
  bool isChanged() const { return m_changed; }
  uint16_t tag() const { return m_tag; }
  void setTag(uint16_t tag) { m_tag = tag; }
  int64_t value() const { return m_value; }
  const std::map<std::string, std::string>& params() const { return m_params; }

 protected:
  void setReady(bool ready) { m_ready = ready; }

 private:
  bool m_ready = false;
  bool m_changed = false;
  uint16_t m_tag = 0;
  std::map<std::string, std::string> m_params;
  int64_t m_value = 0;
};

// Builds the place of a URI ("render", "skeleton", "lottie",
// "shareLottie"); null when it cannot.
class IMapCardPlaceFactory {
 public:
  virtual ~IMapCardPlaceFactory() = default;
  virtual std::unique_ptr<MapCardPlaceBase> createPlace(const zrc::Uri& uri) = 0;
};

class MapPlaceholderMarker : public MapMarkerBase {
 public:
  MapPlaceholderMarker();
  ~MapPlaceholderMarker() override;

  void setRect(float x, float y, float width, float height);
  // Asks the factory for the URI's place; a new place replaces the old one
  // (also for the same URI), no place keeps it.
  void setData(const std::string& uri, int64_t value, uint16_t tag, IMapCardPlaceFactory* factory);
  void setPlaceParam(const std::string& key, const std::string& value);
  bool prepare(vitrel::Framework* framework, const MapCardPlaceBase::Params* params);
  bool updateVisibility(const float* matrix);

  float getX() const override { return m_rect[0]; }
  float getY() const override { return m_rect[1]; }
  float getWidth() const override { return m_rect[2]; }
  float getHeight() const override { return m_rect[3]; }
  bool getBounds(const float* refWidth, const float* refHeight, float out[4], bool flipY) const override;
  void draw(vitrel::LayoutParameter* layout, MapMarkerDrawState* state, MapMarkerRenderCtx* ctx) override;
  bool acceptsAnimation(int32_t property) const override;

  MapCardPlaceBase* place() const { return m_place.get(); }
  const std::string& uri() const { return m_uri; }

 private:
  float m_rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  std::unique_ptr<MapCardPlaceBase> m_place;
  std::string m_uri;
};

}  // namespace veld
