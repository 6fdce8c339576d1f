// Per-zoom reduction of a line's points. GLLineSimplifier keeps, for every
// zoom level 0..20, the input indexes that survive a Douglas-Peucker
// reduction whose tolerance doubles for every level zoomed out; a level is
// computed on first use, refined from the nearest level already computed
// (so the result of a level depends on which levels came before it), and
// cached. GLLinePointSet holds the points one level mesh is built from
// together with their input indexes, so colours, textures and shown ranges
// given on input points map onto the reduced line.
//
// Threads: the thread that draws the overlay layer.
#pragma once

#include <stdint.h>

#include <array>
#include <memory>
#include <vector>

#include "OrvoCommon/line/gl_line_constants.h"

class GLLineSimplifier {
 public:
  GLLineSimplifier() = default;
  GLLineSimplifier(const GLLineSimplifier&) = delete;
  GLLineSimplifier& operator=(const GLLineSimplifier&) = delete;

  // (x, y) doubles in world units, not owned; empties every level.
  void SetPoints(const double* xy, int32_t count);
  // Tolerance in pixels at level 20 (one world unit is one pixel there).
  void SetTolerance(float pixels) { tolerance_ = pixels; }

  // The ascending input indexes kept at `level`; null outside 0..20 and
  // when the work buffer cannot be allocated.
  const std::vector<int32_t>* Level(int32_t level);
  // Whether `level` is computed already.
  bool HasLevel(int32_t level) const;

  // The distance from (px, py) to the segment (a, b).
  static double SegmentDistance(double px, double py, double ax, double ay, double bx, double by);

 private:
  const double* points_ = nullptr;
  int32_t count_ = 0;
  float tolerance_ = orvo_common::kDefaultSimplifyTolerance;
  std::array<std::unique_ptr<std::vector<int32_t>>, orvo_common::kLineLevelSlots> levels_;
};

// The points of one level mesh and their input indexes, with the per-level
// flags the renderers keep.
class GLLinePointSet {
 public:
  GLLinePointSet() = default;
  GLLinePointSet(const GLLinePointSet&) = delete;
  GLLinePointSet& operator=(const GLLinePointSet&) = delete;

  // The listed input points (indexes at or past `count` are left out).
  bool FromIndexes(const double* xy, int32_t count, const std::vector<int32_t>& indexes);
  // Every input point, indexes 0..count - 1.
  bool FromAll(const double* xy, int32_t count);
  // The sorted union without duplicates of `level` and `extra` (the colour
  // or texture change points, which thereby survive the reduction).
  bool FromMerged(const double* xy, int32_t count, const std::vector<int32_t>& level,
                  const std::vector<int32_t>& extra);

  const double* Points() const { return points_.get(); }
  int32_t Count() const { return static_cast<int32_t>(indexes_.size()); }
  const std::vector<int32_t>& Indexes() const { return indexes_; }

  // Set at creation; the renderers clear them once applied.
  bool recolor = true;
  bool range = true;
  bool footprint = true;
  // The shown range in level point indexes (fractional).
  double rangeBegin = 0.0;
  double rangeEnd = 0.0;

 private:
  bool CopyPoints(const double* xy);

  std::unique_ptr<double[]> points_;
  std::vector<int32_t> indexes_;
};
