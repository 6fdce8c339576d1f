#include "OrvoCommon/gl_line_overlays.h"

#include <utility>

#include "OrvoCommon/gl_overlay_constants.h"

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

bool GLLineOptions::CrossesWorldEdge() const {
  return GetBounds().left + GetBounds().width > orvo_common::kWorldWidthLevel20;
}

GLPolylineOptions::GLPolylineOptions(int32_t typeCode) : GLLineOptions(typeCode) {}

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
