// The native options base of the SDK overlay engine: what every overlay kind
// keeps of its options (type code, draw level, z-index, id, point buffer and
// the bounds of the points) and the view test on those bounds.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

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
};
