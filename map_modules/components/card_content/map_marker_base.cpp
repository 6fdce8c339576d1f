/*
 * Holds the state and default behaviour shared by card elements, which form a tree through the
 * children each one owns. The setters here only store values and leave the dirty flag alone, so a
 * kind that must rebuild on a change has to override them and mark itself dirty. Hooks for text,
 * textures and drawing do nothing until overridden. The texture key is either given directly or
 * computed from the source and what alters its look.
 */
#include "map_modules/components/card_content/map_marker_base.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "map_modules/components/card_content/card_render_utils.h"

namespace veld {
namespace {

constexpr int kCardKeyDecimalBase = 10;
constexpr char kCardKeyZeroSize[] = "00";

}  // namespace

MapMarkerBase::MapMarkerBase() : MapMarkerBase(kCardElementContainer) {}
MapMarkerBase::MapMarkerBase(int32_t type) : m_type(type) {}

MapMarkerBase::~MapMarkerBase() {
  // Releases the children front to back, before the vector itself is emptied.
  for (auto& child : m_children) child.reset();
  m_children.clear();
}

void MapMarkerBase::setPosition3d(const double position[3]) { std::copy(position, position + 3, m_position); }
void MapMarkerBase::setSecondPosition3d(const double position[3]) {
  std::copy(position, position + 3, m_secondPosition);
}
void MapMarkerBase::setFactor(float factor) { m_factor = factor; }
void MapMarkerBase::setFactorPair(float a, float b) {
  m_factorPair[0] = a;
  m_factorPair[1] = b;
}
void MapMarkerBase::setOffset3Z(float z) { m_offset3[2] = z; }
void MapMarkerBase::setOffset3(float x, float y, float z) {
  m_offset3[0] = x;
  m_offset3[1] = y;
  m_offset3[2] = z;
}
// The inner max runs first, so 1.5 becomes 1, -0.2 becomes 0, and a NaN also ends as 0 because its
// comparison fails.
void MapMarkerBase::setAlpha(float alpha) { m_alpha = std::min(1.0f, std::max(0.0f, alpha)); }
void MapMarkerBase::setPair(const float pair[2]) { std::copy(pair, pair + 2, m_pair); }
void MapMarkerBase::setRotation(const float rotation[3]) { std::copy(rotation, rotation + 3, m_rotation); }
void MapMarkerBase::setScale(const float scale[2]) { std::copy(scale, scale + 2, m_scale); }
void MapMarkerBase::setTranslation(const float translation[2]) {
  std::copy(translation, translation + 2, m_translation);
}
void MapMarkerBase::setInverseDensity(float inverse) { m_inverseDensity = inverse; }
void MapMarkerBase::attachText(const void* handle, uint32_t engineId) {
  (void)handle;
  (void)engineId;
}
void MapMarkerBase::setTextureHolder(vitrel::CachedObject* holder) { (void)holder; }
void MapMarkerBase::setMapTexture(vitrel::RefCounted* texture) { (void)texture; }
void MapMarkerBase::setImageScale(float scale, const float* uvRect) {
  (void)scale;
  (void)uvRect;
}
void MapMarkerBase::setRenderTexture(vitrel::RefCounted* texture, const float* uvRect, bool premultiplied,
                                     float scale) {
  (void)texture;
  (void)uvRect;
  (void)premultiplied;
  (void)scale;
}
// A false result leaves `out` unwritten, so callers must test it before reading the rectangle.
bool MapMarkerBase::getBounds(const float* refWidth, const float* refHeight, float out[4], bool flipY) const {
  (void)refWidth;
  (void)refHeight;
  (void)out;
  (void)flipY;
  return false;
}
bool MapMarkerBase::isInvisible(const MapMarkerDrawState& state) const {
  (void)state;
  return false;
}
void MapMarkerBase::markCovered(bool covered) { (void)covered; }
void MapMarkerBase::setSecondaryAnimation(bool on) { (void)on; }
void MapMarkerBase::draw(vitrel::LayoutParameter* layout, MapMarkerDrawState* state, MapMarkerRenderCtx* ctx) {
  (void)layout;
  (void)state;
  (void)ctx;
}
bool MapMarkerBase::acceptsAnimation(int32_t property) const {
  (void)property;
  return true;
}

void MapMarkerBase::setImageSourceKeyed(const std::string& source, uint64_t key) {
  m_imageSource = source;
  m_textureKey = key;
}

void MapMarkerBase::setImageSource(const std::string& source, const std::string& extra, bool numeric,
                                   uint32_t tintColor, const int32_t* gradientTriple, int32_t sizeMode) {
  m_imageSource = source;
  if (numeric) {
    // A numeric source is itself the key: "123" gives 123, and text without leading digits gives
    // 0. The extra text, size and colours play no part here.
    m_textureKey = static_cast<uint64_t>(strtoll(source.c_str(), nullptr, kCardKeyDecimalBase));
    return;
  }
  CardKeyHash hash;
  hash.feed(source);
  if (!extra.empty()) hash.feed(extra);
  if (sizeMode == kCardKeySizeActual) {
    char size[32];
    // The casts drop fractions, so 40.9 by 20.2 feeds "4020". Sizes come from virtual getters, so
    // set the element's dimensions before calling this.
    snprintf(size, sizeof size, "%d%d", static_cast<int>(getWidth()), static_cast<int>(getHeight()));
    hash.feed(size);
  } else if (sizeMode == kCardKeySizeZero) {
    hash.feed(kCardKeyZeroSize);
  }
  hash.feed(CardColorSuffix(tintColor, gradientTriple));
  m_textureKey = hash.key();
}

void MapMarkerBase::addChild(std::unique_ptr<MapMarkerBase> child) {
  // A null child is dropped, so code walking the children need not test for null.
  if (child) m_children.push_back(std::move(child));
}

void MapMarkerBase::updateFlipRect(MapMarkerDrawState* state) {
  if (m_flipRole == kCardFlipRoleRegister && state != nullptr) {
    const float x = getX();
    const float y = getY();
    // Stored as left, top, right, bottom: x 10, y 20, width 30, height 40 gives {10, 20, 40, 60}.
    // A later element with the same id replaces the entry.
    state->rects[m_id] = {x, y, x + getWidth(), y + getHeight()};
  } else if (m_flipRole == kCardFlipRoleClear) {
    m_flipMode = kCardFlipNone;
  }
}

}  // namespace veld
