// The one way to make a template animation: an empty animation of a kind
// code (CreateTemplateAnimation), or a ready one from a description and the
// kind's parameter record (BuildTemplateAnimation). Every other entry point
// fills a record and forwards here.
#pragma once

#include <stdint.h>

#include "map_modules/base_api/animation/template_animation.h"
#include "map_modules/base_api/animation/template_animation_records.h"

// A new animation of `kind` (its tracks not yet built), carrying the kind
// as its token and the kind's category; null for a code outside 1000-1003,
// 2000-2006, 3000 and 3007.
vitrel::SmartPtr<TemplateAnimation> CreateTemplateAnimation(int32_t kind);

// Creates the animation of `desc.kind`, builds its tracks, copies id,
// element type, name and user values, files the outputs, applies `record`
// (null leaves the tracks as built) and starts the tracks against their
// outputs. Null when the kind is not built.
vitrel::SmartPtr<TemplateAnimation> BuildTemplateAnimation(const TemplateAnimationDesc& desc,
                                                           const TemplateAnimationRecord* record);
