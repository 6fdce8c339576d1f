#include "OrvoCommon/gl_line_overlays.h"

#include <utility>

using orvo_common::ColorF;
using orvo_common::ImageRef;

namespace {

// Stores `value` when it differs; true when it did.
template <class T>
bool StoreIfChanged(T& held, const T& value) {
  if (held == value) return false;
  held = value;
  return true;
}

}  // namespace

GLPolylineOptions::GLPolylineOptions(int32_t typeCode) : GLOverlayOptions(typeCode) {}

void GLPolylineOptions::SetPoints(const double* xy, int32_t count, bool copy) {
  Note("SetPoints");
  GLOverlayOptions::SetPoints(xy, count, copy);
}

void GLPolylineOptions::SetSegmentIndexes(std::vector<int32_t> indexes) {
  Note("SetSegmentIndexes");
  segmentIndexes_ = std::move(indexes);
  segmentIndexesChanged_ = true;
}

GLPolygonOptions::GLPolygonOptions(int32_t typeCode) : GLOverlayOptions(typeCode) {}

void GLPolygonOptions::SetPoints(const double* xy, int32_t count, bool copy) {
  Note("SetPoints");
  GLOverlayOptions::SetPoints(xy, count, copy);
}

void GLPolygonOptions::SetHoles(std::vector<Hole> holes) {
  Note("SetHoles");
  holes_ = std::move(holes);
  holesChanged_ = true;
}

void GLLineOverlay::SetColor(float r, float g, float b, float a) {
  Note("SetColor");
  if (StoreIfChanged(color_, ColorF{r, g, b, a})) RequestRedraw();
}

void GLLineOverlay::SetTexture(ImageRef image) {
  Note("SetTexture");
  if (StoreIfChanged(texture_, image)) RequestRedraw();
}

void GLLineOverlay::SetFootprintTexture(ImageRef image) {
  Note("SetFootprintTexture");
  if (StoreIfChanged(footprintTexture_, image)) RequestRedraw();
}

void GLLineOverlay::SetFootprintGap(double gap) {
  Note("SetFootprintGap");
  if (StoreIfChanged(footprintGap_, gap)) RequestRedraw();
}

void GLLineOverlay::SetWidth(double width) {
  Note("SetWidth");
  if (StoreIfChanged(width_, width)) RequestRedraw();
}

void GLLineOverlay::SetJoinType(int32_t type) {
  Note("SetJoinType");
  if (StoreIfChanged(joinType_, type)) RequestRedraw();
}

void GLLineOverlay::SetCapType(int32_t type) {
  Note("SetCapType");
  if (StoreIfChanged(capType_, type)) RequestRedraw();
}

void GLLineOverlay::SetDashType(int32_t type) {
  Note("SetDashType");
  if (StoreIfChanged(dashType_, type)) RequestRedraw();
}

void GLLineOverlay::SetShownRange(double begin, double end) {
  Note("SetShownRange");
  // Both ends are stored, whichever of them changed.
  const bool beginChanged = StoreIfChanged(shownBegin_, begin);
  const bool endChanged = StoreIfChanged(shownEnd_, end);
  if (beginChanged || endChanged) RequestRedraw();
}

void GLLineOverlay::SetShownRangeEnabled(bool enabled) {
  Note("SetShownRangeEnabled");
  if (StoreIfChanged(shownRangeEnabled_, enabled)) RequestRedraw();
}

void GLLineOverlay::SetReducePoint(bool reduce) {
  Note("SetReducePoint");
  if (StoreIfChanged(reducePoint_, reduce)) RequestRedraw();
}

void GLLineOverlay::SetHidden(bool hidden) {
  Note("SetHidden");
  GLOverlay::SetHidden(hidden);
}

void GLLineOverlay::SetAlpha(float alpha) {
  Note("SetAlpha");
  GLOverlay::SetAlpha(alpha);
}

void GLPolylineOverlay::SetUseTexture(bool use) {
  Note("SetUseTexture");
  useTexture_ = use;
}

void GLPolylineOverlay::SetGradient(bool gradient) {
  Note("SetGradient");
  if (StoreIfChanged(gradient_, gradient)) RequestRedraw();
}

void GLPolylineOverlay::SetBuilderFlag(bool flag) {
  Note("SetBuilderFlag");
  if (StoreIfChanged(builderFlag_, flag)) RequestRedraw();
}

void GLPolylineOverlay::SetUseEngine(bool use) {
  Note("SetUseEngine");
  if (StoreIfChanged(useEngine_, use)) RequestRedraw();
}

void GLPolylineOverlay::SetColorList(std::vector<ColorF> colors) {
  Note("SetColorList");
  colorList_ = std::move(colors);
  RequestRedraw();
}

void GLPolylineOverlay::SetTextureList(std::vector<ImageRef> textures) {
  Note("SetTextureList");
  textureList_ = std::move(textures);
  RequestRedraw();
}

void GLPolylineOverlay::SetErase(bool visible, const ColorF& color, ImageRef image) {
  Note("SetErase");
  if (visible == eraseVisible_ && color == eraseColor_ && image == eraseTexture_) return;
  eraseVisible_ = visible;
  eraseColor_ = color;
  eraseTexture_ = std::move(image);
  RequestRedraw();
}

void GLPolygonOverlay::SetFillColor(float r, float g, float b, float a) {
  Note("SetFillColor");
  if (StoreIfChanged(fillColor_, ColorF{r, g, b, a})) RequestRedraw();
}

void GLPolygonOverlay::SetUsePolylineStroke(bool use) {
  Note("SetUsePolylineStroke");
  if (StoreIfChanged(usePolylineStroke_, use)) RequestRedraw();
}
