/*
 * Derives the clamped integer rects the label tests use and decides whether the camera pose has
 * changed. LineLabelRect depends on the zoom kept by TakeCameraSnapshot, so the pose has to be
 * taken before the line rect is asked for.
 */
#include "labels/manager/label_viewport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace veld {

namespace {

// a + b held within the 32-bit range.
int32_t SaturatingAdd(int32_t a, int32_t b) {
  // Two 32-bit values cannot overflow a 64-bit sum; 2147483647 + 10 is held at 2147483647 instead
  // of wrapping to a negative edge.
  const int64_t sum = static_cast<int64_t>(a) + static_cast<int64_t>(b);
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}

int32_t SaturatingSub(int32_t a, int32_t b) {
  const int64_t diff = static_cast<int64_t>(a) - static_cast<int64_t>(b);
  if (diff > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (diff < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(diff);
}

// World coordinate to int32 (truncated, held within the range; NaN gives 0).
int32_t WorldToInt(double v) {
  // NaN must be caught first: both comparisons below are false for it, and the cast would be
  // undefined.
  if (!(v == v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

void LabelViewport::SetScreenRect(const int32_t rect[4], int32_t marginX, int32_t marginY) {
  if (rect == nullptr) return;
  std::copy(rect, rect + 4, m_screenRect);
  m_widenedRect[0] = SaturatingSub(rect[0], marginX);
  m_widenedRect[1] = SaturatingSub(rect[1], marginY);
  m_widenedRect[2] = SaturatingAdd(rect[2], marginX);
  m_widenedRect[3] = SaturatingAdd(rect[3], marginY);
}

bool LabelViewport::HasWidenedArea() const {
  return m_widenedRect[0] < m_widenedRect[2] && m_widenedRect[1] < m_widenedRect[3];
}

void LabelViewport::LineLabelRect(int32_t marginX, int32_t marginY, float innerZoom, int32_t out[4]) const {
  std::copy(m_widenedRect, m_widenedRect + 4, out);
  // With a screen from 0 to 1080 and a margin of 100 in both calls, the widened -100 to 1180
  // narrows back to 0 to 1080.
  if (m_snapshotValid && m_snapshot.zoom >= innerZoom) {
    out[0] = SaturatingAdd(out[0], marginX);
    out[1] = SaturatingAdd(out[1], marginY);
    out[2] = SaturatingSub(out[2], marginX);
    out[3] = SaturatingSub(out[3], marginY);
  }
}

void LabelViewport::SetVisibleWorldRect(double minX, double minY, double maxX, double maxY) {
  m_visibleWorldRect[0] = WorldToInt(minX);
  m_visibleWorldRect[1] = WorldToInt(minY);
  m_visibleWorldRect[2] = WorldToInt(maxX);
  m_visibleWorldRect[3] = WorldToInt(maxY);
}

bool LabelViewport::TakeCameraSnapshot(const LabelCameraPose& pose, float firstAngle) {
  bool changed = !m_snapshotValid;
  // The orientation is compared byte by byte, so any changed bit counts, while the other values
  // must move by more than the epsilon.
  changed = changed || std::memcmp(pose.orientation, m_snapshot.orientation, sizeof(pose.orientation)) != 0;
  changed = changed || std::fabs(pose.zoom - m_snapshot.zoom) > veld::kZoomEpsilon;
  changed = changed || std::fabs(firstAngle - m_snapshotFirstAngle) > veld::kZoomEpsilon;
  changed = changed || std::fabs(pose.rotation - m_snapshot.rotation) > veld::kZoomEpsilon;
  if (!changed) return false;
  // The kept pose is replaced only on a change, so small steps add up against it until they pass
  // the epsilon.
  m_snapshot = pose;
  m_snapshotFirstAngle = firstAngle;
  m_snapshotValid = true;
  return true;
}

}  // namespace veld
