// The native options base of the SDK overlay engine: what every overlay kind
// keeps of its options (type code, draw level, z-index, id, point buffer and
// the bounds of the points) and the view test on those bounds.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_tile_sources.h"

class GLOverlayOptions {
 public:
  // Left, top, width, height in level-20 world units.
  struct Rect {
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
  };
  // The bounds of options without points.
  static constexpr Rect kNoPointsBounds{orvo_common::kNoBounds, orvo_common::kNoBounds, orvo_common::kNoBounds,
                                        orvo_common::kNoBounds};

  // A new options object of `typeCode` at `level` (1..9).
  explicit GLOverlayOptions(int32_t typeCode, int32_t level = orvo_common::kDefaultOverlayLevel);
  virtual ~GLOverlayOptions();
  GLOverlayOptions(const GLOverlayOptions&) = delete;
  GLOverlayOptions& operator=(const GLOverlayOptions&) = delete;

  // The bounds used to cull; the whole world until points are set.
  const Rect& GetBounds() const { return bounds_; }
  virtual int32_t TypeCode() const { return typeCode_; }

  // Accepts only levels 1 to 9; false (level kept) otherwise.
  virtual bool SetLevel(int32_t level);
  int32_t GetLevel() const { return level_; }

  virtual void SetZIndex(int32_t zIndex) { zIndex_ = zIndex; }
  int32_t GetZIndex() const { return zIndex_; }
  // The third sort key after level and z-index.
  void SetSubOrder(int32_t subOrder) { subOrder_ = subOrder; }
  int32_t GetSubOrder() const { return subOrder_; }
  // An opaque value the options carry for their kind (not owned).
  void SetExtra(void* extra) { extra_ = extra; }
  void* GetExtra() const { return extra_; }

  // Replaces the point buffer with `count` (x, y) pairs in level-20 world
  // units. With `copy` the options keep a copy; without it they refer to the
  // caller's buffer, which must then outlive the options or the next call.
  // A null buffer or a count <= 0 leaves no points and the bounds
  // (-1, -1, -1, -1). Recomputes the bounds and marks the points changed.
  virtual void SetPoints(const double* xy, int32_t count, bool copy);
  const double* Points() const { return points_; }
  int32_t PointCount() const { return pointCount_; }
  bool PointsChanged() const { return (updateFlags_ & orvo_common::kUpdatePointsChanged) != 0; }
  void ClearPointsChanged() { updateFlags_ &= ~orvo_common::kUpdatePointsChanged; }

  // The update flags (low half: bit 0 points changed) and the kind's change
  // bits (high half) in one 8-byte value.
  virtual void SetUpdateFlags(uint64_t flags) {
    updateFlags_ = static_cast<uint32_t>(flags & 0xffffffffu);
    changeFlags_ = static_cast<uint32_t>(flags >> 32);
  }
  uint64_t GetUpdateFlags() const { return (static_cast<uint64_t>(changeFlags_) << 32) | updateFlags_; }
  uint32_t StateFlags() const { return updateFlags_; }
  uint32_t ChangeFlags() const { return changeFlags_; }
  // Sets every update flag and change bit.
  void MarkAllUpdated() { SetUpdateFlags(~uint64_t{0}); }

  const std::string& GetName() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }

  // The provider of tile-sourced kinds (tile, terrain, model and vector
  // tiles), replacing the one held; and the terrain's tile sources.
  void SetTileProvider(std::shared_ptr<GLTileProvider> provider) { tileProvider_ = std::move(provider); }
  const std::shared_ptr<GLTileProvider>& TileProvider() const { return tileProvider_; }
  void SetTileSources(std::shared_ptr<const TileSourceList> sources) { tileSources_ = std::move(sources); }
  const std::shared_ptr<const TileSourceList>& TileSources() const { return tileSources_; }

  // True when the bounds meet `view` (edges included); when they do not and
  // the bounds reach past the world's east edge, or the two lie on opposite
  // sides of x = 0, `view` is tried again one world width further east.
  virtual bool IntersectsView(const Rect& view) const;

 protected:
  void SetBoundRect(const Rect& bounds) { bounds_ = bounds; }

 private:
  uint32_t updateFlags_ = 0;
  uint32_t changeFlags_ = 0;
  int32_t zIndex_ = 0;
  int32_t subOrder_ = 0;
  int32_t level_;
  const int32_t typeCode_;
  Rect bounds_;
  void* extra_ = nullptr;
  std::vector<double> ownPoints_;
  const double* points_ = nullptr;
  int32_t pointCount_ = 0;
  std::string name_;
  std::shared_ptr<GLTileProvider> tileProvider_;
  std::shared_ptr<const TileSourceList> tileSources_;
};
