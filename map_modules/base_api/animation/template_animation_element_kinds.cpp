/*
 * Builds the tracks of the element, path and drop animations and fills them from parameter
 * records. setup() creates the tracks and must run before applyParameters(), which writes through
 * the track pointers without testing them. applyParameters() passes the record to the base class,
 * returns early when its layout belongs to another kind, then sets values and timing.
 * PathAnimation works in two stages: its track drives only a progress number, and step() turns
 * that number into position, roll and extra values.
 */
#include "map_modules/base_api/animation/template_animation_element_kinds.h"

#include <math.h>

#include <algorithm>

#include "map_modules/base_api/animation/interpolator.h"

namespace {

// Lengths and progress steps closer than this count as equal.
constexpr double kPathEpsilon = 1e-8;
// Control points of the scale curve of kind 1003.
constexpr float kEaseScaleX1 = 0.33f;
constexpr float kEaseScaleY1 = 0.1f;
constexpr float kEaseScaleX2 = 0.4f;
constexpr float kEaseScaleY2 = 1.0f;
// The overshoot of kind 1000.
constexpr float kScaleOvershootTension = 2.0f;
// Where the drop's bounce takes over from the linear lead-in.
constexpr float kDropBounceSplit = 0.5f;
// Position modes of the position tracks.
constexpr int32_t kElementPositionModeWorld = 1;
constexpr int32_t kPositionModeDrop = 2;
// The key of the extra value outputs of a path and its flag.
constexpr int32_t kPathExtraKey = 9;
constexpr int32_t kPathExtraFlag = 0x1000;

// Index floor(p (count - 1)) clamped to the list.
size_t IndexAt(float p, size_t count) {
  // With an empty list, count - 1 would wrap round. The 0 returned here is no valid index, so
  // callers test for an empty list before they use the result.
  if (count == 0) return 0;
  const double at = floor(static_cast<double>(p) * static_cast<double>(count - 1));
  // Written as a negation so that NaN also ends at 0, since converting NaN or a negative number to
  // size_t is undefined. For four entries, progress 0.5 gives 1.5 and so index 1; only progress 1
  // reaches index 3.
  if (!(at > 0.0)) return 0;
  return std::min(static_cast<size_t>(at), count - 1);
}

}  // namespace

// --- 1000 and 1003 ---------------------------------------------------------

void ElementScaleAnimation::setup() {
  m_scale = vitrel::MakeSmart<Animation::ScaleTrack>();
  // The kind is read only here; both kinds share the tracks, the alpha curve and the record
  // layout.
  if (m_kind == kTemplateKindElementScale) {
    m_scale->setCurve(vitrel::MakeSmart<Animation::OvershootInterpolator>(kScaleOvershootTension).Get());
  } else {
    m_scale->setCurve(
        vitrel::MakeSmart<Animation::CubicBezierInterpolator>(kEaseScaleX1, kEaseScaleY1, kEaseScaleX2, kEaseScaleY2)
            .Get());
  }
  m_alpha = vitrel::MakeSmart<Animation::ScalarTrack>(Animation::kTrackScalarA);
  m_alpha->setCurve(vitrel::MakeSmart<Animation::LinearInterpolator>().Get());
  addTrack(m_scale.Get());
  addTrack(m_alpha.Get());
}

void ElementScaleAnimation::applyParameters(const TemplateAnimationRecord* record) {
  TemplateAnimation::applyParameters(record);
  const auto* r = TemplateRecordAs<ScaleAlphaRecord>(record, TemplateRecordLayout::kScaleAlpha);
  // A null record or one of another layout ends here, so the tracks keep what setup() gave them.
  if (r == nullptr) return;
  const double from[3] = {r->scaleFrom, r->scaleFrom, r->scaleFrom};
  const double to[3] = {r->scaleTo, r->scaleTo, r->scaleTo};
  m_scale->setValues(from, to);
  m_alpha->setValues(r->alphaFrom, r->alphaTo);
  TimeTemplateTracks(this, r->header);
}

// --- 1001 ------------------------------------------------------------------

void ElementProgressAnimation::setup() {
  m_progress = vitrel::MakeSmart<Animation::ScalarTrack>(Animation::kTrackScalarB);
  addTrack(m_progress.Get());
}

void ElementProgressAnimation::applyParameters(const TemplateAnimationRecord* record) {
  TemplateAnimation::applyParameters(record);
  const auto* r = TemplateRecordAs<ProgressRecord>(record, TemplateRecordLayout::kProgress);
  if (r == nullptr) return;
  m_progress->setValues(0.0f, 1.0f);
  // The curve comes from the record, so it is set here and not in setup(); without a matching
  // record this class gives the track no curve.
  m_progress->setCurve(vitrel::MakeSmart<Animation::CubicBezierInterpolator>(r->x1, r->y1, r->x2, r->y2).Get());
  TimeTemplateTracks(this, r->header);
}

// --- 1002 ------------------------------------------------------------------

void ElementMoveAnimation::setup() {
  m_position = vitrel::MakeSmart<Animation::TranslationTrack>();
  m_position->setCurve(vitrel::MakeSmart<Animation::LinearInterpolator>().Get());
  addTrack(m_position.Get());
}

void ElementMoveAnimation::applyParameters(const TemplateAnimationRecord* record) {
  TemplateAnimation::applyParameters(record);
  const auto* r = TemplateRecordAs<MoveRecord>(record, TemplateRecordLayout::kMove);
  if (r == nullptr) return;
  m_position->setValues(r->start, r->end, kElementPositionModeWorld);
  TimeTemplateTracks(this, r->header);
}

// --- 3007 ------------------------------------------------------------------

void DropAnimation::setup() {
  m_position = vitrel::MakeSmart<Animation::TranslationTrack>();
  m_position->setCurve(vitrel::MakeSmart<Animation::LinearBounceInterpolator>(kDropBounceSplit).Get());
  addTrack(m_position.Get());
}

void DropAnimation::applyParameters(const TemplateAnimationRecord* record) {
  TemplateAnimation::applyParameters(record);
  const auto* r = TemplateRecordAs<DropRecord>(record, TemplateRecordLayout::kDrop);
  if (r == nullptr) return;
  // Up is towards smaller y: a target y of 500 with a drop height of 120 starts at 380. x and z
  // start at the target, so the movement is purely vertical.
  const double start[3] = {r->target[0], r->target[1] - static_cast<double>(r->dropHeight), r->target[2]};
  m_position->setValues(start, r->target, kPositionModeDrop);
  TimeTemplateTracks(this, r->header);
}

// --- 3000 ------------------------------------------------------------------

PathAnimation::PathAnimation() {
  m_ownProgress = vitrel::MakeSmart<veld::AnimationAttribute>(veld::kAnimAttrKeyScalarB);
  // Progress 1 stands for the end of the path, so a step taken before any track has written this
  // value yields the last point and not the first.
  m_ownProgress->setValue(1.0f);
  setAttributes({m_ownProgress});
}

void PathAnimation::setup() {
  m_progress = vitrel::MakeSmart<Animation::ScalarTrack>(Animation::kTrackScalarB);
  m_progress->setCurve(vitrel::MakeSmart<Animation::LinearInterpolator>().Get());
  addTrack(m_progress.Get());
}

void PathAnimation::applyParameters(const TemplateAnimationRecord* record) {
  TemplateAnimation::applyParameters(record);
  const auto* r = TemplateRecordAs<PathRecord>(record, TemplateRecordLayout::kPath);
  if (r == nullptr) return;
  // The record's lists are copied into members because step() needs them long after this call,
  // when the record may be gone.
  m_arcLength = r->arcLength;
  // Replaces the category the factory set from the kind code, which is none for a path.
  setCategory(r->category);
  m_rollAngles = r->rollAngles;
  m_extraValues = r->extraValues;
  m_points = r->points;
  m_lengths.clear();
  // applyProgress() only moves this index forward, so a new path has to start again at 0; an index
  // kept from a longer path could point past the end of the new one.
  m_segment.store(0, std::memory_order_release);
  if (m_arcLength && !m_points.empty()) {
    m_lengths.reserve(m_points.size());
    double total = 0.0;
    // The leading 0 gives the list one entry per point, which lets applyProgress() use one segment
    // index for both lists. Points (0,0,0), (3,4,0) and (3,4,5) give 0, 5, 10 and, once divided by
    // the total, 0, 0.5, 1.
    m_lengths.push_back(0.0);
    for (size_t i = 1; i < m_points.size(); ++i) {
      const TemplatePathPoint& a = m_points[i - 1];
      const TemplatePathPoint& b = m_points[i];
      const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
      total += sqrt(dx * dx + dy * dy + dz * dz);
      m_lengths.push_back(total);
    }
    // A single point or points that all coincide have no length to divide by, so the path falls
    // back to choosing points by index.
    if (fabs(total) <= kPathEpsilon) {
      m_arcLength = false;
      m_lengths.clear();
    } else {
      for (double& length : m_lengths) length /= total;
    }
  }
  m_progress->setValues(0.0f, 1.0f);
  TimeTemplateTracks(this, r->header);
}

void PathAnimation::step() {
  // The base step goes first so that the progress read below is the value it leaves behind.
  TemplateAnimation::step();
  const Animation::AttributeList& progress = attributesOf(veld::kAnimAttrKeyScalarB);
  if (progress.empty()) return;
  applyProgress(m_ownProgress->getValue());
}

void PathAnimation::applyProgress(float p) {
  double t = 0.0;
  size_t segment = 0;
  const size_t n = m_points.size();
  if (m_arcLength && n >= 2) {
    // The search resumes at the segment of the last step, which suits a progress running from 0 to
    // 1 and saves scanning the path from its start each time.
    segment = m_segment.load(std::memory_order_acquire);
    // The bound keeps segment + 1 a valid point. Segments without length are passed over, as they
    // cannot be interpolated. With lengths 0, 0.5, 0.5, 1 and progress 0.75 the search stops at
    // segment 2, and t becomes (0.75 - 0.5) / 0.5 = 0.5.
    while (segment + 2 < n &&
           (m_lengths[segment + 1] < p || fabs(m_lengths[segment + 1] - m_lengths[segment]) <= kPathEpsilon)) {
      ++segment;
    }
    m_segment.store(static_cast<uint32_t>(segment), std::memory_order_release);
    const double span = m_lengths[segment + 1] - m_lengths[segment];
    // The last segment can still have no length, because the search may not pass it; its two
    // points coincide, so t = 0 gives the right place without dividing by zero.
    t = fabs(span) <= kPathEpsilon ? 0.0 : (p - m_lengths[segment]) / span;
  }
  if (n > 0 || !m_rollAngles.empty()) {
    for (const vitrel::SmartPtr<veld::AnimationAttribute>& out : attributesOf(veld::kAnimAttrKeyTransform)) {
      if (n > 0) {
        if (m_arcLength && n >= 2) {
          const TemplatePathPoint& a = m_points[segment];
          const TemplatePathPoint& b = m_points[segment + 1];
          out->setTranslation(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
        } else {
          // Index mode does not interpolate: the output jumps from point to point.
          const TemplatePathPoint& a = m_points[IndexAt(p, n)];
          out->setTranslation(a.x, a.y, a.z);
        }
        // Each flag is raised only next to the value it belongs to, so a path with roll angles
        // alone leaves the translation and its flag untouched.
        out->setFlag(veld::kAnimAttrFlagTranslation);
      }
      if (!m_rollAngles.empty()) {
        double roll;
        // Angles are blended only when there is one for each point. A list of another size is
        // spread over the progress by index, independently of the points. The blend is plain
        // arithmetic: halfway from 350 to 10 is 180, not 0.
        if (m_arcLength && n >= 2 && m_rollAngles.size() == n) {
          roll = m_rollAngles[segment] + (m_rollAngles[segment + 1] - m_rollAngles[segment]) * t;
        } else {
          roll = m_rollAngles[IndexAt(p, m_rollAngles.size())];
        }
        out->setRoll(roll);
        out->setFlag(veld::kAnimAttrFlagRoll);
      }
    }
  }
  if (!m_extraValues.empty()) {
    // Extra pairs are picked by index in both modes and are never blended.
    const std::pair<double, double>& extra = m_extraValues[IndexAt(p, m_extraValues.size())];
    for (const vitrel::SmartPtr<veld::AnimationAttribute>& out : attributesOf(kPathExtraKey)) {
      out->setValuePair(static_cast<float>(extra.first), static_cast<float>(extra.second));
      out->setFlag(kPathExtraFlag);
    }
  }
}
