/*
 * Turns a map rectangle, an image, a bearing and an anchor into one textured draw of two
 * triangles. Setters store values and raise change bits, and the next draw applies them: corners
 * are rebuilt first, then the texture is fetched, then the command is filled and submitted. Draw
 * collects the camera state from the map context and hands it to DrawWith, which does the work.
 * Vertices and map centre go through the same coordinate split, so the shader receives both in
 * matching hi and lo parts.
 */
#include "OrvoCommon/gl_ground_overlay.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "platform/log.h"

namespace {

constexpr double kGroundFullTurnDegrees = 360.0;
constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;
constexpr int kGroundFloatsPerVertex = 4;
constexpr char kGroundTextureFailed[] = "failed to load GroundOverlay texture";

// Texture coordinates of the corners A, C, B, A, D, C: the image's top row
// along the north edge, its left column along the west edge.
constexpr float kGroundTextureCoords[kGroundVertices * 2] = {0, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0};

}  // namespace

// Drops the fraction, then divides with truncation toward zero, so both parts carry the sign of c.
// For example 219023456.7 gives hi 21902 and lo 3456, and -12345 gives hi -1 and lo -2345. A float
// holds whole numbers exactly up to 16777216, which the full coordinate can exceed but these parts
// do not at map scale.
void SplitGroundCoordinate(double c, float* hi, float* lo) {
  const double whole = trunc(c);
  const double high = trunc(whole / kGroundSplitUnit);
  *hi = static_cast<float>(high);
  *lo = static_cast<float>(whole - high * kGroundSplitUnit);
}

GLGroundOverlayOptions::GLGroundOverlayOptions() : GLOverlayOptions(orvo_common::kTypeGround) {}

void GLGroundOverlayOptions::SetBounds(double x1, double y1, double x2, double y2) {
  Note("SetBounds");
  if (hasBounds_ && x1 == x1_ && y1 == y1_ && x2 == x2_ && y2 == y2_) return;
  x1_ = x1;
  y1_ = y1;
  x2_ = x2;
  y2_ = y2;
  // The corners may come in any opposite pair. From (30, 5) and (10, 20) the rectangle starts at
  // (10, 5) with width 20 and height 15.
  SetBoundRect(Rect{std::min(x1, x2), std::min(y1, y2), fabs(x2 - x1), fabs(y2 - y1)});
  hasBounds_ = true;
  boundsChanged_ = true;
}

// make_unique zeroes the array, so until a rectangle is built the six vertices coincide and cover
// no area.
GLGroundOverlay::GLGroundOverlay() : vertices_(std::make_unique<float[]>(kGroundVertices * kGroundFloatsPerVertex)) {}

GLGroundOverlay::~GLGroundOverlay() = default;

void GLGroundOverlay::SetBearing(double degrees) {
  Note("SetBearing");
  if (!std::isfinite(degrees)) return;
  // fmod keeps the sign of its input, hence the added turn: 725 becomes 5, and -90 stays -90 and
  // then becomes 270.
  double bearing = fmod(degrees, kGroundFullTurnDegrees);
  if (bearing < 0.0) bearing += kGroundFullTurnDegrees;
  bearing = static_cast<float>(bearing);
  if (bearing >= kGroundFullTurnDegrees) bearing -= kGroundFullTurnDegrees;  // -tiny + 360 rounds to 360
  if (fabs(bearing - bearing_) <= kGroundBearingEpsilon) return;
  bearing_ = bearing;
  changes_ |= kGroundBearingChanged;
  RequestRedraw();
}

void GLGroundOverlay::SetAnchor(double u, double v) {
  Note("SetAnchor");
  if (u == anchorU_ && v == anchorV_) return;
  anchorU_ = u;
  anchorV_ = v;
  changes_ |= kGroundAnchorChanged;
  RequestRedraw();
}

// Unlike the bearing and anchor setters, this does not compare with the held image, so setting the
// same one again still fetches its texture anew at the next draw.
void GLGroundOverlay::SetImage(orvo_common::ImageRef image) {
  Note("SetImage");
  image_ = std::move(image);
  changes_ |= kGroundImageChanged;
  RequestRedraw();
}

void GLGroundOverlay::SetHidden(bool hidden) {
  Note("SetHidden");
  GLOverlay::SetHidden(hidden);
}

void GLGroundOverlay::SetAlpha(float alpha) {
  Note("SetAlpha");
  GLOverlay::SetAlpha(alpha);
}

void GLGroundOverlay::ReleaseTexture() { texture_.reset(); }

void GLGroundOverlay::Release() { ReleaseTexture(); }

// The view borrows pointers from the map context and is used for this one call, not kept.
void GLGroundOverlay::Draw() {
  const GLOverlayMapContext* context = GetMapContext();
  if (context == nullptr) return;
  GLGroundView view;
  view.renderContext = context->GetRenderContext();
  view.mapCenter = context->GetMapCenter();
  view.viewMatrix = context->GetViewMatrix();
  view.projectionMatrix = context->GetProjectionMatrix();
  DrawWith(view);
}

void GLGroundOverlay::BuildGeometry(const GLGroundOverlayOptions& options) {
  // The corners as given are two opposite ones; y grows southwards.
  const double west = std::min(options.X1(), options.X2());
  const double east = std::max(options.X1(), options.X2());
  const double north = std::min(options.Y1(), options.Y2());
  const double south = std::max(options.Y1(), options.Y2());
  // A = (west, south), B = (west, north), C = (east, north), D = (east, south).
  double corners[4][2] = {{west, south}, {west, north}, {east, north}, {east, south}};
  if (bearing_ != 0.0) {
    const double w = east - west;
    const double h = south - north;
    const double pivotX = west + w * anchorU_;
    // Equals north + h * v, so v = 0 pivots on the north edge and v = 1 on the south edge.
    const double pivotY = south - h * (1.0 - anchorV_);
    // A clockwise turn on a north-up map (y southwards).
    const double a = -bearing_ * kDegreesToRadians;
    const double c = cos(a);
    const double s = sin(a);
    for (auto& corner : corners) {
      const double dx = corner[0] - pivotX;
      const double dy = corner[1] - pivotY;
      // With a bearing of 90, c is about 0 and s is -1, so a point due north of the pivot (dx 0,
      // dy -10) lands about 10 units east of it. Both results use dx and dy taken beforehand,
      // because corner[0] is overwritten first.
      corner[0] = trunc(pivotX + dx * c + dy * s);
      corner[1] = trunc(pivotY + dy * c - dx * s);
    }
  }
  // Must match the corner order of kGroundTextureCoords, or the image is sheared or mirrored.
  constexpr int kOrder[kGroundVertices] = {0, 2, 1, 0, 3, 2};  // A, C, B, A, D, C
  float* v = vertices_.get();
  for (int i = 0; i < kGroundVertices; ++i) {
    const double* corner = corners[kOrder[i]];
    SplitGroundCoordinate(corner[0], &v[4 * i], &v[4 * i + 2]);
    SplitGroundCoordinate(corner[1], &v[4 * i + 1], &v[4 * i + 3]);
  }
}

void GLGroundOverlay::DrawWith(const GLGroundView& view) {
  // Written as a negated comparison so that a NaN alpha is skipped too.
  if (IsHidden() || !(GetAlpha() > 0.0f) || view.renderContext == nullptr) return;
  auto* options = dynamic_cast<GLGroundOverlayOptions*>(GetOptions());
  if (options == nullptr || options->TypeCode() != orvo_common::kTypeGround) return;

  constexpr uint32_t kGeometryBits = kGroundBearingChanged | kGroundAnchorChanged | kGroundImageChanged;
  if ((options->BoundsChanged() || (changes_ & kGeometryBits) != 0) && options->HasBounds()) {
    BuildGeometry(*options);
    // The image bit stays set here because the block below still needs it to fetch the texture.
    changes_ &= ~(kGroundBearingChanged | kGroundAnchorChanged | kGroundGeometryBuilt);
    options->ClearBoundsChanged();
  }
  if ((changes_ & kGroundImageChanged) != 0) {
    changes_ &= ~kGroundImageChanged;
    // The old texture is dropped before the new one is requested, so a missing manager or a failed
    // load leaves null and the previous image is not shown. The bit is already cleared, so the
    // fetch happens once per SetImage.
    texture_.reset();
    std::shared_ptr<GLTextureManager> textures = view.renderContext->GetTextureManager();
    if (textures != nullptr) texture_ = textures->GetImageTexture(image_);
  }
  if (texture_ == nullptr) {
    platform::LogPrint(platform::kLogInfo, kGLStdoutLogTag, "%s", kGroundTextureFailed);
    return;
  }
  GLShaderManager* shaders = view.renderContext->GetShaderManager();
  GLRenderDevice* device = view.renderContext->GetRenderDevice();
  if (shaders == nullptr || device == nullptr || view.mapCenter == nullptr || view.viewMatrix == nullptr ||
      view.projectionMatrix == nullptr) {
    return;
  }
  shaders->GetProgram(gl_program_name::kGround);

  float centre[4];
  SplitGroundCoordinate(view.mapCenter[0], &centre[0], &centre[2]);
  SplitGroundCoordinate(view.mapCenter[1], &centre[1], &centre[3]);
  const float alpha = GetAlpha();

  // Starting from an empty command keeps attributes and uniforms of the previous frame from
  // carrying over.
  command_ = GLDrawCommand();
  command_.primitive = kGLPrimitiveTriangles;
  command_.vertexCount = kGroundVertices;
  command_.programName = gl_program_name::kGround;
  command_.texture0 = texture_.get();
  command_.SetAttribute("aVertex", vertices_.get(), 0);
  command_.SetAttribute("aTextureCoord", kGroundTextureCoords, 0);
  command_.SetMat4("aViewMatrix", view.viewMatrix);
  command_.SetMat4("aProjectionMatrix", view.projectionMatrix);
  // Same layout as a vertex: x hi, y hi, x lo, y lo.
  command_.SetVec4("aTransform", centre[0], centre[1], centre[2], centre[3]);
  command_.SetSampler("aTextureUnit0", 0);
  command_.SetVec4("aColor", alpha, alpha, alpha, alpha);
  device->draw(command_);
}
