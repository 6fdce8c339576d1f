// The place elements of a card: a tree of small drawable records made from
// the card's view tree (containers, shapes, lines, images, text, clip
// groups, embedded places). Every element keeps its GPU objects between
// frames, rebuilds them only after a setter marked it dirty, and draws
// either into the card's shared batches or as a renderer of its own.
// Elements are built, updated and drawn on the logic thread of the view.
//
// Type codes: 0 container (this class), 2 image, 3 shape, 4 text, 5 clip
// group, 6 line, 7 placeholder (code 1 is never assigned).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/card_content/card_content_constants.h"
#include "map_modules/components/card_content/map_card_control.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class LayoutParameter;
class RefCounted;
}  // namespace vitrel

namespace vitrel {
class CachedObject;
}  // namespace vitrel

namespace veld {

struct MapMarkerRenderCtx;

enum CardElementType : int32_t {
  kCardElementContainer = 0,
  kCardElementImage = 2,
  kCardElementShape = 3,
  kCardElementText = 4,
  kCardElementClipGroup = 5,
  kCardElementLine = 6,
  kCardElementPlaceholder = 7,
};

// Size modes of the texture key: 1 appends "00", 2 the integer size.
inline constexpr int32_t kCardKeySizeNone = 0;
inline constexpr int32_t kCardKeySizeZero = 1;
inline constexpr int32_t kCardKeySizeActual = 2;
// The image kind of a new element.
inline constexpr int32_t kCardDefaultImageKind = 2;

class MapMarkerBase {
 public:
  MapMarkerBase();
  // Deletes the children in order.
  virtual ~MapMarkerBase();
  MapMarkerBase(const MapMarkerBase&) = delete;
  MapMarkerBase& operator=(const MapMarkerBase&) = delete;

  virtual void setPosition3d(const double position[3]);
  virtual void setSecondPosition3d(const double position[3]);
  virtual void setFactor(float factor);
  virtual void setFactorPair(float a, float b);
  virtual void setOffset3Z(float z);
  virtual void setOffset3(float x, float y, float z);
  // Kept in 0..1.
  virtual void setAlpha(float alpha);
  virtual void setPair(const float pair[2]);
  virtual void setRotation(const float rotation[3]);
  virtual void setScale(const float scale[2]);
  virtual void setTranslation(const float translation[2]);
  virtual void setInverseDensity(float inverse);
  virtual void attachText(const void* handle, uint32_t engineId);
  // The cache entry behind an element's texture; its last-use time is
  // refreshed whenever the element draws through the card's vertex batch.
  virtual void setTextureHolder(vitrel::CachedObject* holder);
  virtual void setMapTexture(vitrel::RefCounted* texture);
  virtual void setImageScale(float scale, const float* uvRect);
  virtual void setRenderTexture(vitrel::RefCounted* texture, const float* uvRect, bool premultiplied, float scale);
  virtual void setClipped(bool clipped) { m_clipped = clipped; }
  virtual float getWidth() const { return 0.0f; }
  virtual float getHeight() const { return 0.0f; }
  // Left, top, right, bottom (top and bottom negated with flipY); false
  // without an area.
  virtual bool getBounds(const float* refWidth, const float* refHeight, float out[4], bool flipY) const;
  virtual uint32_t getTintColor() const { return 0; }
  virtual const int32_t* getGradientTriple() const { return nullptr; }
  virtual bool isTextureReady() const { return true; }
  virtual void markDirty() { m_dirty = true; }
  virtual bool isInvisible(const MapMarkerDrawState& state) const;
  virtual float getX() const { return 0.0f; }
  virtual float getY() const { return 0.0f; }
  virtual float getFlippedX() const { return getX(); }
  virtual float getFlippedY() const { return getY(); }
  virtual void markCovered(bool covered);
  virtual bool isCovered() const { return false; }
  virtual void setSecondaryAnimation(bool on);
  virtual bool usesSecondaryAnimation() const { return false; }
  virtual void draw(vitrel::LayoutParameter* layout, MapMarkerDrawState* state, MapMarkerRenderCtx* ctx);
  virtual void setFlipMode(int32_t mode) { m_flipMode = mode; }
  virtual void setFlipAxis(float axis) { m_flipAxis = axis; }
  virtual bool acceptsAnimation(int32_t property) const;

  bool isDirty() const { return m_dirty; }
  void setId(const std::string& id) { m_id = id; }
  const std::string& getId() const { return m_id; }
  const std::string& getImageSource() const { return m_imageSource; }
  uint64_t getTextureKey() const { return m_textureKey; }
  void setImageSourceKeyed(const std::string& source, uint64_t key);
  // Stores the source and computes the texture key from it, the extra
  // text, the size (by size mode) and the tint or gradient triple.
  void setImageSource(const std::string& source, const std::string& extra, bool numeric, uint32_t tintColor,
                      const int32_t* gradientTriple, int32_t sizeMode);
  void setImageKind(int32_t kind) { m_imageKind = kind; }
  int32_t getImageKind() const { return m_imageKind; }
  void setStateIndex(int32_t index) { m_stateIndex = index; }
  int32_t getStateIndex() const { return m_stateIndex; }
  // Appends (the container owns its children).
  void addChild(std::unique_ptr<MapMarkerBase> child);
  const std::vector<std::unique_ptr<MapMarkerBase>>& children() const { return m_children; }
  // Flip role 2 registers the rectangle under the id; role 1 clears the
  // flip mode.
  void updateFlipRect(MapMarkerDrawState* state);

  int32_t getType() const { return m_type; }
  int32_t getFlipMode() const { return m_flipMode; }
  float getFlipAxis() const { return m_flipAxis; }
  void setFlipRole(uint8_t role) { m_flipRole = role; }
  uint8_t getFlipRole() const { return m_flipRole; }
  void setReferenceId(const std::string& id) { m_referenceId = id; }
  const std::string& getReferenceId() const { return m_referenceId; }
  void setFitMode(uint8_t mode) { m_fitMode = mode; }
  uint8_t getFitMode() const { return m_fitMode; }
  float getAlpha() const { return m_alpha; }
  bool isClipped() const { return m_clipped; }
  void setVisible(bool visible) { m_visible = visible; }
  bool isVisible() const { return m_visible; }
  float getInverseDensity() const { return m_inverseDensity; }
  const float* getRotation() const { return m_rotation; }
  const float* getScale() const { return m_scale; }
  const float* getTranslation() const { return m_translation; }
  // Marks of a card's state transition: the view is a sub element, the
  // node's animations are bound to it, the transition draws the node (it
  // is skipped in the plain draw while the transition runs), the image is
  // a view's background image.
  void setSubElement(bool on) { m_subElement = on; }
  bool isSubElement() const { return m_subElement; }
  // The node's view shows and hides with its owner's scale fade (the
  // owner's second fade channel) in place of the card's main fade.
  void setScaleFade(bool on) { m_scaleFade = on; }
  bool takesScaleFade() const { return m_scaleFade; }
  void setBound(bool on) { m_bound = on; }
  bool isBound() const { return m_bound; }
  void setAnimationOwned(bool on) { m_animationOwned = on; }
  bool isAnimationOwned() const { return m_animationOwned; }
  void setBackgroundImage(bool on) { m_backgroundImage = on; }
  bool isBackgroundImage() const { return m_backgroundImage; }

 protected:
  explicit MapMarkerBase(int32_t type);
  void clearDirty() { m_dirty = false; }
  // Kinds built on another kind name their own type.
  void setTypeCode(int32_t type) { m_type = type; }

  int32_t m_flipMode = 0;
  float m_flipAxis = 0.0f;
  float m_alpha = 1.0f;

 private:
  uint8_t m_fitMode = 0;
  uint8_t m_flipRole = 0;
  std::string m_referenceId;
  double m_position[3] = {0.0, 0.0, 0.0};
  double m_secondPosition[3] = {0.0, 0.0, 0.0};
  float m_pair[2] = {0.0f, 0.0f};
  float m_factor = 1.0f;
  float m_factorPair[2] = {1.0f, 1.0f};
  float m_inverseDensity = 1.0f;
  float m_offset3[3] = {0.0f, 0.0f, 0.0f};
  bool m_dirty = true;
  bool m_visible = false;
  std::string m_id;
  std::string m_imageSource;
  uint64_t m_textureKey = 0;
  std::vector<std::unique_ptr<MapMarkerBase>> m_children;
  int32_t m_type = kCardElementContainer;
  bool m_clipped = false;
  int32_t m_imageKind = kCardDefaultImageKind;
  int32_t m_stateIndex = 0;
  float m_rotation[3] = {0.0f, 0.0f, 0.0f};
  float m_scale[2] = {1.0f, 1.0f};
  float m_translation[2] = {0.0f, 0.0f};
  bool m_subElement = false;
  bool m_scaleFade = false;
  bool m_bound = false;
  bool m_animationOwned = false;
  bool m_backgroundImage = false;
};

}  // namespace veld
