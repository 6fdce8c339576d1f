/*
 * Thins a polyline to the points that matter at a zoom level and copies the chosen points out for
 * tessellation. The simplifier works on indexes into the caller's coordinate array: a level's
 * index list is built on first request by a Douglas-Peucker pass, starts from a neighbouring
 * cached level where there is one, and stays cached until new points are set. A point set then
 * turns such a list, the whole input, or a list merged with extra indexes into its own packed
 * coordinates, keeping the input index beside each point.
 */
#include "OrvoCommon/line/gl_line_simplifier.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <new>
#include <utility>

using orvo_common::kLineLevelSlots;
using orvo_common::kLineMaxLevel;

namespace {

// Marks the points of [first, last] that a Douglas-Peucker reduction with
// tolerance `t` keeps. `at(i)` gives the (x, y) of range position i and
// `keep(i)` marks it. An explicit stack of ranges replaces recursion, so a
// line of any length reduces in constant stack depth.
template <class At, class Keep>
void Reduce(int32_t first, int32_t last, double t, At at, Keep keep) {
  std::vector<std::pair<int32_t, int32_t>> ranges;
  ranges.emplace_back(first, last);
  while (!ranges.empty()) {
    const auto [a, b] = ranges.back();
    ranges.pop_back();
    // A range without interior points has nothing to drop, so its ends are kept; this also covers
    // a one-point line, where both ends are 0.
    if (b - a < 2) {
      for (int32_t i = a; i <= b; ++i) keep(i);
      continue;
    }
    const double* pa = at(a);
    const double* pb = at(b);
    // Squared distances (the same farthest point as the distances, without
    // a square root per point).
    const double dx = pb[0] - pa[0];
    const double dy = pb[1] - pa[1];
    const double length2 = dx * dx + dy * dy;
    // On a closed ring the ends coincide and length2 can be 0, so distances are taken to the end
    // point instead of dividing by it.
    const bool samePoint = fabs(dx) < orvo_common::kSimplifySamePoint && fabs(dy) < orvo_common::kSimplifySamePoint;
    // Starting below zero lets even a point lying on the chord be chosen, so k comes from a
    // measured point.
    double farthest = -1.0;
    int32_t k = a + 1;
    for (int32_t i = a + 1; i < b; ++i) {
      const double* p = at(i);
      const double ex = p[0] - pa[0];
      const double ey = p[1] - pa[1];
      double d2 = 0.0;
      const double along = ex * dx + ey * dy;
      if (samePoint || along < 0.0) {
        d2 = ex * ex + ey * ey;
      } else if (along > length2) {
        const double fx = p[0] - pb[0];
        const double fy = p[1] - pb[1];
        d2 = fx * fx + fy * fy;
      } else {
        // For a = (0, 0), b = (10, 0) and p = (4, 3), cross is -30 and length2 is 100, giving d2 =
        // 9, the square of distance 3.
        const double cross = ex * dy - ey * dx;
        d2 = cross * cross / length2;
      }
      if (d2 > farthest) {
        farthest = d2;
        k = i;
      }
    }
    // The comparison is strict: a point exactly at the tolerance still splits the range.
    if (farthest < t * t) {
      keep(a);
      keep(b);
      continue;
    }
    keep(k);
    // k lies strictly between a and b, so both halves are shorter than the range and the loop
    // ends.
    ranges.emplace_back(k, b);
    ranges.emplace_back(a, k);
  }
}

}  // namespace

double GLLineSimplifier::SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax;
  const double dy = by - ay;
  if (fabs(dx) < orvo_common::kSimplifySamePoint && fabs(dy) < orvo_common::kSimplifySamePoint) {
    return hypot(px - ax, py - ay);
  }
  const double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
  if (t < 0.0) return hypot(px - ax, py - ay);
  if (t > 1.0) return hypot(px - bx, py - by);
  return fabs((px - ax) * dy - (py - ay) * dx) / hypot(dx, dy);
}

void GLLineSimplifier::SetPoints(const double* xy, int32_t count) {
  // Only the pointer is kept, so the array must outlive later Level calls. Cached lists index the
  // previous array and are dropped with it.
  points_ = xy;
  count_ = xy != nullptr && count > 0 ? count : 0;
  for (auto& level : levels_) level.reset();
}

bool GLLineSimplifier::HasLevel(int32_t level) const {
  return level >= 0 && level < kLineLevelSlots && levels_[level] != nullptr;
}

// Returns null for a level out of range or a failed allocation; a failure caches nothing, so a
// later call tries again. With no points the cached list is empty, not null.
const std::vector<int32_t>* GLLineSimplifier::Level(int32_t level) {
  if (level < 0 || level > kLineMaxLevel) return nullptr;
  if (levels_[level]) return levels_[level].get();

  std::unique_ptr<uint8_t[]> keep(new (std::nothrow) uint8_t[count_ > 0 ? count_ : 1]());
  if (!keep) {
    printf("[MOrvoKit] Error: memory alloc failed, size=%d \n", count_);
    return nullptr;
  }
  // The tolerance doubles with each level below the maximum: a setting of 1 gives 4 world units
  // two levels below it, never less than the minimum.
  const double t =
      std::max(ldexp(static_cast<double>(tolerance_), kLineMaxLevel - level), orvo_common::kMinSimplifyToleranceWorld);
  const double* pts = points_;
  auto atInput = [pts](int32_t i) { return pts + 2 * i; };

  // The nearest cached level on each side is looked up, and a coarser one wins. The points a level
  // keeps can therefore depend on which levels were built before it.
  const std::vector<int32_t>* coarser = nullptr;
  for (int32_t l = level - 1; l >= 0 && coarser == nullptr; --l) coarser = levels_[l].get();
  const std::vector<int32_t>* finer = nullptr;
  for (int32_t l = level + 1; l <= kLineMaxLevel && finer == nullptr; ++l) finer = levels_[l].get();

  if (count_ > 0 && coarser != nullptr && !coarser->empty()) {
    uint8_t* flags = keep.get();
    auto mark = [flags](int32_t i) { flags[i] = 1; };
    // Each gap between neighbouring coarse points is reduced on its own, so every point of the
    // coarser level survives here.
    for (size_t i = 0; i + 1 < coarser->size(); ++i) Reduce((*coarser)[i], (*coarser)[i + 1], t, atInput, mark);
    // A one-entry list forms no pair, so its point is marked here.
    flags[coarser->back()] = 1;
  } else if (count_ > 0 && finer != nullptr && !finer->empty()) {
    const std::vector<int32_t>& kept = *finer;
    // Reduce walks positions in the finer list, while flags are per input point: with kept = {0,
    // 5, 9}, position 1 reads and marks input point 5.
    auto atKept = [pts, &kept](int32_t i) { return pts + 2 * kept[i]; };
    uint8_t* flags = keep.get();
    auto mark = [flags, &kept](int32_t i) { flags[kept[i]] = 1; };
    Reduce(0, static_cast<int32_t>(kept.size()) - 1, t, atKept, mark);
  } else if (count_ > 0) {
    uint8_t* flags = keep.get();
    Reduce(0, count_ - 1, t, atInput, [flags](int32_t i) { flags[i] = 1; });
  }

  auto list = std::make_unique<std::vector<int32_t>>();
  // Scanning the flags in input order makes the list ascending and free of duplicates, which the
  // pairwise pass over a coarser level relies on.
  for (int32_t i = 0; i < count_; ++i) {
    if (keep[i]) list->push_back(i);
  }
  levels_[level] = std::move(list);
  return levels_[level].get();
}

bool GLLinePointSet::CopyPoints(const double* xy) {
  const size_t n = indexes_.size();
  points_.reset(new (std::nothrow) double[n > 0 ? 2 * n : 2]);
  if (!points_) {
    printf("[MOrvoKit] Error: memory alloc failed, size=%d \n", static_cast<int32_t>(n * 16));
    // Clearing the indexes keeps them in step with the coordinates, which are gone.
    indexes_.clear();
    return false;
  }
  for (size_t i = 0; i < n; ++i) {
    points_[2 * i] = xy[2 * indexes_[i]];
    points_[2 * i + 1] = xy[2 * indexes_[i] + 1];
  }
  return true;
}

bool GLLinePointSet::FromIndexes(const double* xy, int32_t count, const std::vector<int32_t>& indexes) {
  indexes_.clear();
  indexes_.reserve(indexes.size());
  for (int32_t i : indexes) {
    if (i >= 0 && i < count) indexes_.push_back(i);
  }
  return CopyPoints(xy);
}

bool GLLinePointSet::FromAll(const double* xy, int32_t count) {
  indexes_.clear();
  indexes_.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int32_t i = 0; i < count; ++i) indexes_.push_back(i);
  return CopyPoints(xy);
}

bool GLLinePointSet::FromMerged(const double* xy, int32_t count, const std::vector<int32_t>& level,
                                const std::vector<int32_t>& extra) {
  std::vector<int32_t> merged;
  merged.reserve(level.size() + extra.size());
  for (int32_t i : level) {
    if (i >= 0 && i < count) merged.push_back(i);
  }
  for (int32_t i : extra) {
    if (i >= 0 && i < count) merged.push_back(i);
  }
  // Sorting restores line order and brings equal indexes together for unique: {0, 4, 9} with {4,
  // 6} becomes {0, 4, 6, 9}.
  std::sort(merged.begin(), merged.end());
  merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
  indexes_ = std::move(merged);
  return CopyPoints(xy);
}
