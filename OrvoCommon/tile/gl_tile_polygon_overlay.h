// The polygons of one vector tile and one look: GLTilePolygonOptions holds
// the rings (outlines) and the tile square as a mask; GLTilePolygonOverlay
// fills the part of every ring inside the mask with its fill colour and
// strokes it with the shape stroke (colour and width).
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "OrvoCommon/core/gl_shape_overlay.h"
#include "OrvoCommon/gl_line_overlays.h"
#include "OrvoCommon/gl_overlay_options.h"

class GLTilePolygonOptions : public GLOverlayOptions {
 public:
  // One ring or mask: level-20 world points as x, y pairs; a mask with
  // `clip` set limits the fill to its inside.
  struct Outline {
    std::vector<double> xy;
    bool clip = false;
  };

  GLTilePolygonOptions();
  // Copies the lists; the overlay rebuilds its rings on its next draw.
  void SetOutlines(std::vector<Outline> outlines);
  void SetMasks(std::vector<Outline> masks);
  const std::vector<Outline>& Outlines() const { return outlines_; }
  const std::vector<Outline>& Masks() const { return masks_; }
  uint64_t Revision() const { return revision_; }

 private:
  std::vector<Outline> outlines_;
  std::vector<Outline> masks_;
  uint64_t revision_ = 0;
};

class GLTilePolygonOverlay : public GLShapeOverlay {
 public:
  GLTilePolygonOverlay();
  ~GLTilePolygonOverlay() override;

  void SetFillColor(float r, float g, float b, float a) { fillColor_ = orvo_common::ColorF{r, g, b, a}; }
  const orvo_common::ColorF& FillColor() const { return fillColor_; }

  void Draw() override;
  void Release() override;
  bool HitTest(double, double, double) const override { return false; }

  // The rings the last draw filled.
  size_t RingCount() const { return rings_.size(); }

 private:
  void Rebuild(const GLTilePolygonOptions& options);

  orvo_common::ColorF fillColor_;
  uint64_t builtRevision_ = 0;
  bool built_ = false;
  bool released_ = false;
  // Placeholder: one polygon overlay per ring part inside the mask (one
  // fill draw each, not one for the group); outlines are those of the
  // clipped parts, so a ring cut by the tile edge is stroked along it too.
  std::vector<std::unique_ptr<GLPolygonOptions>> ringOptions_;
  std::vector<std::unique_ptr<GLPolygonOverlay>> rings_;
};
