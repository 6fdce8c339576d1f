// The options and overlays of the SDK overlay engine by overlay type code:
// the kinds this build has get their own classes; every other known code
// gets the options base (navigate arrows, terrain, buildings and particles
// keep only what the base keeps). The models' and the tiles' overlays are
// made by their own modules over this one, which hand the other codes on
// to CreateOverlayOfTypeCode.
#pragma once

#include <stdint.h>

#include <memory>

#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/gl_overlay_options.h"

// New options of `typeCode`; null for a code that names no overlay kind.
std::unique_ptr<GLOverlayOptions> CreateOptionsOfTypeCode(int32_t typeCode);
// A new overlay for `typeCode`; null for a code that names no overlay kind.
std::unique_ptr<GLOverlay> CreateOverlayOfTypeCode(int32_t typeCode);
// A maker of overlays by type code: this one, or that of a module over
// this one that makes more kinds and hands the rest on to it.
using OverlayKindMaker = std::unique_ptr<GLOverlay> (*)(int32_t typeCode);
