// The native options base of the SDK overlay engine: what every overlay kind
// keeps of its options (type code, draw level, z-index, id, point buffer and
// the bounds of the points) and the view test on those bounds.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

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

  explicit GLOverlayOptions(int32_t typeCode);
  virtual ~GLOverlayOptions();
  GLOverlayOptions(const GLOverlayOptions&) = delete;
  GLOverlayOptions& operator=(const GLOverlayOptions&) = delete;

  virtual int32_t TypeCode() const { return typeCode_; }

  // Accepts only levels 1 to 9; false (level kept) otherwise.
  virtual bool SetLevel(int32_t level);
  int32_t Level() const { return level_; }

  virtual void SetZIndex(int32_t zIndex) { zIndex_ = zIndex; }
  int32_t GetZIndex() const { return zIndex_; }

  const std::string& Id() const { return id_; }
  void SetId(const std::string& id) { id_ = id; }

  const Rect& BoundRect() const { return bounds_; }

  // Replaces the point buffer with `count` (x, y) pairs in level-20 world
  // units. With `copy` the options keep a copy; without it they refer to the
  // caller's buffer, which must then outlive the options or the next call.
  // A null buffer or a count <= 0 leaves no points. Recomputes the bounds and
  // marks the points changed.
  virtual void SetPoints(const double* xy, int32_t count, bool copy);
  const double* Points() const { return points_; }
  int32_t PointCount() const { return pointCount_; }
  bool PointsChanged() const { return pointsChanged_; }
  void ClearPointsChanged() { pointsChanged_ = false; }

  // The leading flag word (low half of `state`) and the change flags (high
  // half) in one store.
  virtual void SetState(uint64_t state) {
    stateFlags_ = static_cast<uint32_t>(state & 0xffffffffu);
    changeFlags_ = static_cast<uint32_t>(state >> 32);
  }
  uint32_t StateFlags() const { return stateFlags_; }
  uint32_t ChangeFlags() const { return changeFlags_; }

  // The provider of tile-sourced kinds (tile, terrain, model and vector
  // tiles), replacing the one held; and the terrain's tile sources.
  void SetTileProvider(std::shared_ptr<GLTileProvider> provider) { tileProvider_ = std::move(provider); }
  const std::shared_ptr<GLTileProvider>& TileProvider() const { return tileProvider_; }
  void SetTileSources(std::shared_ptr<const TileSourceList> sources) { tileSources_ = std::move(sources); }
  const std::shared_ptr<const TileSourceList>& TileSources() const { return tileSources_; }

  // True when the bounds meet `view` (edges included), also when they meet
  // it shifted one world width to either side.
  virtual bool IsInBounds(const Rect& view) const;

 protected:
  void SetBoundRect(const Rect& bounds) { bounds_ = bounds; }

 private:
  const int32_t typeCode_;
  int32_t level_;
  int32_t zIndex_ = 0;
  std::string id_;
  Rect bounds_;
  std::vector<double> ownPoints_;
  const double* points_ = nullptr;
  int32_t pointCount_ = 0;
  bool pointsChanged_ = false;
  uint32_t stateFlags_ = 0;
  uint32_t changeFlags_ = 0;
  std::shared_ptr<GLTileProvider> tileProvider_;
  std::shared_ptr<const TileSourceList> tileSources_;
};
