// The camera data path's entry to the template animation factory: it turns
// the value record the data path reads from the map posture and the request
// into the parameter record of the kind and builds the animation through
// BuildTemplateAnimation (template_animation_factory.h).
#pragma once

#include <stdint.h>

#include <string>

#include "map_modules/base_api/animation/template_animation.h"
#include "map_modules/base_api/animation/template_animation_camera_kinds.h"
#include "map_modules/base_api/animation/template_animation_factory.h"
#include "map_modules/base_api/animation/template_animation_records.h"

// What the data path copies into a new animation.
struct TemplateAnimationParam {
  uint32_t id = 0;
  int32_t kind = 0;
  int32_t trace = 0;
  std::string name;
  Animation::AttributeList attributes;  // the attributes the tracks write
  uint64_t time = 0;                    // creation time, wall-clock ms
  uint64_t userData = 0;
};

// Fills the record of `param.kind` from `values` and forwards to
// BuildTemplateAnimation (element type 1, the camera); then copies the
// trace and the level. Camera kinds 2000 to 2006 take their values from the
// record; the other kinds are built with their tracks as made. Null for a
// kind the factory does not build.
vitrel::SmartPtr<TemplateAnimation> CreateTemplateAnimation(const TemplateAnimationParam& param,
                                                            const TemplateAnimationValues& values);
