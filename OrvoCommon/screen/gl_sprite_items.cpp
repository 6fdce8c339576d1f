/*
 * Sizes, places, collision-tests and draws the icon and name of a POI as textured quads. The order
 * of calls matters: SetZoomStyle gives the sizes, the setters and MarkDirty announce a change,
 * Update turns it into rectangles, and only then do Collides and Draw see it, since both read what
 * the last Update stored. An icon drives its name through the same steps, from its own
 * SetZoomStyle, Update, Draw and Release. A name's first Draw only asks for a bitmap; a later
 * Draw, once the bitmap is back, uploads it as a texture and shows it.
 */
#include "OrvoCommon/screen/gl_sprite_items.h"

#include <math.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/core/gl_overlay_worker.h"
#include "OrvoCommon/gl_overlay_providers.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_render_device.h"
#include "OrvoCommon/render/gl_texture.h"

namespace {

const std::shared_ptr<std::vector<uint16_t>>& QuadIndices() {
  // Built once and shared by the command of every quad, so nobody may change the vector through a
  // command.
  static const std::shared_ptr<std::vector<uint16_t>> indices =
      std::make_shared<std::vector<uint16_t>>(std::begin(kSpriteQuadIndices), std::end(kSpriteQuadIndices));
  return indices;
}

constexpr float kWholeTexture[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};

// Texture coordinates of the sub-rectangle (x, y, w, h) of a texture of
// size (tw, th), in corner order.
void SubRectCoords(double x, double y, double w, double h, GLTexture* texture, float out[8]) {
  // Pixels become fractions of the texture: x = 32 and w = 32 in a texture 128 wide give left 0.25
  // and right 0.5.
  double tw = 0.0, th = 0.0;
  texture->GetSize(&tw, &th);
  // Guards the divisions below. Written as a negation so that a NaN size also falls back to the
  // whole texture.
  if (!(tw > 0.0) || !(th > 0.0)) {
    std::copy(std::begin(kWholeTexture), std::end(kWholeTexture), out);
    return;
  }
  const float left = static_cast<float>(x / tw), right = static_cast<float>((x + w) / tw);
  const float top = static_cast<float>(y / th), bottom = static_cast<float>((y + h) / th);
  const float coords[8] = {left, top, right, top, right, bottom, left, bottom};
  std::copy(std::begin(coords), std::end(coords), out);
}

// SetZoomStyle of the icon divides the anchor offsets by this, so a base size of 0 or less must
// not get through.
int32_t BaseSizeOf(const orvo_common::PoiIconStyle& entry) {
  return entry.iconBaseSize > 0 ? entry.iconBaseSize : orvo_common::kPoiIconBaseSize;
}

}  // namespace

uint64_t PoiFeatureKey(double x, double y) {
  // Fractions are cut off first, and going through int64_t keeps a negative coordinate defined
  // before the mask. The point (5.9, 3.2) gives (5 << 32) | 3 = 21474836483. The highest bit used
  // is 59, which leaves kSpriteIconKeyBit free.
  const uint64_t ix = static_cast<uint64_t>(static_cast<int64_t>(x)) & kPoiKeyCoordinateMask;
  const uint64_t iy = static_cast<uint64_t>(static_cast<int64_t>(y)) & kPoiKeyCoordinateMask;
  return (ix << kPoiKeyXShift) | iy;
}

bool SpriteRectsOverlap(const SpriteRect& a, const SpriteRect& b) {
  // Without this test a rectangle of no size would still hit as a point: at the centre of a 10 x
  // 10 one, dx = 0 is less than 5. An icon-only style relies on it when it gives the name size 0.
  if (a.width == 0.0 || a.height == 0.0 || b.width == 0.0 || b.height == 0.0) return false;
  const double dx = fabs((a.x + a.width / 2.0) - (b.x + b.width / 2.0));
  const double dy = fabs((a.y + a.height / 2.0) - (b.y + b.height / 2.0));
  // Strictly less: spans 0 to 10 and 10 to 20 have centres 10 apart and a half sum of 10, so they
  // do not overlap.
  return dx < (a.width + b.width) / 2.0 && dy < (a.height + b.height) / 2.0;
}

// Like SetSize and SetAnchor, this leaves the dirty flag alone. The rectangle follows only after
// MarkDirty and Update.
void GLSpriteNode::SetPosition(double x, double y) {
  x_ = x;
  y_ = y;
}

void GLSpriteNode::SetSize(double width, double height) {
  width_ = width;
  height_ = height;
}

void GLSpriteNode::SetAnchor(double x, double y) {
  anchorX_ = x;
  anchorY_ = y;
}

void GLSpriteNode::Update() {
  // A clean node returns without looking at its children, so a change in a child reaches these
  // bounds only if the parent is marked dirty too.
  if (!dirty_) return;
  dirty_ = false;
  // Position (100, 50), anchor (0.5, 1) and size 40 x 20 give a rectangle from (80, 30) to (120,
  // 50): the position is its bottom centre.
  rect_ = {x_ - anchorX_ * width_, y_ - anchorY_ * height_, width_, height_};
  const double corners[8] = {rect_.x,       rect_.y,        rect_.Right(), rect_.y,
                             rect_.Right(), rect_.Bottom(), rect_.x,       rect_.Bottom()};
  std::copy(std::begin(corners), std::end(corners), corners_);
  bounds_ = rect_;
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    GLSpriteNode* child = GetChild(i);
    if (child == nullptr) continue;
    // The child must be current before its bounds are merged, or the union would hold its old
    // place.
    child->Update();
    const SpriteRect& b = child->GetBounds();
    const double left = std::min(bounds_.x, b.x), top = std::min(bounds_.y, b.y);
    const double right = std::max(bounds_.Right(), b.Right()), bottom = std::max(bounds_.Bottom(), b.Bottom());
    bounds_ = {left, top, right - left, bottom - top};
  }
}

bool GLSpriteNode::HitsTree(const SpriteRect& rect, const GLSpriteNode& node) {
  if (SpriteRectsOverlap(rect, node.rect_)) return true;
  for (int32_t i = 0; i < node.GetChildCount(); ++i) {
    const GLSpriteNode* child = node.GetChild(i);
    // Bounds enclose the whole subtree, so a miss here rules out everything below the child.
    if (child == nullptr || !SpriteRectsOverlap(child->bounds_, rect)) continue;
    if (HitsTree(rect, *child)) return true;
  }
  return false;
}

bool GLSpriteNode::Collides(const GLSpriteNode& other) const {
  // Only a quick rejection. The union of an icon and a wider name has empty corners, so
  // overlapping bounds still need the rectangle tests below.
  if (!SpriteRectsOverlap(bounds_, other.bounds_)) return false;
  if (HitsTree(rect_, other)) return true;
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    const GLSpriteNode* child = GetChild(i);
    if (child != nullptr && HitsTree(child->rect_, other)) return true;
  }
  return false;
}

GLSpriteItem::GLSpriteItem(int32_t kind, std::shared_ptr<const PoiFeature> feature,
                           std::shared_ptr<const orvo_common::PoiIconStyleEntry> style)
    : GLSpriteNode(kind), feature_(std::move(feature)), style_(std::move(style)), textService_(GetGLHostIconSource()) {
  // Reads the member, because the parameter has already been moved from.
  if (feature_ != nullptr) SetPriority(feature_->priority);
}

bool GLSpriteItem::DrawQuad(GLDrawCommand* command, GLTexture* texture, const float texCoords[8]) const {
  GLRenderContext* render = context_ != nullptr ? context_->GetRenderContext() : nullptr;
  GLRenderDevice* device = render != nullptr ? render->GetRenderDevice() : nullptr;
  if (command == nullptr || texture == nullptr || device == nullptr) return false;
  // The corners of the last Update; a position set since then does not show.
  const double* c = Corners();
  // Read by the draw before it returns.
  const float vertices[kSpriteQuadVertices * 4] = {static_cast<float>(c[0]), static_cast<float>(c[1]), 0.0f, 0.0f,
                                                   static_cast<float>(c[2]), static_cast<float>(c[3]), 0.0f, 0.0f,
                                                   static_cast<float>(c[4]), static_cast<float>(c[5]), 0.0f, 0.0f,
                                                   static_cast<float>(c[6]), static_cast<float>(c[7]), 0.0f, 0.0f};
  command->programName = gl_program_name::kSprite;
  command->primitive = kGLPrimitiveTriangles;
  command->vertexCount = kSpriteQuadVertices;
  command->indexKind = kGLIndex16;
  command->indices16 = QuadIndices();
  command->SetAttribute("aVertex", vertices, 0);
  command->SetAttribute("aTexCoord", texCoords, 0);
  command->SetAttribute("aTexCoordBg", kWholeTexture, 0);
  command->SetSampler("uTextureUnit0", 0);
  command->SetSampler("uTextureUnit1", 1);
  const double* screen = context_->GetScreenSize();
  const float drawable[2] = {static_cast<float>(screen[0]), static_cast<float>(screen[1])};
  command->SetUniform("uDrawableSize", GLUniformValue::Floats(drawable, 2));
  command->SetFloat("uHasBgTexture", 0.0f);
  // With no depth test or write, the order of the draws alone decides what lies on top.
  command->depthTest = false;
  command->depthWrite = false;
  command->blend = true;
  command->texture0 = texture;
  // The command is reused from quad to quad, so the second unit is cleared rather than left with
  // an earlier texture.
  command->texture1 = nullptr;
  // The attribute entries stay (no allocation the next quad): every quad
  // sets them again before its draw.
  device->draw(*command);
  return true;
}

bool GLSpriteItem::DrawTexture(GLDrawCommand* command, GLTexture* texture) const {
  return DrawQuad(command, texture, kWholeTexture);
}

// ---- names

std::shared_ptr<GLSpriteLabelItem> GLSpriteLabelItem::Make(
    std::shared_ptr<const PoiFeature> feature, std::shared_ptr<const orvo_common::PoiIconStyleEntry> style) {
  auto item = std::make_shared<GLSpriteLabelItem>(MakeKey(), std::move(feature), std::move(style));
  // The constructor cannot do this, as no shared pointer owns the item yet. With an empty self_
  // the bitmap task would take the item for gone and make nothing.
  item->self_ = item;
  return item;
}

GLSpriteLabelItem::GLSpriteLabelItem(MakeKey /*key*/, std::shared_ptr<const PoiFeature> feature,
                                     std::shared_ptr<const orvo_common::PoiIconStyleEntry> style)
    : GLSpriteItem(kSpriteKindLabel, std::move(feature), std::move(style)) {
  if (feature_ != nullptr) text_.text = feature_->name;
  textStyle_.singleLineCharaterLimit = kSpriteSingleLineCharacterLimit;
  textStyle_.textAlignment = kSpriteTextCentred;
  textStyle_.layoutDirection = 0;
}

int32_t GLSpriteLabelItem::FontSizeOf(const orvo_common::PoiIconStyle& entry) {
  if (entry.textMode != orvo_common::kPoiTextModeInsideIcon) return entry.fontSize;
  // Both display sizes must be set for the width to count. Otherwise the size comes from the scale
  // in whole numbers: scale 50 of base 25 is 1250 / 100 = 12.
  if (entry.iconWidth >= 1 && entry.iconHeight > 0) return entry.iconWidth;
  return entry.iconScale * BaseSizeOf(entry) / orvo_common::kPoiPercent;
}

GLHostPoiStyleDesc GLSpriteLabelItem::FontOf(const orvo_common::PoiIconStyle& entry) {
  GLHostPoiStyleDesc font;
  font.fontSize = FontSizeOf(entry);
  font.fontColor = entry.textColor;
  font.fontBorderColor = entry.textStrokeColor;
  font.fontBgColor = entry.textBackgroundColor;
  font.boldFont = entry.bold;
  return font;
}

void GLSpriteLabelItem::SetZoomStyle(const orvo_common::PoiIconStyle* entry, int32_t zoom) {
  // Entries are compared by address and kept as a bare pointer, so they must outlive their use
  // here; style_ is what holds them.
  if (entry == nullptr || entry == zoomStyle_) return;
  zoomStyle_ = entry;
  zoom_ = zoom;
  text_.bitmap.reset();
  if (textService_ != nullptr) textService_->CalculateTextBoundSize(&text_, textStyle_, FontOf(*entry));
  SetSize(text_.width, text_.height);
  MarkDirty();
}

uint64_t GLSpriteLabelItem::TextureKey(int32_t zoom) const {
  uint64_t key = 0;
  if (style_ != nullptr && zoom >= 0 && zoom < orvo_common::kPoiZoomLevelCount) {
    // Index 3, centred, direction 0 gives 3 + 256 + 65536 = 65795. Indexes 0 to 127 stay below the
    // alignment bits.
    key = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(style_->zoomIndex[zoom])));
  }
  switch (textStyle_.textAlignment) {
    case kSpriteTextCentred:
      key |= kSpriteKeyCentred;
      break;
    case kSpriteTextLeftAligned:
      key |= kSpriteKeyLeftAligned;
      break;
    case kSpriteTextRightAligned:
      key |= kSpriteKeyRightAligned;
      break;
    default:
      break;
  }
  if (textStyle_.layoutDirection == 0) key |= kSpriteKeyDirection0;
  if (textStyle_.layoutDirection == 1) key |= kSpriteKeyDirection1;
  return key;
}

void GLSpriteLabelItem::Draw(GLDrawCommand* command) {
  if (context_ == nullptr || zoomStyle_ == nullptr) return;
  const uint64_t key = TextureKey(zoom_);
  auto found = variants_.find(key);
  if (found == variants_.end()) {
    // One request at a time. If the key changes while one is out, the new variant is asked for by
    // a Draw after the first has come back.
    if (!pending_) RequestBitmap(key);
    return;
  }
  Variant& variant = found->second;
  if (variant.texture == nullptr) {
    GLRenderContext* render = context_->GetRenderContext();
    std::shared_ptr<GLTextureManager> textures = render != nullptr ? render->GetTextureManager() : nullptr;
    // A variant the host returned without a bitmap stays in the map and ends here, so it is not
    // requested again at every frame.
    if (textures == nullptr || variant.bitmap == nullptr) return;
    variant.texture = textures->GetImageTexture(variant.bitmap);
    if (variant.texture == nullptr) return;
  }
  DrawTexture(command, variant.texture.get());
}

void GLSpriteLabelItem::RequestBitmap(uint64_t key) {
  // Only a map made with a worker makes bitmaps; without one the name
  // stays undrawn.
  const std::shared_ptr<OverlayWorker>& worker = context_->GetWorker();
  if (worker == nullptr || textService_ == nullptr) return;
  pending_ = true;
  // The task gets copies of the text, style and font, since the item may change or go away while
  // the worker runs.
  GLHostTextBlock text = text_;
  text.bitmap.reset();
  const GLHostTextStyle style = textStyle_;
  const GLHostPoiStyleDesc font = FontOf(*zoomStyle_);
  std::weak_ptr<GLSpriteLabelItem> weak = self_;
  std::weak_ptr<GLOverlayTaskList> tasks = context_->GetPendingTasks();
  std::shared_ptr<GLHostIconSource> service = textService_;
  worker->Post([weak, key, text, style, font, tasks, service]() mutable {
    // Asks only whether the item lives. Locking it here could leave the worker with the last
    // reference, and the item with its textures would be destroyed on that thread.
    if (weak.expired()) return;
    service->GenerateTextBitmap(&text, style, font);
    std::shared_ptr<GLOverlayTaskList> list = tasks.lock();
    if (list == nullptr) return;
    std::shared_ptr<GLOverlayImage> bitmap = std::move(text.bitmap);
    // pending_ and variants_ are touched only inside this appended task, not on the worker.
    list->Append([weak, key, bitmap]() {
      std::shared_ptr<GLSpriteLabelItem> item = weak.lock();
      if (item == nullptr) return;
      item->pending_ = false;
      // An existing variant is kept along with any texture it has already uploaded.
      if (item->variants_.count(key) == 0) item->variants_[key].bitmap = bitmap;
    });
  });
}

void GLSpriteLabelItem::Release() {
  // Does nothing once the context is null. pending_ stays as it is, so a bitmap still under way is
  // accepted when it arrives.
  if (context_ != nullptr) variants_.clear();
}

// ---- icons

namespace {

int32_t FixedSideOf(uint64_t poiId) {
  for (const SpriteFixedSide& fixed : kSpriteFixedSides) {
    if (fixed.poiId == poiId) return fixed.side;
  }
  return kSpriteLabelBelow;
}

bool HasSubRect(int32_t x, int32_t y, int32_t w, int32_t h) { return x > 0 || y > 0 || w > 0 || h > 0; }

}  // namespace

GLSpriteIconItem::GLSpriteIconItem(std::shared_ptr<const PoiFeature> feature,
                                   std::shared_ptr<const orvo_common::PoiIconStyleEntry> style)
    : GLSpriteItem(kSpriteKindIcon, std::move(feature), std::move(style)) {
  // Bottom centre on the point, until the first zoom style sets its own anchor.
  SetAnchor(0.5, 1.0);
  if (feature_ == nullptr) return;
  homeSide_ = side_ = FixedSideOf(feature_->poiId);
  if (!feature_->name.empty()) label_ = GLSpriteLabelItem::Make(feature_, style_);
}

// SetLabelSide only stores a side. Here the rectangles are rebuilt as well, so a collision test
// that follows sees the name in its home place.
void GLSpriteIconItem::ReturnLabelHome() {
  if (side_ == homeSide_) return;
  side_ = homeSide_;
  MarkDirty();
  Update();
}

void GLSpriteIconItem::DisplaySizeOf(const orvo_common::PoiIconStyle& entry, double* width, double* height) {
  // Each axis falls back by itself, in whole numbers: scale 75, base 50, width 0 and height 30
  // give 37 x 30.
  const int32_t fallback = entry.iconScale * BaseSizeOf(entry) / orvo_common::kPoiPercent;
  *width = entry.iconWidth > 0 ? entry.iconWidth : fallback;
  *height = entry.iconHeight > 0 ? entry.iconHeight : fallback;
}

void GLSpriteIconItem::SetZoomStyle(const orvo_common::PoiIconStyle* entry, int32_t zoom) {
  if (entry == nullptr || entry == zoomStyle_) return;
  zoomStyle_ = entry;
  zoom_ = zoom;
  if (label_ != nullptr) {
    if (entry->labelMode == orvo_common::kPoiLabelModeIconOnly) {
      label_->SetSize(0.0, 0.0);
      label_->MarkDirty();
    } else {
      // Measures the name at full size, which the fit inside the icon further down starts from.
      label_->SetZoomStyle(entry, zoom);
    }
  }
  double width = 0.0, height = 0.0;
  DisplaySizeOf(*entry, &width, &height);
  if (width != Width() || height != Height()) SetSize(width, height);
  // Text inside the icon is scaled to fit with the style, not when first
  // drawn: the layout sees the same bounds in every frame, an icon never
  // drawn yet included.
  if (label_ != nullptr && entry->textMode == orvo_common::kPoiTextModeInsideIcon && label_->Width() > 0.0 &&
      label_->Height() > 0.0) {
    // The name is fitted to the icon, then halved: 80 x 20 in a 40 x 40 icon gives s = min(0.5, 2)
    // = 0.5 and a final size of 20 x 5.
    const float s = static_cast<float>(std::min(Width() / label_->Width(), Height() / label_->Height()));
    label_->SetSize(label_->Width() * s * 0.5, label_->Height() * s * 0.5);
    label_->MarkDirty();
  }
  const double base = BaseSizeOf(*entry);
  // Offsets are fractions of the base size. With base 40, offsets of 10 and 10 give the anchor
  // (0.75, 0.25), which moves a 40 x 40 icon 10 left and 10 down from centred.
  SetAnchor(0.5 + entry->anchorOffsetX / base, 0.5 - entry->anchorOffsetY / base);
  MarkDirty();
}

void GLSpriteIconItem::PlaceLabel() {
  // Worked out from position, anchor and size because the stored rectangle is still the old one:
  // Update calls this before the base class recomputes it. label_ must not be null.
  const double left = PositionX() - AnchorX() * Width(), top = PositionY() - AnchorY() * Height();
  const double right = left + Width(), bottom = top + Height();
  const double centreX = left + Width() / 2.0, centreY = top + Height() / 2.0;
  const double w = label_->Width(), h = label_->Height();
  const double gapX = zoomStyle_ != nullptr ? zoomStyle_->labelGapX : 0.0;
  const double gapY = zoomStyle_ != nullptr ? zoomStyle_->labelGapY : 0.0;
  switch (side_) {
    case kSpriteLabelBelow:
      // The position is the name's centre. With bottom 100, h 20 and gapY 3 it is 116, so the name
      // starts at 106, twice the gap below the icon.
      label_->SetPosition(centreX, bottom + h / 2.0 + 2.0 * gapY);
      label_->SetTextAlignment(kSpriteTextCentred);
      break;
    case kSpriteLabelAbove:
      label_->SetPosition(centreX, top - h / 2.0 - 2.0 * gapY);
      label_->SetTextAlignment(kSpriteTextCentred);
      break;
    case kSpriteLabelRight:
      label_->SetPosition(right + w / 2.0 + 2.0 * gapX, centreY);
      // Text is aligned towards the icon. The alignment is part of the texture key, so moving a
      // name to a side with another alignment needs another bitmap.
      label_->SetTextAlignment(kSpriteTextLeftAligned);
      break;
    case kSpriteLabelLeft:
      label_->SetPosition(left - w / 2.0 - 2.0 * gapX, centreY);
      label_->SetTextAlignment(kSpriteTextRightAligned);
      break;
    default:
      break;
  }
}

void GLSpriteIconItem::Update() {
  if (label_ != nullptr) {
    const bool inside = zoomStyle_ != nullptr && zoomStyle_->textMode == orvo_common::kPoiTextModeInsideIcon;
    // A name inside the icon is placed again at every call, a name beside it only when the icon is
    // dirty.
    if (inside || IsDirty()) {
      if (inside) {
        // The icon's centre: with anchor 0.75 and width 40 it lies 10 left of the position.
        label_->SetPosition(PositionX() + (0.5 - AnchorX()) * Width(), PositionY() + (0.5 - AnchorY()) * Height());
      } else {
        PlaceLabel();
      }
      label_->SetAnchor(0.5, 0.5);
      label_->MarkDirty();
      label_->Update();
    }
  }
  // Comes last because it merges the name's bounds, which must be up to date by now.
  GLSpriteNode::Update();
}

// Uses context_ without a test, so call it only after one, as Draw does. A null result is not
// remembered, and Draw tries again the next time.
std::shared_ptr<GLTexture> GLSpriteIconItem::LoadTexture(const std::string& name) const {
  GLOverlayVectorStyle* style = context_->GetStyleConfig();
  GLOverlayImageCache* images = style != nullptr ? style->ImageCache() : nullptr;
  GLRenderContext* render = context_->GetRenderContext();
  std::shared_ptr<GLTextureManager> textures = render != nullptr ? render->GetTextureManager() : nullptr;
  if (images == nullptr || textures == nullptr || name.empty()) return nullptr;
  std::shared_ptr<GLOverlayImage> image = images->GetImageByName(name);
  return image != nullptr ? textures->GetImageTexture(image) : nullptr;
}

void GLSpriteIconItem::Draw(GLDrawCommand* command) {
  if (context_ == nullptr || zoomStyle_ == nullptr) return;
  const orvo_common::PoiIconStyle& entry = *zoomStyle_;
  if (icon_ == nullptr) icon_ = LoadTexture(entry.iconName);
  if (icon_ == nullptr) return;
  float coords[8];
  // The background goes first so that the icon blends over it on the same corners. If its image is
  // missing, the icon is still drawn.
  if (HasSubRect(entry.backgroundAtlasX, entry.backgroundAtlasY, entry.backgroundAtlasW, entry.backgroundAtlasH)) {
    if (background_ == nullptr) background_ = LoadTexture(entry.backgroundIconName);
    if (background_ != nullptr) {
      SubRectCoords(entry.backgroundAtlasX, entry.backgroundAtlasY, entry.backgroundAtlasW, entry.backgroundAtlasH,
                    background_.get(), coords);
      DrawQuad(command, background_.get(), coords);
    }
  }
  if (HasSubRect(entry.iconAtlasX, entry.iconAtlasY, entry.iconAtlasW, entry.iconAtlasH)) {
    SubRectCoords(entry.iconAtlasX, entry.iconAtlasY, entry.iconAtlasW, entry.iconAtlasH, icon_.get(), coords);
    DrawQuad(command, icon_.get(), coords);
  } else {
    DrawTexture(command, icon_.get());
  }
  if (entry.labelMode == orvo_common::kPoiLabelModeIconOnly || label_ == nullptr) return;
  // The name gets its context only here, at its first draw under this icon; without one its Draw
  // returns at once.
  if (label_->GetMapContext() == nullptr) label_->SetMapContext(context_);
  label_->Draw(command);
}

void GLSpriteIconItem::Release() {
  icon_.reset();
  background_.reset();
  if (label_ != nullptr) {
    // Must come before the context is cleared, or the name would keep its variants.
    label_->Release();
    label_->SetMapContext(nullptr);
  }
}
