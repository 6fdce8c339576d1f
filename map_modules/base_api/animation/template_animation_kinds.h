// The kinds of template animation built in this engine and their factory.
// The camera data path makes its animations here: kind 2003 zooms, 2004
// rotates, 2005 tilts and 2006 pans the map posture through its camera
// attributes (keys 2, 6, 7 and 8).
#pragma once

#include <stdint.h>

#include <string>

#include "map_modules/base_api/animation/template_animation.h"

// Kind ids.
enum TemplateAnimationKind : int32_t {
  kTemplateKindCameraZoom = 2003,
  kTemplateKindCameraRotate = 2004,
  kTemplateKindCameraPitch = 2005,
  kTemplateKindCameraPan = 2006,
};

// What the factory copies into a new animation.
struct TemplateAnimationParam {
  uint32_t id = 0;
  int32_t kind = 0;
  int32_t trace = 0;
  std::string name;
  Animation::AttributeList attributes;  // the attributes the tracks write
  uint64_t time = 0;                    // creation time, wall-clock ms
  uint64_t userData = 0;
};

// Shared by the camera kinds: a camera animation (element type 1) with one
// eased track per animated quantity and a pivot track when a pivot is given.
class CameraTemplateAnimation : public TemplateAnimation {
 public:
  CameraTemplateAnimation() { setElementType(kAnimationElementCamera); }
  // Keeps the record, then builds the tracks.
  void setValues(const TemplateAnimationValues& values) override;
  const TemplateAnimationValues& getValues() const { return m_values; }

 protected:
  // Duration, delay and curve of a new track of this animation.
  void timeTrack(Animation::AttributeTrack* track) const;
  // Adds a pivot track holding the record's pivot (when one is given).
  void addPivotTrack();

  TemplateAnimationValues m_values;
};

// 2003: zoom from the start level to the target level, about the pivot.
// Without a target level the zoom track writes nothing.
class ZoomTemplateAnimation : public CameraTemplateAnimation {
 public:
  void setup() override;
};

// 2004: rotate from the start roll to the target roll the short way round,
// about the pivot.
class RotateTemplateAnimation : public CameraTemplateAnimation {
 public:
  void setup() override;
};

// 2005: tilt from the start pitch to the target pitch.
class PitchTemplateAnimation : public CameraTemplateAnimation {
 public:
  void setup() override;
};

// 2006: move the map centre to the target x and y (the height is kept; a
// target coordinate not given keeps its start value).
class PanTemplateAnimation : public CameraTemplateAnimation {
 public:
  void setup() override;
};

// Creates the animation of `param.kind`, copies id, name and trace, files
// the attributes, stores userData and time, passes the value record and
// starts the tracks. Null for a kind this engine does not build.
vitrel::SmartPtr<TemplateAnimation> CreateTemplateAnimation(const TemplateAnimationParam& param,
                                                            const TemplateAnimationValues& values);
