// The visible area of a view: what its camera shows of the ground in one
// logic frame, the input from which the view's culling picks its grid keys.
//
// The camera side of the view makes the area once per logic frame, before
// the scenes cull, as part of the frame's context (frame_context.h). The
// cull visitors, the grids they update and the sources read it from the
// visitor parameter they are given (GetVisibleArea of frame_context.h); a
// source hands what its load tasks need of it to the tasks' channel.
//
// The view on the ground is kept per family of data types: its
// quadrilateral, the quadrilateral's bounding rectangle in world units and
// the same rectangle in degrees. World units: 2^28 across the Web-Mercator
// world, x to the east, y to the south.
//
// Threads: made and read on the view's logic thread; the area of a frame
// stays unchanged while the scenes cull.
#pragma once

#include <stdint.h>

namespace maco {

// An axis-aligned rectangle {x0, y0, x1, y1}: world units, or degrees
// {west, south, east, north}.
struct RectD {
  double x0;
  double y0;
  double x1;
  double y1;
};

// A point of the view on the ground, in world units.
struct ViewPoint {
  double x;
  double y;
};

// The view on the ground: four corners in world units. The edge from the
// third to the fourth corner is the edge nearest to the camera.
struct ViewQuad {
  ViewPoint p[4];
};
static_assert(sizeof(ViewQuad) == 64, "a view quadrilateral is four points of two doubles");

// Families of data types that have a view of their own.
constexpr int32_t kViewFamilyDefault = 0;  // every type not listed below
constexpr int32_t kViewFamilyPoi = 1;      // types 3 and 11
constexpr int32_t kViewFamilyModel = 2;    // types 6, 19, 20, 24, 25, 34, 35, 42, 43, 50, 51
constexpr int32_t kViewFamilyIndoor = 3;   // types 48 and 49
constexpr int32_t kViewFamilyCount = 4;

int32_t GetViewFamily(uint32_t dataType);

// The view of one family.
struct FamilyView {
  // False while the family has no view: its coverings fail.
  bool known = false;
  ViewQuad quad{};
  // The quadrilateral's bounding rectangle in world units, and in degrees
  // {west, south, east, north}.
  RectD worldRect{};
  RectD lonLatRect{};
};

struct VisibleArea {
  FamilyView families[kViewFamilyCount];
  // The camera's zoom, as the style levels follow it, and its integer part
  // (the floor), as the world coverings and the grids take it.
  float styleZoom = 0.0f;
  int32_t integerZoom = 0;

  const FamilyView& ForDataType(uint32_t dataType) const { return families[GetViewFamily(dataType)]; }
};

// An area that shows the same view to every family, at `zoom`.
VisibleArea MakeVisibleArea(const ViewQuad& quad, const RectD& worldRect, const RectD& lonLatRect, float zoom);

}  // namespace maco
