// The sprites a POI over the terrain is drawn as: screen rectangles in
// drawable pixels (y downwards) placed by position, anchor and size, with
// an optional child (an icon's name) that moves with its parent and counts
// in its collision bounds.
//
//   GLSpriteNode       geometry and the overlap test
//   GLSpriteItem       a POI's sprite: its feature, style, map context and
//                      the textured quad it draws with "SpriteShader"
//   GLSpriteIconItem   an icon (from the style's icon name) with its name
//   GLSpriteLabelItem  a name alone: measured by the host's text service,
//                      its bitmap made on the map context's worker
//
// Threads: the render thread, except the bitmap task of a name, which
// reads only its own copies and hands its result back through the map
// context's pending tasks.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>

#include "OrvoCommon/render/gl_draw_command.h"
#include "OrvoCommon/screen/gl_sprite_constants.h"
#include "OrvoCommon/style/gl_overlay_image_cache.h"
#include "OrvoCommon/style/poi_icon_style.h"

class GLOverlayMapContext;
class GLTexture;

// A POI of the base map's tiles (positions in level-20 world units).
struct PoiFeature {
  uint64_t key = 0;
  uint64_t poiId = 0;
  double x = 0.0;
  double y = 0.0;
  std::string name;
  int32_t type = 0;
  int32_t subtype = 0;
  uint64_t priority = 0;  // higher wins
  float minZoom = 0.0f;
  float maxZoom = 0.0f;
};

// The key of the POI at world point (x, y): each coordinate masked to 28
// bits, x in the high half.
uint64_t PoiFeatureKey(double x, double y);

struct SpriteRect {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  double Right() const { return x + width; }
  double Bottom() const { return y + height; }
};

// Both have area, and their centres lie closer than half their summed
// sizes on both axes: rectangles that only touch do not overlap.
bool SpriteRectsOverlap(const SpriteRect& a, const SpriteRect& b);

class GLSpriteNode {
 public:
  virtual ~GLSpriteNode() = default;
  GLSpriteNode(const GLSpriteNode&) = delete;
  GLSpriteNode& operator=(const GLSpriteNode&) = delete;

  int32_t GetKind() const { return kind_; }
  void SetPriority(uint64_t priority) { priority_ = priority; }
  uint64_t GetPriority() const { return priority_; }
  void SetPosition(double x, double y);
  double PositionX() const { return x_; }
  double PositionY() const { return y_; }
  void SetSize(double width, double height);
  double Width() const { return width_; }
  double Height() const { return height_; }
  // Sprites stay upright: both item kinds keep 0.
  virtual void SetRotation(double degrees) { rotation_ = degrees; }
  double GetRotation() const { return rotation_; }
  // The fraction of the size at which the position lies.
  void SetAnchor(double x, double y);
  double AnchorX() const { return anchorX_; }
  double AnchorY() const { return anchorY_; }
  void MarkDirty() { dirty_ = true; }
  bool IsDirty() const { return dirty_; }
  // Recomputes rectangle, corners and bounds when dirty (children first
  // updated, then taken into the bounds).
  virtual void Update();
  void SetHideOnCollision(bool hide) { hideOnCollision_ = hide; }
  bool GetHideOnCollision() const { return hideOnCollision_; }
  void SetPlaced(bool placed) { placed_ = placed; }
  bool IsPlaced() const { return placed_; }
  // The own rectangle, and its union with the children's bounds.
  const SpriteRect& GetShape() const { return rect_; }
  const SpriteRect& GetBounds() const { return bounds_; }
  // Top-left, top-right, bottom-right, bottom-left: x0, y0, ..., x3, y3.
  const double* Corners() const { return corners_; }
  virtual int32_t GetChildCount() const { return 0; }
  virtual GLSpriteNode* GetChild(int32_t index) const {
    (void)index;
    return nullptr;
  }
  // Whether this node's rectangle or a child's overlaps the other node's
  // rectangle or one of its descendants'.
  bool Collides(const GLSpriteNode& other) const;

 protected:
  explicit GLSpriteNode(int32_t kind) : kind_(kind) {}

 private:
  // Whether `rect` overlaps `node`'s rectangle or a descendant's (a
  // subtree whose bounds miss it is skipped).
  static bool HitsTree(const SpriteRect& rect, const GLSpriteNode& node);

  const int32_t kind_;
  uint64_t priority_ = 0;
  bool hideOnCollision_ = true;
  bool placed_ = false;
  bool dirty_ = true;
  double anchorX_ = 0.5;
  double anchorY_ = 0.5;
  double x_ = 0.0;
  double y_ = 0.0;
  double width_ = 0.0;
  double height_ = 0.0;
  double rotation_ = 0.0;
  SpriteRect rect_;
  SpriteRect bounds_;
  double corners_[8] = {};
};

class GLSpriteItem : public GLSpriteNode {
 public:
  void SetMapContext(GLOverlayMapContext* context) { context_ = context; }
  GLOverlayMapContext* GetMapContext() const { return context_; }
  const std::shared_ptr<const PoiFeature>& GetFeature() const { return feature_; }
  const orvo_common::PoiIconStyle* ZoomStyle() const { return zoomStyle_; }
  // Draws the item (and its child) with `command`.
  virtual void Draw(GLDrawCommand* command) = 0;
  // The style entry of integer zoom `zoom`; nothing for a null or the same
  // entry.
  virtual void SetZoomStyle(const orvo_common::PoiIconStyle* entry, int32_t zoom) = 0;
  // Drops the GPU textures.
  virtual void Release() = 0;

  // The quad over the corners with the texture on unit 0 and these
  // texture coordinates (corner order); false when nothing was drawn.
  bool DrawQuad(GLDrawCommand* command, GLTexture* texture, const float texCoords[8]) const;
  // The quad with the whole texture.
  bool DrawTexture(GLDrawCommand* command, GLTexture* texture) const;

 protected:
  GLSpriteItem(int32_t kind, std::shared_ptr<const PoiFeature> feature,
               std::shared_ptr<const orvo_common::PoiIconStyleEntry> style);

  const std::shared_ptr<const PoiFeature> feature_;
  // Holds the zoom entries.
  const std::shared_ptr<const orvo_common::PoiIconStyleEntry> style_;
  // The process-wide host service when the item was made (may be null).
  const std::shared_ptr<GLHostIconSource> textService_;
  const orvo_common::PoiIconStyle* zoomStyle_ = nullptr;
  int32_t zoom_ = -1;
  GLOverlayMapContext* context_ = nullptr;
};

// A name: measured when its zoom style is set, drawn from a bitmap the
// host makes on the map context's worker (nothing is drawn until it has
// come back; without a worker none is asked for). A bitmap per texture
// key, kept for the item's life.
class GLSpriteLabelItem : public GLSpriteItem {
  struct MakeKey {
    explicit MakeKey() = default;
  };

 public:
  // Made shared: the bitmap task reaches the item weakly.
  static std::shared_ptr<GLSpriteLabelItem> Make(std::shared_ptr<const PoiFeature> feature,
                                                 std::shared_ptr<const orvo_common::PoiIconStyleEntry> style);
  GLSpriteLabelItem(MakeKey key, std::shared_ptr<const PoiFeature> feature,
                    std::shared_ptr<const orvo_common::PoiIconStyleEntry> style);

  void SetRotation(double degrees) override { (void)degrees; }
  void Draw(GLDrawCommand* command) override;
  void SetZoomStyle(const orvo_common::PoiIconStyle* entry, int32_t zoom) override;
  void Release() override;

  void SetTextAlignment(int32_t alignment) { textStyle_.textAlignment = alignment; }
  int32_t TextAlignment() const { return textStyle_.textAlignment; }
  // The variant key of integer zoom `zoom`: the style's zoom index byte
  // (sign-extended) with the alignment and direction bits.
  uint64_t TextureKey(int32_t zoom) const;
  bool RequestPending() const { return pending_; }
  // Whether the bitmap of the current variant has come back.
  bool HasBitmap() const { return variants_.count(TextureKey(zoom_)) > 0; }
  size_t VariantCount() const { return variants_.size(); }

  // The font size of an entry: in text mode kPoiTextModeInsideIcon the
  // icon's display width (or its default size), else the entry's.
  static int32_t FontSizeOf(const orvo_common::PoiIconStyle& entry);
  static GLHostPoiStyleDesc FontOf(const orvo_common::PoiIconStyle& entry);

 private:
  struct Variant {
    std::shared_ptr<GLOverlayImage> bitmap;
    std::shared_ptr<GLTexture> texture;
  };
  void RequestBitmap(uint64_t key);

  GLHostTextBlock text_;
  GLHostTextStyle textStyle_;
  std::map<uint64_t, Variant> variants_;
  bool pending_ = false;
  std::weak_ptr<GLSpriteLabelItem> self_;
};

// An icon with its name below, above, right or left of it (or inside it in
// text mode kPoiTextModeInsideIcon). Neither is drawn while the icon image
// is missing.
class GLSpriteIconItem : public GLSpriteItem {
 public:
  GLSpriteIconItem(std::shared_ptr<const PoiFeature> feature,
                   std::shared_ptr<const orvo_common::PoiIconStyleEntry> style);

  void SetRotation(double degrees) override { (void)degrees; }
  void Update() override;
  int32_t GetChildCount() const override { return label_ != nullptr ? 1 : 0; }
  GLSpriteNode* GetChild(int32_t index) const override { return index == 0 ? label_.get() : nullptr; }
  void Draw(GLDrawCommand* command) override;
  void SetZoomStyle(const orvo_common::PoiIconStyle* entry, int32_t zoom) override;
  void Release() override;

  void SetLabelSide(int32_t side) { side_ = side; }
  int32_t GetLabelSide() const { return side_; }
  // The side its name starts on in every layout: its POI's fixed side, or
  // below. Back there, its geometry is updated.
  int32_t HomeLabelSide() const { return homeSide_; }
  void ReturnLabelHome();
  GLSpriteLabelItem* Label() const { return label_.get(); }

  // The display size of an entry: its display width and height, or
  // size percent x base size / 100 where they are 0.
  static void DisplaySizeOf(const orvo_common::PoiIconStyle& entry, double* width, double* height);

 private:
  void PlaceLabel();
  // The image of `name` as a texture; null without map context, style
  // cache or image.
  std::shared_ptr<GLTexture> LoadTexture(const std::string& name) const;

  int32_t homeSide_ = kSpriteLabelBelow;
  int32_t side_ = kSpriteLabelBelow;
  std::shared_ptr<GLTexture> icon_;
  std::shared_ptr<GLTexture> background_;
  std::shared_ptr<GLSpriteLabelItem> label_;
};
