// The camera template animations (category 1) that the map posture plays
// through its camera outputs: the fly-to flight (2000), fitting a world
// rectangle into a screen rectangle (2001), and single camera attributes:
// pitch limit (2002), zoom about a pivot (2003), roll about a pivot (2004),
// pitch (2005) and move (2006).
#pragma once

#include <stdint.h>

#include "map_modules/base_api/animation/interpolator.h"
#include "map_modules/base_api/animation/template_animation.h"
#include "map_modules/base_api/animation/template_animation_records.h"

// The shortest turn from `start` to `end` (degrees): the end brought into
// [0, 360) (0 becomes 360 for a start above 180), then moved by one turn
// when it lies more than 180 degrees away.
double ShortestTurnEnd(double start, double end);

// --- fly-to ------------------------------------------------------------------

// Flight strategies.
enum FlyToStrategy : int32_t {
  kFlyToStrategyFar = 1,
  kFlyToStrategyMiddle = 2,
  kFlyToStrategyNear = 3,
  kFlyToStrategyFixed = 4,
};

// The strategy for a flight of distance `m` (in screens) from zoom z0 to z1.
int32_t FlyToStrategyFor(double m, double z0, double z1);
// The limit L of the band z1 - 8 < z0 <= z1 - 1 (0 outside it).
double FlyToStrategyLimit(double z0, double z1);
// The computed duration (ms) of a flight with strategy `s`.
int32_t FlyToComputedDuration(int32_t s, double m, double z0);

// The path of a flight (van Wijk and Nuij) for strategy `s`, zooms z0 to
// z1 within [zmin, zmax], world distance `c` and screen size `w`. The
// middle zoom lands in `zmin` of the result (the zoom curve's floor).
Animation::FlyToPathParams FlyToPathFor(int32_t s, double z0, double z1, double zmin, double zmax, double c, double w);

class FlyToAnimation : public TemplateAnimation {
 public:
  void setup() override;
  void applyParameters(const TemplateAnimationRecord* record) override;

  int32_t strategy() const { return m_strategy; }
  int32_t duration() const { return m_duration; }
  Animation::FlyToInterpolator* positionEasing() const { return m_positionEasing.Get(); }
  Animation::FlyToInterpolator* zoomEasing() const { return m_zoomEasing.Get(); }
  Animation::TranslationTrack* positionTrack() const { return m_position.Get(); }
  Animation::RotationTrack* anglesTrack() const { return m_angles.Get(); }
  Animation::RotationTrack* linkedAnglesTrack() const { return m_linkedAngles.Get(); }
  Animation::ScreenPointTrack* anchorTrack() const { return m_anchor.Get(); }

 private:
  int32_t m_strategy = 0;
  int32_t m_duration = 0;
  vitrel::SmartPtr<Animation::FlyToInterpolator> m_positionEasing;
  vitrel::SmartPtr<Animation::FlyToInterpolator> m_zoomEasing;
  vitrel::SmartPtr<Animation::Interpolator> m_linear;
  vitrel::SmartPtr<Animation::TranslationTrack> m_position;
  vitrel::SmartPtr<Animation::ZoomTrack> m_zoom;
  vitrel::SmartPtr<Animation::RotationTrack> m_angles;
  vitrel::SmartPtr<Animation::RotationTrack> m_linkedAngles;
  vitrel::SmartPtr<Animation::ScreenPointTrack> m_anchor;
  vitrel::SmartPtr<Animation::ScreenPointTrack> m_pivot;
};

// --- fit rectangle -------------------------------------------------------------

// The duration (ms) of a fit whose header asks for a computed one.
int32_t FitRectComputedDuration(double rollChange, double zoomChange);
// The zoom that fits `record`'s world rectangle into its screen rectangle;
// false (nothing written) for a screen rectangle without area on an axis or
// a pixel scale that is not positive.
bool FitRectZoom(const FitRectRecord& record, float* zoom);

class FitRectAnimation : public TemplateAnimation {
 public:
  void setup() override;
  void applyParameters(const TemplateAnimationRecord* record) override;

  Animation::ZoomTrack* zoomTrack() const { return m_zoom.Get(); }

 private:
  vitrel::SmartPtr<Animation::Interpolator> m_easing;
  vitrel::SmartPtr<Animation::RotationTrack> m_angles;
  vitrel::SmartPtr<Animation::ZoomTrack> m_zoom;
  vitrel::SmartPtr<Animation::TranslationTrack> m_position;
  vitrel::SmartPtr<Animation::ScreenPointTrack> m_anchor;
};

// --- single attributes -----------------------------------------------------------

// 2002: the pitch drops to the limit (divided by 1.02 with the margin).
class PitchLimitAnimation : public TemplateAnimation {
 public:
  void setup() override;
  void applyParameters(const TemplateAnimationRecord* record) override;
  Animation::RotationTrack* anglesTrack() const { return m_angles.Get(); }

 private:
  vitrel::SmartPtr<Animation::RotationTrack> m_angles;
};

// 2003: the zoom level about a fixed pivot.
class ZoomTemplateAnimation : public TemplateAnimation {
 public:
  void setup() override;
  void applyParameters(const TemplateAnimationRecord* record) override;

 private:
  vitrel::SmartPtr<Animation::ZoomTrack> m_zoom;
  vitrel::SmartPtr<Animation::ScreenPointTrack> m_pivot;
};

// 2004: the roll the short way round about a fixed pivot.
class RotateTemplateAnimation : public TemplateAnimation {
 public:
  void setup() override;
  void applyParameters(const TemplateAnimationRecord* record) override;
  Animation::RotationTrack* anglesTrack() const { return m_angles.Get(); }

 private:
  vitrel::SmartPtr<Animation::RotationTrack> m_angles;
  vitrel::SmartPtr<Animation::ScreenPointTrack> m_pivot;
};

// 2005: the pitch.
class PitchTemplateAnimation : public TemplateAnimation {
 public:
  void setup() override;
  void applyParameters(const TemplateAnimationRecord* record) override;

 private:
  vitrel::SmartPtr<Animation::RotationTrack> m_angles;
};

// 2006: the camera position.
class PanTemplateAnimation : public TemplateAnimation {
 public:
  void setup() override;
  void applyParameters(const TemplateAnimationRecord* record) override;

 private:
  vitrel::SmartPtr<Animation::TranslationTrack> m_position;
};
