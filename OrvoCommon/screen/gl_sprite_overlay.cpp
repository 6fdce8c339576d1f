#include "OrvoCommon/screen/gl_sprite_overlay.h"

#include <math.h>

#include <algorithm>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/core/gl_terrain_heights.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_shader_manager.h"

// ---- cache

std::shared_ptr<GLSpriteItem> GLSpriteItemCache::Get(uint64_t key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = index_.find(key);
  if (found == index_.end()) return nullptr;
  order_.splice(order_.begin(), order_, found->second);
  return found->second->second;
}

void GLSpriteItemCache::Remove(uint64_t key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = index_.find(key);
  if (found == index_.end()) return;
  order_.erase(found->second);
  index_.erase(found);
}

void GLSpriteItemCache::Insert(uint64_t key, std::shared_ptr<GLSpriteItem> item) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = index_.find(key);
  if (found != index_.end()) {
    found->second->second = std::move(item);
    order_.splice(order_.begin(), order_, found->second);
    return;
  }
  order_.emplace_front(key, std::move(item));
  index_[key] = order_.begin();
  if (maximum_ == 0 || order_.size() < maximum_ + elasticity_) return;
  while (order_.size() > maximum_) {
    index_.erase(order_.back().first);
    order_.pop_back();
  }
}

void GLSpriteItemCache::KeepAtLeast(size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (baseMaximum_ != 0) maximum_ = std::max(baseMaximum_, count);
}

size_t GLSpriteItemCache::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return order_.size();
}

// ---- layout

namespace {

double TopOf(const GLSpriteItem* item) { return item->GetBounds().y; }

// Ascending priority; among equals the one further right sorts lower,
// then the greater key: an order of the items alone, whatever order they
// came in.
bool LowerPriority(const GLSpriteItem* a, const GLSpriteItem* b) {
  if (a->GetPriority() != b->GetPriority()) return a->GetPriority() < b->GetPriority();
  const double ax = a->GetFeature() != nullptr ? a->GetFeature()->x : 0.0;
  const double bx = b->GetFeature() != nullptr ? b->GetFeature()->x : 0.0;
  if (ax != bx) return ax > bx;
  const uint64_t ak = a->GetFeature() != nullptr ? a->GetFeature()->key : 0;
  const uint64_t bk = b->GetFeature() != nullptr ? b->GetFeature()->key : 0;
  return ak > bk;
}

}  // namespace

void GLSpriteLayout::Run(const std::vector<GLSpriteItem*>& items) {
  work_.assign(items.begin(), items.end());
  placed_.clear();
  kept_.clear();
  // Every name starts on its own side: a side another frame's collisions
  // chose would make this frame's layout depend on which POIs earlier
  // frames had (their tiles, heights and names arrive in any order).
  for (GLSpriteItem* item : work_) {
    item->SetPlaced(false);
    if (item->GetKind() == kSpriteKindIcon) static_cast<GLSpriteIconItem*>(item)->ReturnLabelHome();
  }
  std::sort(work_.begin(), work_.end(), LowerPriority);
  for (auto it = work_.rbegin(); it != work_.rend(); ++it) {
    GLSpriteItem* item = *it;
    if (Place(item)) continue;
    if (PlaceOnAnotherSide(item)) continue;
    if (!item->GetHideOnCollision()) kept_.push_back(item);
  }
}

bool GLSpriteLayout::Place(GLSpriteItem* item) {
  const SpriteRect& bounds = item->GetBounds();
  for (const GLSpriteItem* other : placed_) {
    const SpriteRect& placed = other->GetBounds();
    if (placed.Bottom() < bounds.y) continue;
    if (placed.y > bounds.Bottom()) break;
    if (item->Collides(*other)) return false;
  }
  // The list stays ordered by top edge: after every item whose top is not
  // below the new one's.
  auto at = std::upper_bound(placed_.begin(), placed_.end(), bounds.y,
                             [](double top, const GLSpriteItem* placed) { return top < TopOf(placed); });
  placed_.insert(at, item);
  item->SetPlaced(true);
  return true;
}

bool GLSpriteLayout::PlaceOnAnotherSide(GLSpriteItem* item) {
  if (item->GetKind() != kSpriteKindIcon) return false;
  auto* icon = static_cast<GLSpriteIconItem*>(item);
  if (icon->Label() == nullptr) return false;
  const int32_t original = icon->GetLabelSide();
  for (int32_t side : {kSpriteLabelBelow, kSpriteLabelAbove, kSpriteLabelRight, kSpriteLabelLeft}) {
    if (side == original) continue;
    icon->SetLabelSide(side);
    icon->MarkDirty();
    icon->Update();
    if (Place(icon)) return true;
  }
  icon->SetLabelSide(original);
  icon->MarkDirty();
  icon->Update();
  return false;
}

void GLSpriteLayout::Collect(std::vector<GLSpriteItem*>* out) const {
  out->clear();
  out->insert(out->end(), placed_.begin(), placed_.end());
  out->insert(out->end(), kept_.begin(), kept_.end());
}

// ---- overlay

namespace {

// Even-odd crossings over the quadrilateral's four edges.
bool InsideQuad(const double quad[8], double x, double y) {
  bool inside = false;
  for (int i = 0, j = 3; i < 4; j = i++) {
    const double xi = quad[2 * i], yi = quad[2 * i + 1], xj = quad[2 * j], yj = quad[2 * j + 1];
    if ((y < yi) != (y < yj) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

bool AlwaysShown(const PoiFeature& feature, int32_t zoom) {
  if (zoom < kSpriteAlwaysShownMinZoom || zoom > kSpriteAlwaysShownMaxZoom) return false;
  if (feature.type != kSpritePoiTypeSpecial) return false;
  return std::find(std::begin(kSpriteSubtypesAlwaysShown), std::end(kSpriteSubtypesAlwaysShown), feature.subtype) !=
         std::end(kSpriteSubtypesAlwaysShown);
}

bool DrawnAsIcon(const PoiFeature& feature, const orvo_common::PoiIconStyle& zoomStyle) {
  if (zoomStyle.hasIcon()) return true;
  return std::find(std::begin(kSpriteIconPoiIds), std::end(kSpriteIconPoiIds), feature.poiId) !=
         std::end(kSpriteIconPoiIds);
}

// Whether the camera draws world point (x, y, z): in front of the eye and
// not beyond the far plane, where the terrain under it is clipped away (a
// pitched view's ground reaches past it). The view-projection matrix takes
// points about the map centre; without one every point is drawn.
bool InDrawnDepth(const GLOverlayMapContext& context, double x, double y, double z) {
  const float* m = context.GetViewProjectionMatrix();
  if (m == nullptr) return true;
  const double* centre = context.GetMapCenter();
  const double dx = x - centre[0], dy = y - centre[1];
  const double clipZ = m[2] * dx + m[6] * dy + m[10] * z + m[14];
  const double clipW = m[3] * dx + m[7] * dy + m[11] * z + m[15];
  return clipW > 0.0 && clipZ <= clipW;
}

// Whether `a` replaces the kept `b` of the same key.
bool Preferred(const PoiFeature& a, const PoiFeature& b) {
  const float rangeA = a.maxZoom - a.minZoom, rangeB = b.maxZoom - b.minZoom;
  if (rangeA != rangeB) return rangeA < rangeB;
  return a.priority > b.priority;
}

}  // namespace

GLSpriteOverlay::GLSpriteOverlay() : cache_(kSpriteCacheMaximum, kSpriteCacheElasticity) {}

GLSpriteOverlay::~GLSpriteOverlay() = default;

uint64_t GLSpriteOverlay::ItemKey(const PoiFeature& feature, const orvo_common::PoiIconStyle& zoomStyle) {
  return zoomStyle.hasIcon() ? feature.key | kSpriteIconKeyBit : feature.key;
}

void GLSpriteOverlay::FilterFeatures(const PoiFeatureList& features, const double quad[8], float zoom,
                                     PoiFeatureList* out) {
  out->clear();
  for (const std::shared_ptr<const PoiFeature>& feature : features) {
    if (feature == nullptr || !(feature->minZoom <= zoom && zoom <= feature->maxZoom)) continue;
    if (!InsideQuad(quad, feature->x, feature->y)) continue;
    // Ordered by key: a present key keeps the preferred of the two.
    auto at =
        std::lower_bound(out->begin(), out->end(), feature->key,
                         [](const std::shared_ptr<const PoiFeature>& kept, uint64_t key) { return kept->key < key; });
    if (at != out->end() && (*at)->key == feature->key) {
      if (Preferred(*feature, **at)) *at = feature;
      continue;
    }
    out->insert(at, feature);
  }
}

// Level 0 asks every loaded tile of the terrain, as markers ask: the
// terrain answers no query of another level, so asking at the view's zoom
// would never lift (or show) a sprite.
bool GLSpriteOverlay::AltitudeAt(const PoiFeature& feature, float* altitude) const {
  if (terrain_ != nullptr) {
    return terrain_->GetAltitude(altitude, static_cast<int64_t>(feature.x), static_cast<int64_t>(feature.y),
                                 kSpriteAltitudeLevel);
  }
  return GetMapContext()->GetTerrainAltitude(altitude, static_cast<float>(feature.x), static_cast<float>(feature.y),
                                             kSpriteAltitudeLevel);
}

void GLSpriteOverlay::AddFeature(const std::shared_ptr<const PoiFeature>& feature, int32_t zoom) {
  const orvo_common::PoiIconStyleTable& table = styles_ != nullptr ? *styles_ : orvo_common::poiIconStyleTable();
  std::shared_ptr<const orvo_common::PoiIconStyleEntry> style =
      orvo_common::findPoiIconStyle(table, feature->type, feature->subtype);
  if (style == nullptr) return;
  const orvo_common::PoiIconStyle* zoomStyle = style->styleAt(zoom);
  if (zoomStyle == nullptr) return;
  GLOverlayMapContext* context = GetMapContext();
  float altitude = 0.0f;
  if (!AltitudeAt(*feature, &altitude)) return;
  if (!InDrawnDepth(*context, feature->x, feature->y, static_cast<double>(altitude))) return;
  double sx = 0.0, sy = 0.0;
  context->WorldToScreen(feature->x, feature->y, static_cast<double>(altitude), &sx, &sy);
  if (feature->type == kSpritePoiTypeSpecial && feature->subtype == kSpriteSubtypeOffsetName && !zoomStyle->hasIcon()) {
    sx += zoomStyle->labelGapX;
    sy += zoomStyle->labelGapY;
  }
  const bool hide = !AlwaysShown(*feature, zoom);
  const uint64_t key = ItemKey(*feature, *zoomStyle);
  std::shared_ptr<GLSpriteItem> item = cache_.Get(key);
  if (item != nullptr) {
    const PoiFeature* own = item->GetFeature().get();
    if (own != nullptr && own->type == feature->type && own->subtype == feature->subtype) {
      item->SetPosition(sx, sy);
      item->SetZoomStyle(zoomStyle, zoom);
      item->MarkDirty();
      item->Update();
      item->SetHideOnCollision(hide);
    } else {
      cache_.Remove(key);
      item.reset();
    }
  }
  if (item == nullptr) {
    if (DrawnAsIcon(*feature, *zoomStyle)) {
      item = std::make_shared<GLSpriteIconItem>(feature, style);
    } else {
      item = GLSpriteLabelItem::Make(feature, style);
    }
    item->SetMapContext(context);
    item->SetZoomStyle(zoomStyle, zoom);
    item->SetPosition(sx, sy);
    item->MarkDirty();
    item->SetHideOnCollision(hide);
    item->Update();
    cache_.Insert(key, item);
  }
  input_.push_back(item.get());
  live_.push_back(std::move(item));
}

void GLSpriteOverlay::DrawSprites(const std::vector<TerrainView>& views) {
  drawn_.clear();
  GLOverlayMapContext* context = GetMapContext();
  if (IsHidden() || !(GetAlpha() > 0.0f) || context == nullptr || views.empty()) return;
  GLRenderContext* render = context->GetRenderContext();
  if (render != nullptr && render->GetShaderManager() != nullptr) {
    render->GetShaderManager()->GetProgram(gl_program_name::kSprite);
  }
  live_.clear();
  input_.clear();
  // Every item of the frame stays cached: a view of more POIs than the
  // cache's maximum would otherwise lose its first items each frame and
  // make them again, their names measured and asked for anew.
  size_t items = 0;
  for (const TerrainView& view : views) {
    const float zoomLevel = floorf(view.zoom);
    const int32_t zoom = static_cast<int32_t>(zoomLevel);
    queried_.clear();
    if (poiSource_ == nullptr || !poiSource_->QueryPoiFeatures(&queried_, view.tileKeys)) continue;
    FilterFeatures(queried_, view.quad, zoomLevel, &kept_);
    items += kept_.size();
    cache_.KeepAtLeast(items);
    for (const std::shared_ptr<const PoiFeature>& feature : kept_) AddFeature(feature, zoom);
  }
  layout_.Run(input_);
  layout_.Collect(&drawn_);
  for (GLSpriteItem* item : drawn_) {
    const PoiFeature* feature = item->GetFeature().get();
    if (feature != nullptr && feature->type == kSpritePoiTypeSpecial && feature->subtype == kSpriteSubtypeHidden) {
      continue;
    }
    item->Draw(&command_);
  }
}
