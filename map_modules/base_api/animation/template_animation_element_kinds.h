// The template animations of map elements (card labels, cards, overlay
// items): scale and alpha (1000 with an overshooting scale, 1003 with a
// Bezier scale), progress along a Bezier curve (1001), a linear move
// (1002), movement along a path (3000) and a drop with a bounce (3007).
#pragma once

#include <stdint.h>

#include <atomic>
#include <utility>
#include <vector>

#include "map_modules/base_api/animation/template_animation.h"
#include "map_modules/base_api/animation/template_animation_records.h"

// 1000 and 1003: the scale track moves all three scale components, the
// alpha track the alpha scalar (key 4).
class ElementScaleAnimation : public TemplateAnimation {
 public:
  explicit ElementScaleAnimation(int32_t kind) : m_kind(kind) {}
  void setup() override;
  void applyParameters(const TemplateAnimationRecord* record) override;

 private:
  int32_t m_kind;
  vitrel::SmartPtr<Animation::ScaleTrack> m_scale;
  vitrel::SmartPtr<Animation::ScalarTrack> m_alpha;
};

// 1001: progress (key 5) from 0 to 1 along the record's Bezier curve.
class ElementProgressAnimation : public TemplateAnimation {
 public:
  void setup() override;
  void applyParameters(const TemplateAnimationRecord* record) override;

 private:
  vitrel::SmartPtr<Animation::ScalarTrack> m_progress;
};

// 1002: position from the start to the end point, linear.
class ElementMoveAnimation : public TemplateAnimation {
 public:
  void setup() override;
  void applyParameters(const TemplateAnimationRecord* record) override;

 private:
  vitrel::SmartPtr<Animation::TranslationTrack> m_position;
};

// 3007: drops from the drop height above the target and bounces into place.
class DropAnimation : public TemplateAnimation {
 public:
  void setup() override;
  void applyParameters(const TemplateAnimationRecord* record) override;

 private:
  vitrel::SmartPtr<Animation::TranslationTrack> m_position;
};

// 3000: a progress track from 0 to 1 moves the posture outputs (key 2)
// along the path's points (and roll angles), either by point index or, in
// arc-length mode, by travelled distance; extra value pairs go to the
// outputs of key 9. The animation files a progress output of its own.
class PathAnimation : public TemplateAnimation {
 public:
  PathAnimation();
  void setup() override;
  void applyParameters(const TemplateAnimationRecord* record) override;
  void step() override;

  bool arcLengthMode() const { return m_arcLength; }
  const std::vector<double>& cumulativeLengths() const { return m_lengths; }
  uint32_t segmentIndex() const { return m_segment.load(std::memory_order_acquire); }

 private:
  // Writes the path values for progress `p` into the outputs.
  void applyProgress(float p);

  bool m_arcLength = false;
  std::atomic<uint32_t> m_segment{0};
  std::vector<double> m_rollAngles;
  std::vector<std::pair<double, double>> m_extraValues;
  std::vector<TemplatePathPoint> m_points;
  std::vector<double> m_lengths;  // normalised cumulative lengths (arc-length mode)
  vitrel::SmartPtr<veld::AnimationAttribute> m_ownProgress;
  vitrel::SmartPtr<Animation::ScalarTrack> m_progress;
};
