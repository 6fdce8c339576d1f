/*
 * Turns marker options into one textured quad per frame, answers where the icon lies on the
 * screen, and runs the marker's animation. The options hold position, anchor, rotation and icons;
 * the overlay reads them at draw time and writes some of them back, so its setters keep the two in
 * step. A draw has a fixed order: load missing textures, derive the place relative to the map
 * centre, step the animation, build the quad, report the footprint, submit the command. Building
 * the quad leaves the icon size and height that the footprint, the bounds and the tap test use
 * afterwards. Host threads hand over animations through a locked mailbox and read the marker back
 * from a published snapshot.
 */
#include "OrvoCommon/gl_marker_overlay.h"

#include <math.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/core/gl_steady_clock.h"
#include "OrvoCommon/gl_overlay_animation.h"
#include "OrvoCommon/gl_overlay_animation_kinds.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_providers.h"
#include "OrvoCommon/render/gl_draw_command.h"
#include "OrvoCommon/render/gl_render_context.h"

namespace {

constexpr float kMarkerFullTurnDegrees = 360.0f;
constexpr double kMarkerDegreesToRadians = 3.14159265358979323846 / 180.0;
constexpr double kMarkerWorldWidth = 268435456.0;      // 2^28
// An offset from the map centre beyond this distance means that another copy of the world lies
// closer; see NearestCopyOffset.
constexpr double kMarkerHalfWorldWidth = 134217728.0;  // 2^27
// Two triangles over the quad.
const std::shared_ptr<std::vector<uint16_t>>& MarkerQuadIndices() {
  // Built once and shared by the draw commands of all markers. BuildGeometry writes the corners as
  // bottom left, bottom right, top right, top left, so both triangles share the diagonal from
  // corner 0 to corner 2. A change to the corner order there has to be matched here.
  static const auto indices = std::make_shared<std::vector<uint16_t>>(std::vector<uint16_t>{0, 1, 2, 0, 2, 3});
  return indices;
}

}  // namespace

GLMarkerOptions::GLMarkerOptions() : GLOverlayOptions(orvo_common::kTypeMarker) { SetLevel(kMarkerDefaultLevel); }

void GLMarkerOptions::SetPosition(double x, double y) {
  Note("SetPosition");
  x_ = x;
  y_ = y;
  SetBoundRect(Rect{x, y, 0.0, 0.0});
}

void GLMarkerOptions::SetAltitude(float altitude) {
  Note("SetAltitude");
  if (altitude < 0.0f) return;
  altitude_ = altitude;
}

void GLMarkerOptions::SetTitle(const std::string& title) {
  Note("SetTitle");
  title_ = title;
}

void GLMarkerOptions::SetAnchorU(float u) {
  Note("SetAnchorU");
  anchorU_ = u;
}

void GLMarkerOptions::SetAnchorV(float v) {
  Note("SetAnchorV");
  anchorV_ = v;
}

void GLMarkerOptions::SetAngleOffset(float degrees) {
  Note("SetAngleOffset");
  angleOffset_ = degrees;
}

void GLMarkerOptions::SetRotate(float degrees) {
  Note("SetRotate");
  rotate_ = degrees;
}

void GLMarkerOptions::SetPeriod(int32_t period) {
  Note("SetPeriod");
  period_ = period;
}

void GLMarkerOptions::SetScreenX(int32_t x) {
  Note("SetScreenX");
  screenX_ = x;
}

void GLMarkerOptions::SetScreenY(int32_t y) {
  Note("SetScreenY");
  screenY_ = y;
}

void GLMarkerOptions::SetViewMode(bool viewMode) {
  Note("SetViewMode");
  viewMode_ = viewMode;
}

void GLMarkerOptions::SetOffsetX(int32_t x) {
  Note("SetOffsetX");
  offsetX_ = x;
}

void GLMarkerOptions::SetOffsetY(int32_t y) {
  Note("SetOffsetY");
  offsetY_ = y;
}

void GLMarkerOptions::SetFlat(bool flat) {
  Note("SetFlat");
  flat_ = flat;
}

void GLMarkerOptions::SetAlpha(float alpha) {
  Note("SetAlpha");
  alpha_ = alpha;
}

void GLMarkerOptions::SetCollisionDetection(bool on) {
  Note("SetCollisionDetection");
  collisionDetection_ = on;
}

void GLMarkerOptions::SetIcons(std::vector<orvo_common::ImageRef> icons) {
  Note("SetIcons");
  icons_ = std::move(icons);
}

void GLMarkerOptions::SetTop(bool top) {
  top_ = top;
  UpdateTopLevel();
}

void GLMarkerOptions::SetZIndex(int32_t zIndex) {
  // The base class stores the value first, because UpdateTopLevel reads it back through GetZIndex
  // to decide on the level.
  Note("SetZIndex");
  GLOverlayOptions::SetZIndex(zIndex);
  UpdateTopLevel();
}

// The level is saved only on the way into the top level. With level 7, SetTop(true) saves 7 and
// sets 9; a later SetZIndex(INT32_MAX) finds 9 already set and leaves the saved 7 alone.
// SetTop(false) then still keeps 9 because of the z-index, and only a lower z-index brings 7 back.
// Saving on every call would overwrite 7 with 9 and lose the way back.
void GLMarkerOptions::UpdateTopLevel() {
  if (top_ || GetZIndex() == INT32_MAX) {
    if (GetLevel() != kMarkerTopLevel) {
      levelBelowTop_ = GetLevel();
      SetLevel(kMarkerTopLevel);
    }
  } else if (GetLevel() == kMarkerTopLevel) {
    SetLevel(levelBelowTop_);
  }
}

bool GLMarkerOptions::IntersectsView(const Rect& view) const {
  // The bounds are a single point at the last stored position. That says nothing about a marker
  // pinned to the screen, and a moving one has to keep being drawn because its animation advances
  // only in the draw.
  if (viewMode_ || !animationFinished_) return true;
  return GLOverlayOptions::IntersectsView(view);
}

int64_t MarkerAnimationClockMs() { return orvo_common::SteadyClockMillis(); }

GLMarkerOverlay::GLMarkerOverlay() : command_(std::make_unique<GLDrawCommand>()) {}

GLMarkerOverlay::~GLMarkerOverlay() { released_ = true; }

// Null when there are no options or when they belong to another kind of overlay, so callers test
// the result before use.
GLMarkerOptions* GLMarkerOverlay::MarkerOptions() const { return dynamic_cast<GLMarkerOptions*>(GetOptions()); }

void GLMarkerOverlay::ApplyOptions(GLMarkerOptions* options) {
  Note("ApplyOptions");
  // A null argument applies the options the marker already has again, which picks up values
  // changed on them since.
  if (options == nullptr) options = MarkerOptions();
  if (options == nullptr) return;
  // Comes before the setters below, since they look the options up through MarkerOptions() and
  // write position and rotation back to them.
  SetOptions(options);
  // Skipped in view mode because SetWorldPosition switches view mode off, which would unpin the
  // marker from the screen.
  if (!options->ViewMode()) SetWorldPosition(options->PositionX(), options->PositionY());
  SetRotation(options->Rotate());
  SetIcons(options->Icons());
  SetAlpha(options->Alpha());
  RequestRedraw();
  PublishHostView();
}

void GLMarkerOverlay::SetRotation(float angle) {
  rotationGiven_ = angle;
  // The inner fmod brings the angle between -360 and 360, the outer one folds the mirrored value
  // into 0 up to but not including 360. So 90 becomes 270, -90 gives 450 and then 90, and 0 gives
  // 360 and then 0. Without the outer step a zero angle would be stored as 360 and miss the
  // unrotated case in HitTest.
  const double stored =
      fmod(kMarkerFullTurnDegrees - fmod(static_cast<double>(angle), kMarkerFullTurnDegrees), kMarkerFullTurnDegrees);
  rotateAngle_ = static_cast<float>(stored);
  if (GLMarkerOptions* options = MarkerOptions()) options->SetRotate(rotateAngle_);
  SetInfoWindowDirty(true);
  RequestRedraw();
  PublishHostView();
}

void GLMarkerOverlay::SetWorldPosition(double x, double y) {
  x_ = x;
  y_ = y;
  if (GLMarkerOptions* options = MarkerOptions()) {
    // The options' own place given back (ApplyOptions) is not a new one.
    if (options->PositionX() != x || options->PositionY() != y) options->SetPosition(x, y);
    options->SetViewMode(false);
  }
  if (const GLOverlayMapContext* context = GetMapContext()) {
    relativeX_ = x - context->GetMapCenter()[0];
    relativeY_ = y - context->GetMapCenter()[1];
  }
  RequestRedraw();
  SetInfoWindowDirty(true);
  PublishHostView();
}

void GLMarkerOverlay::SetAnimationPosition(double x, double y) {
  GLMarkerOptions* options = MarkerOptions();
  const GLOverlayMapContext* context = GetMapContext();
  if (options != nullptr && options->ViewMode() && context != nullptr) {
    double wx = 0.0, wy = 0.0;
    // The screen point is turned into a world point first, so that the position stays meaningful
    // to readers that know only world units.
    context->ScreenToWorld(static_cast<float>(x), static_cast<float>(y), &wx, &wy);
    SetWorldPosition(wx, wy);
    // SetWorldPosition has just cleared view mode and published that state. The flag is set again
    // here, and the second publication replaces the snapshot in which the marker looked unpinned.
    options->SetViewMode(true);
    PublishHostView();
    return;
  }
  SetWorldPosition(x, y);
}

void GLMarkerOverlay::SetIcons(const std::vector<orvo_common::ImageRef>& icons) {
  icons_.clear();
  for (const orvo_common::ImageRef& icon : icons) {
    // Null and empty images are dropped here, so the later code can read icons_[0] and ask for a
    // texture of each entry without testing them.
    if (icon != nullptr && !icon->empty()) icons_.push_back(icon);
  }
  defaultIconWanted_ = false;
  // Reached when the list was empty or held nothing usable. If the style has no default icon yet,
  // defaultIconWanted_ stays set and Draw tries again.
  if (icons_.empty()) TakeDefaultIcon();
  texturesComplete_ = false;
  // The next draw counts as the first one again, which restarts the settling time of the
  // information window for the new icon.
  firstDrawDone_ = false;
  if (!icons_.empty()) {
    iconWidth_ = static_cast<int32_t>(icons_[0]->width);
    iconHeight_ = static_cast<int32_t>(icons_[0]->width);  // until the first texture gives its size
  }
  RequestRedraw();
  SetInfoWindowDirty(true);
}

bool GLMarkerOverlay::TakeDefaultIcon() {
  GLOverlayMapContext* context = GetMapContext();
  GLOverlayVectorStyle* style = context != nullptr ? context->GetStyleConfig() : nullptr;
  // Each link of this chain may be missing, for instance before the marker is on a map. A missing
  // link ends in a null icon and is handled like a style without the image.
  const std::shared_ptr<GLOverlayResourceProvider> provider = style != nullptr ? style->ResourceProvider() : nullptr;
  orvo_common::ImageRef icon = provider ? provider->GetBuiltInImage(kMarkerDefaultIconImage) : nullptr;
  if (icon == nullptr || icon->empty()) {
    defaultIconWanted_ = true;
    return false;
  }
  defaultIconWanted_ = false;
  icons_.assign(1, std::move(icon));
  texturesComplete_ = false;
  iconWidth_ = static_cast<int32_t>(icons_[0]->width);
  iconHeight_ = static_cast<int32_t>(icons_[0]->width);  // until the first texture gives its size
  return true;
}

void GLMarkerOverlay::SetInfoWindowShown(bool shown) {
  if (!IsInfoWindowEnabled()) return;
  SetInfoWindowShownValue(shown);
  RequestRedraw();
  SetInfoWindowDirty(shown);
  PublishHostView();
}

void GLMarkerOverlay::SetAlpha(float alpha) {
  GLPointOverlay::SetAlpha(alpha);
  PublishHostView();
}

void GLMarkerOverlay::PublishHostView() {
  GLMarkerHostView view;
  if (const GLMarkerOptions* options = MarkerOptions()) {
    view.hasOptions = true;
    view.x = options->PositionX();
    view.y = options->PositionY();
    view.viewMode = options->ViewMode();
    view.screenX = options->ScreenX();
    view.screenY = options->ScreenY();
  }
  view.height = GetHeight();
  view.alpha = GetAlpha();
  view.rotateAngle = rotateAngle_;
  view.infoWindowOffsetX = GetInfoWindowOffsetX();
  view.infoWindowOffsetY = GetInfoWindowOffsetY();
  view.infoWindowShown = IsInfoWindowShown();
  // Most frames change nothing a host reads: no store then.
  if (view == published_) return;
  // Keeps the writer's own copy for the comparison above, so finding out whether anything changed
  // needs no read of the shared snapshot.
  published_ = view;
  hostView_.store(view);
}

void GLMarkerOverlay::GetPosition(double* x, double* y) const {
  const GLMarkerOptions* options = MarkerOptions();
  if (x != nullptr) *x = options != nullptr ? options->PositionX() : 0.0;
  if (y != nullptr) *y = options != nullptr ? options->PositionY() : 0.0;
}

void GLMarkerOverlay::LoadTextures(GLOverlayMapContext* context) {
  // The list is rebuilt from the start on every attempt. Appending to a partly filled list would
  // repeat textures and break the match with icons_.
  textures_.clear();
  GLRenderContext* render = context->GetRenderContext();
  std::shared_ptr<GLTextureManager> manager = render != nullptr ? render->GetTextureManager() : nullptr;
  if (manager != nullptr) {
    for (const orvo_common::ImageRef& icon : icons_) {
      std::shared_ptr<GLTexture> texture = manager->GetImageTexture(icon);
      if (texture != nullptr) textures_.push_back(std::move(texture));
    }
  }
  // Complete only when every icon has its texture. With three icons and two textures the marker
  // cycles through those two for now, and the next draw loads again because the flag is still
  // false.
  if (!textures_.empty() && textures_.size() == icons_.size()) texturesComplete_ = true;
  UpdateRelativePosition(context);
}

namespace {

// The offset of world x from the map centre on the copy of the world nearest
// the centre.
double NearestCopyOffset(const GLOverlayMapContext* context, double x) {
  // With the centre at 268000000 and x at 1000000, dx is -267000000, below minus half a world.
  // Adding one world width gives 1435456, a short way east over the edge instead of almost a whole
  // world west. One correction is enough while both values lie within the same world width.
  double dx = x - trunc(context->GetMapCenter()[0]);
  if (dx > kMarkerHalfWorldWidth) {
    dx -= kMarkerWorldWidth;
  } else if (dx < -kMarkerHalfWorldWidth) {
    dx += kMarkerWorldWidth;
  }
  return dx;
}

}  // namespace

void GLMarkerOverlay::UpdateRelativePosition(const GLOverlayMapContext* context) {
  const GLMarkerOptions* options = MarkerOptions();
  if (options == nullptr) return;
  // Drawn on the copy of the world nearest the centre.
  relativeX_ = NearestCopyOffset(context, options->PositionX());
  // Only x is moved to another copy: the world repeats from west to east, not from north to south.
  relativeY_ = options->PositionY() - trunc(context->GetMapCenter()[1]);
}

void GLMarkerOverlay::Draw() {
  GLOverlayMapContext* context = GetMapContext();
  GLMarkerOptions* options = MarkerOptions();
  if (released_ || IsHidden() || context == nullptr || options == nullptr) {
    // The animation keeps its clock and still ends while nothing is drawn.
    StepAnimation(clock_());
    // A hidden or released marker must not leave its information window standing. The normal path
    // asks for a window redraw only while the window is shown, so the request that makes it
    // disappear has to be made here.
    if (IsInfoWindowShown() && (released_ || IsHidden())) {
      SetInfoWindowShown(false);
      if (context != nullptr) context->RedrawInfoWindow();
    }
    PublishHostView();
    return;
  }
  if (defaultIconWanted_ && icons_.empty()) TakeDefaultIcon();
  // Runs on every draw until all textures exist, so an icon whose texture could not be made at
  // first appears later without any call from the host.
  if (!texturesComplete_) LoadTextures(context);
  if (!firstDrawDone_) {
    firstDrawTime_ = clock_();
    firstDrawDone_ = true;
  }
  // The pinned screen point stays and the world point under it changes as the map moves, so the
  // options' position is derived anew in every frame. This has to come before
  // UpdateRelativePosition, which reads that position.
  if (options->ViewMode() && viewModeTracking_) {
    double wx = 0.0, wy = 0.0;
    context->ScreenToWorld(static_cast<float>(options->ScreenX()), static_cast<float>(options->ScreenY()), &wx, &wy);
    options->SetPosition(wx, wy);
  }
  UpdateRelativePosition(context);
  StepAnimation(clock_());
  // Without an event queue the step above runs the animation listener in place. If that listener
  // releases the marker, its textures are gone and nothing may be built or submitted.
  if (released_) {
    PublishHostView();
    return;
  }
  BuildGeometry(context, options);
  OverlayContainerOwner* owner = context->GetOwnerEngine();
  // Follows BuildGeometry because the footprint uses the icon size and height set there. The test
  // of the owner also covers ReportFootprint, which uses it without testing again.
  if (options->CollisionDetection() && owner != nullptr && owner->HasMapViewFacet()) ReportFootprint(context, *options);
  if (InfoWindowDirty() && IsInfoWindowShown()) {
    context->RedrawInfoWindow();
    // The dirty mark survives until the settling time is over. With a first draw at 5000 ms, each
    // draw before 6001 asks for the window again; later on, a move or a turn sets the mark and
    // causes a single request.
    if (clock_() - firstDrawTime_ >= kMarkerInfoWindowSettleMs) SetInfoWindowDirty(false);
  }
  SubmitDraw(context);
  PublishHostView();
}

void GLMarkerOverlay::BuildGeometry(GLOverlayMapContext* context, GLMarkerOptions* options) {
  const int32_t count = static_cast<int32_t>(textures_.size());
  if (count > 0) {
    // The period divides the frame counter below, so zero or a negative value is replaced in the
    // options themselves.
    if (options->Period() <= 0) options->SetPeriod(1);
    const int32_t period = options->Period();
    // With a period of 20 and three icons the counter runs from 0 to 59: 0 to 19 shows icon 0, 20
    // to 39 icon 1, 40 to 59 icon 2. It is raised before it is read, so the very first pass starts
    // at 1. Comparing with >= rather than == also pulls the counter back into range when the list
    // or the period has become smaller, which keeps the index valid.
    if (++frameCounter_ >= period * count) frameCounter_ = 0;
    currentIndex_ = frameCounter_ / period;
    currentTexture_ = textures_[static_cast<size_t>(currentIndex_)];
    // The next icon comes only with the next frame.
    if (count > 1) RequestRedraw();
  }
  // Null only until a texture has been picked. When the list is empty in a later frame, the
  // texture picked last is still held and goes on being drawn.
  if (currentTexture_ == nullptr) return;
  double tw = 0.0, th = 0.0;
  currentTexture_->GetSize(&tw, &th);
  iconWidth_ = static_cast<int32_t>(tw);
  iconHeight_ = static_cast<int32_t>(th);
  // Cut to whole pixels: an icon 48 wide at scale 0.7 gives 33.6 and is drawn 33 wide. iconWidth_
  // and iconHeight_ keep the unscaled size.
  const float w = truncf(static_cast<float>(iconWidth_) * scaleX_ * iconScaleX_);
  const float h = truncf(static_cast<float>(iconHeight_) * scaleY_ * iconScaleY_);
  // Limited for the quad only; GetAlpha and the published snapshot keep the value as it was set.
  const float alpha = std::min(1.0f, std::max(0.0f, GetAlpha()));
  float terrain = 0.0f;
  if (!context->GetTerrainAltitude(&terrain, static_cast<float>(trunc(options->PositionX())),
                                   static_cast<float>(trunc(options->PositionY())), 0)) {
    terrain = 0.0f;
  }
  const float height = options->Altitude() + terrain;
  // Stored so that AnchorScreenPoint projects at the height drawn here; otherwise taps and
  // footprint would miss a raised marker.
  SetHeight(height);
  float rotation = rotateAngle_;
  float tilt = 0.0f;
  // A flat marker turns and tilts with the map, so the map angle is taken off and the camera tilt
  // passed on. A billboard keeps its own rotation and no tilt, whatever the camera does.
  if (options->Flat()) {
    rotation -= context->GetMapAngle();
    tilt = context->GetCameraDegree();
  }
  const float u = options->AnchorU();
  const float v = options->AnchorV();
  // Offsets from the anchor with y pointing down. A 40 by 60 icon with the anchor at (0.5, 1)
  // spans x from -20 to 20 and y from -60 to 0, so it stands on its point. The texture's v is 0 at
  // the top and 1 at the bottom.
  const float corners[kMarkerQuadVertices][4] = {{-u * w, (1.0f - v) * h, 0.0f, 1.0f},
                                                 {(1.0f - u) * w, (1.0f - v) * h, 1.0f, 1.0f},
                                                 {(1.0f - u) * w, -v * h, 1.0f, 0.0f},
                                                 {-u * w, -v * h, 0.0f, 0.0f}};
  for (int i = 0; i < kMarkerQuadVertices; ++i) {
    float* q = &quad_[i * kMarkerFloatsPerVertex];
    q[0] = corners[i][0];
    q[1] = corners[i][1];
    q[2] = static_cast<float>(relativeX_);
    q[3] = static_cast<float>(relativeY_);
    q[4] = corners[i][2];
    q[5] = corners[i][3];
    q[6] = rotation;
    q[7] = tilt;
    q[8] = alpha;
    q[9] = height;
  }
  SetInfoWindowOffset(
      static_cast<int32_t>(static_cast<float>(options->OffsetX()) - u),
      static_cast<int32_t>(static_cast<float>(options->OffsetY()) - static_cast<float>(iconHeight_) - v));
}

void GLMarkerOverlay::SubmitDraw(GLOverlayMapContext* context) {
  GLRenderContext* render = context->GetRenderContext();
  if (render == nullptr || currentTexture_ == nullptr) return;
  GLShaderManager* shaders = render->GetShaderManager();
  GLRenderDevice* device = render->GetRenderDevice();
  const float* mvp = context->GetViewProjectionMatrix();
  if (shaders == nullptr || device == nullptr || mvp == nullptr) return;
  shaders->GetProgram(gl_program_name::kMarker);
  const double* screen = context->GetScreenSize();
  // Written as a negated comparison so that NaN is refused along with zero; the size is a divisor
  // below.
  if (!(screen[0] > 0.0) || !(screen[1] > 0.0)) return;
  *command_ = GLDrawCommand();
  GLDrawCommand& c = *command_;
  c.primitive = kGLPrimitiveTriangles;
  c.vertexCount = kMarkerQuadVertices;
  c.indexKind = kGLIndex16;
  c.indices16 = MarkerQuadIndices();
  c.programName = gl_program_name::kMarker;
  c.texture0 = currentTexture_.get();
  c.depthTest = false;
  c.depthWrite = false;
  // The offsets into quad_ count floats while the stride counts bytes. Texture coordinates start
  // at float 4 and the rotation at float 6 of each vertex, and the next vertex follows 40 bytes
  // on. The order of the ten values in BuildGeometry must agree with these offsets.
  c.SetAttribute("aVertex", quad_, kMarkerVertexStride);
  c.SetAttribute("aTextureCoord", quad_ + kMarkerTextureCoordOffset, kMarkerVertexStride);
  c.SetAttribute("aBearingTiltAlpha", quad_ + kMarkerBearingOffset, kMarkerVertexStride);
  c.SetMat4("aMVP", mvp);
  c.SetFloat("zOreBearing", context->GetMapAngle());
  // Turns pixel offsets into clip space, which is 2 units wide and high. On a screen 1080 wide,
  // 540 pixels become 1.0. The y factor is negative because the offsets point down the screen and
  // clip space points up.
  const float scale[2] = {static_cast<float>(2.0 / screen[0]), static_cast<float>(-2.0 / screen[1])};
  c.SetUniform("screenScale", GLUniformValue::Floats(scale, 2));
  c.SetSampler("aTextureUnit0", 0);
  device->draw(c);
}

// Outside view mode this needs a map context and does not test for one; its callers check that
// before they call.
void GLMarkerOverlay::AnchorScreenPoint(const GLMarkerOptions& options, double* sx, double* sy) const {
  if (options.ViewMode()) {
    *sx = options.ScreenX();
    *sy = options.ScreenY();
    return;
  }
  // Tapped and reported where it is drawn: on the copy nearest the centre.
  const GLOverlayMapContext* context = GetMapContext();
  // Adds the wrapped offset back to the centre. With the centre at 268000000 and a position of
  // 1000000 this gives 269435456, the same place one world further east, where the quad is drawn.
  const double x = trunc(context->GetMapCenter()[0]) + NearestCopyOffset(context, options.PositionX());
  GetMapContext()->WorldToScreen(x, options.PositionY(), static_cast<double>(GetHeight()), sx, sy);
}

std::string GLMarkerOverlay::FootprintKey() const {
  // The key depends only on the object's address, so Release builds the same one and removes the
  // entry that ReportFootprint added. An address of 5000001234 gives "marker_1234".
  return std::string(kMarkerFootprintKeyPrefix) +
         std::to_string(reinterpret_cast<uintptr_t>(this) % kMarkerFootprintKeyModulo);
}

void GLMarkerOverlay::ReportFootprint(GLOverlayMapContext* context, const GLMarkerOptions& options) {
  double sx = 0.0, sy = 0.0;
  AnchorScreenPoint(options, &sx, &sy);
  const double w = iconWidth_;
  const double h = iconHeight_;
  const double u = options.AnchorU();
  const double v = options.AnchorV();
  const double r = options.Rotate() * kMarkerDegreesToRadians;
  // The angle is negated because the local corners have y up: a positive rotation then turns the
  // icon clockwise on the screen.
  const double c = cos(-r);
  const double s = sin(-r);
  // Local corners, y up.
  const double local[4][2] = {
      {-u * w, v * h}, {(1.0 - u) * w, v * h}, {(1.0 - u) * w, -(1.0 - v) * h}, {-u * w, -(1.0 - v) * h}};
  double corners[8];
  for (int i = 0; i < 4; ++i) {
    const double px = trunc(sx + local[i][0] * c - local[i][1] * s);
    const double py = trunc(sy - (local[i][0] * s + local[i][1] * c));
    context->ScreenToWorld(static_cast<float>(px), static_cast<float>(py), &corners[2 * i], &corners[2 * i + 1]);
  }
  if (footprintReported_) {
    bool moved = false;
    // Measured against the corners sent last, not those of the previous frame. Many tiny moves
    // therefore add up and are reported once their sum passes the limit.
    for (int i = 0; i < 8; ++i) moved = moved || fabs(corners[i] - footprint_[i]) > kMarkerFootprintEpsilon;
    if (!moved) return;
  }
  OverlayContainerOwner* owner = context->GetOwnerEngine();
  owner->AddCollisionFootprint(owner->GetEngineId(), kMarkerFootprintGroup, FootprintKey(), corners);
  std::copy(corners, corners + 8, footprint_);
  footprintReported_ = true;
  ++footprintsSent_;
}

void GLMarkerOverlay::Release() {
  GLOverlayMapContext* context = GetMapContext();
  const GLMarkerOptions* options = MarkerOptions();
  OverlayContainerOwner* owner = context != nullptr ? context->GetOwnerEngine() : nullptr;
  if (owner != nullptr && options != nullptr && options->CollisionDetection() && owner->HasMapViewFacet()) {
    owner->RemoveCollisionFootprint(owner->GetEngineId(), kMarkerFootprintGroup, FootprintKey());
    footprintReported_ = false;
  }
  textures_.clear();
  currentTexture_.reset();
  texturesComplete_ = false;
  // From now on Draw takes its early branch: it still steps the animation and hides the
  // information window, but loads and submits nothing.
  released_ = true;
}

GLScreenBounds GLMarkerOverlay::GetScreenBounds() {
  const GLMarkerOptions* options = MarkerOptions();
  if (GetMapContext() == nullptr || options == nullptr) return GLScreenBounds{};
  double sx = 0.0, sy = 0.0;
  AnchorScreenPoint(*options, &sx, &sy);
  const double w = iconWidth_;
  const double h = iconHeight_;
  const double u = options->AnchorU();
  const double v = options->AnchorV();
  // M = Rz(-rotation), for a flat marker x Rx(camera degree) x Rz(map angle);
  // applied to points with z = 0, so only its upper-left 2 x 2 part of the
  // product with the x turn matters after the last z turn.
  auto turnZ = [](double degrees, double* px, double* py) {
    const double a = degrees * kMarkerDegreesToRadians;
    const double x = *px, y = *py;
    *px = x * cos(a) - y * sin(a);
    *py = x * sin(a) + y * cos(a);
  };
  const double local[4][2] = {
      {-u * w, v * h}, {(1.0 - u) * w, v * h}, {(1.0 - u) * w, -(1.0 - v) * h}, {-u * w, -(1.0 - v) * h}};
  GLScreenBounds b;
  for (int i = 0; i < 4; ++i) {
    double px = local[i][0], py = local[i][1];
    if (options->Flat()) {
      turnZ(GetMapContext()->GetMapAngle(), &px, &py);
      // The tilt shortens the icon along the screen's vertical, by half at 60 degrees. It must lie
      // between the two turns, since it acts on the axis left by the map angle, before the
      // marker's own rotation.
      py *= cos(GetMapContext()->GetCameraDegree() * kMarkerDegreesToRadians);
    }
    turnZ(-options->Rotate(), &px, &py);
    const double x = trunc(sx + px);
    const double y = trunc(sy - py);
    if (i == 0) {
      // The box starts at the first corner with the full icon size and the other corners can only
      // enlarge it. For a 40 by 60 icon anchored at (0.5, 1) on screen point (100, 200), the first
      // corner gives x 80, y 140, width 40, height 60, and the remaining corners of the unturned
      // icon already fit.
      b = GLScreenBounds{x, y, w, h};
      continue;
    }
    if (x < b.x) {
      b.width += b.x - x;
      b.x = x;
    } else if (x > b.x + b.width) {
      b.width = x - b.x;
    }
    if (y < b.y) {
      b.height += b.y - y;
      b.y = y;
    } else if (y > b.y + b.height) {
      b.height = y - b.y;
    }
  }
  return b;
}

bool GLMarkerOverlay::HitTest(float x, float y) {
  const GLMarkerOptions* options = MarkerOptions();
  if (IsHidden() || !clickable_ || options == nullptr || GetMapContext() == nullptr) return false;
  if (options->Rotate() == 0.0f) {
    const GLScreenBounds b = GetScreenBounds();
    return x >= b.x && x <= b.x + b.width && y >= b.y && y <= b.y + b.height;
  }
  double sx = 0.0, sy = 0.0;
  AnchorScreenPoint(*options, &sx, &sy);
  const double dx = x - sx;
  const double dy = y - sy;
  // Turns the tap back into the upright icon instead of turning the icon. Adding the anchor makes
  // u and v pixels from the icon's top left corner. For a 40 by 60 icon anchored at (0.5, 1) and
  // rotated by 90, a tap 30 pixels right of the anchor gives u = 20 and v = 30, which is inside.
  const double a = fmodf(-options->Rotate(), kMarkerFullTurnDegrees) * kMarkerDegreesToRadians;
  const double c = cos(a);
  const double s = sin(a);
  const double u = c * dx - s * dy + options->AnchorU() * iconWidth_;
  const double v = s * dx + c * dy + options->AnchorV() * iconHeight_;
  return u >= 0.0 && u <= iconWidth_ && v >= 0.0 && v <= iconHeight_;
}

void GLMarkerOverlay::SetAnimation(std::shared_ptr<GLOverlayAnimation> animation) {
  if (animation == nullptr) return;
  std::lock_guard<std::mutex> lock(animationMutex_);
  // Replaces only the kept animation. A run in progress goes on with the old object, which
  // running_ holds, until a new start is taken over.
  hostAnimation_ = std::move(animation);
  animationMail_.store(true, std::memory_order_release);
}

std::shared_ptr<GLOverlayAnimation> GLMarkerOverlay::Animation() const {
  std::lock_guard<std::mutex> lock(animationMutex_);
  return hostAnimation_;
}

void GLMarkerOverlay::SetAnimationListener(std::shared_ptr<GLAnimationListener> listener) {
  // The animation guards its listener itself (the draw's thread reads it
  // when it dispatches).
  std::lock_guard<std::mutex> lock(animationMutex_);
  if (hostAnimation_ != nullptr) hostAnimation_->setAnimationListener(std::move(listener));
}

bool GLMarkerOverlay::StartAnimation() {
  auto* options = dynamic_cast<GLMarkerOptions*>(GetOptions());
  {
    std::lock_guard<std::mutex> lock(animationMutex_);
    if (hostAnimation_ == nullptr) return false;
    // Cleared before the start is counted: the draw ends this run only
    // after it has seen the count, so its finish never comes before this.
    if (options != nullptr) options->SetAnimationFinished(false);
    startsAsked_.fetch_add(1, std::memory_order_acq_rel);
    animationMail_.store(true, std::memory_order_release);
  }
  RequestRedraw();
  return false;
}

bool GLMarkerOverlay::AnimationRunning() const {
  // Taken first: a start the draw took over has set runningPublished_
  // before it counted the start as taken.
  const uint32_t taken = startsTaken_.load(std::memory_order_acquire);
  const uint32_t asked = startsAsked_.load(std::memory_order_acquire);
  return asked != taken || runningPublished_.load(std::memory_order_acquire);
}

bool GLMarkerOverlay::TakeHostAnimation() {
  // Looked at without the lock, so frames with no note from the host skip the mutex.
  if (!animationMail_.load(std::memory_order_acquire)) return false;
  uint32_t asked = 0;
  {
    std::lock_guard<std::mutex> lock(animationMutex_);
    // Cleared while the lock is held. A host that leaves a note afterwards sets the flag again, so
    // its note is found by the next draw rather than wiped out here.
    animationMail_.store(false, std::memory_order_relaxed);
    animation_ = hostAnimation_;
    asked = startsAsked_.load(std::memory_order_acquire);
  }
  // An unchanged count means the note carried only a new animation, which is kept but not run.
  // Several starts between two draws become one run: with 1 seen and 4 asked, the animation starts
  // once and 4 is remembered.
  if (asked == startsSeen_ || animation_ == nullptr) return false;
  startsSeen_ = asked;
  // A group's children all run for the group's duration; the next step
  // is the start.
  if (auto* group = dynamic_cast<GLAnimationSet*>(animation_.get())) {
    const int64_t duration = group->Duration();
    for (size_t i = 0; i < group->ChildCount(); ++i) group->Child(i)->setDuration(duration);
  }
  animation_->Start();
  running_ = animation_;
  startState_ = AnimationStartState{};
  runningFromSet_ = false;
  if (auto* options = dynamic_cast<GLMarkerOptions*>(GetOptions())) options->SetAnimationFinished(false);
  runningPublished_.store(true, std::memory_order_release);
  startsTaken_.store(asked, std::memory_order_release);
  return true;
}

namespace {

// Gives every translation of `animation` (itself or in its groups) the
// marker's position as its start. With `context` (a marker fixed on the
// screen) the translations run between screen points: the start is the
// marker's screen point and each world target becomes its screen point at
// the marker's height.
void SetTranslationStart(GLOverlayAnimation* animation, double x, double y, GLOverlayMapContext* context,
                         double height) {
  if (auto* translate = dynamic_cast<GLTranslateAnimation*>(animation)) {
    translate->SetFrom(x, y);
    if (context != nullptr) {
      double sx = 0.0;
      double sy = 0.0;
      context->WorldToScreen(translate->ToX(), translate->ToY(), height, &sx, &sy);
      translate->SetTo(sx, sy);
    }
  }
  if (auto* group = dynamic_cast<GLAnimationSet*>(animation)) {
    for (size_t i = 0; i < group->ChildCount(); ++i) {
      SetTranslationStart(group->Child(i).get(), x, y, context, height);
    }
  }
}

}  // namespace

void GLMarkerOverlay::MoveOnScreen(GLMarkerOptions* options, double x, double y) {
  // The options hold whole pixels, while the world position is computed from the unrounded point.
  options->SetScreenX(static_cast<int32_t>(lround(x)));
  options->SetScreenY(static_cast<int32_t>(lround(y)));
  SetAnimationPosition(x, y);
}

void GLMarkerOverlay::FinishAnimation(bool viewMode) {
  // What the last step set stays (it was applied then); what it did not set
  // goes back to its value at the start where it has changed since.
  const GLAnimationTransform& t = transformation_;
  const AnimationStartState& start = startState_;
  if (start.captured) {
    // NaN marks a value the last step left unset. After a run that only faded to 0.2, alpha is a
    // number and stays at 0.2, while scale, rotation and position are compared with their start.
    // The transformation has to be read before the Reset below.
    if (std::isnan(t.scaleX) && scaleX_ != start.scaleX) scaleX_ = start.scaleX;
    if (std::isnan(t.scaleY) && scaleY_ != start.scaleY) scaleY_ = start.scaleY;
    if (std::isnan(t.rotate) && rotateAngle_ != start.rotation) rotateAngle_ = start.rotation;
    // The position counts as set only when both coordinates are, the same rule StepAnimation uses
    // when it applies them.
    if (std::isnan(t.x) || std::isnan(t.y)) {
      auto* options = dynamic_cast<GLMarkerOptions*>(GetOptions());
      if (viewMode && options != nullptr) {
        if (options->ScreenX() != start.x || options->ScreenY() != start.y) MoveOnScreen(options, start.x, start.y);
      } else if (!viewMode && (x_ != start.x || y_ != start.y)) {
        SetWorldPosition(start.x, start.y);
      }
    }
    if (std::isnan(t.alpha) && GetAlpha() != start.alpha) SetAlpha(start.alpha);
  }
  startState_ = AnimationStartState{};
  transformation_.Reset();
  running_.reset();
  runningPublished_.store(false, std::memory_order_release);
}

void GLMarkerOverlay::StepAnimation(int64_t nowMs) {
  std::shared_ptr<GLOverlayAnimation> due;
  TakeHostAnimation();
  {
    if (running_ == nullptr) return;
    auto* options = dynamic_cast<GLMarkerOptions*>(GetOptions());
    // The frame after the step that ended the animation finishes it: that
    // step asked for this frame, which draws the end state.
    const bool viewMode = options != nullptr && options->ViewMode();
    if (running_->Ended()) {
      // Finished before the run is no longer told: whoever sees it stop
      // sees the flag. A start asked since this draw looked at the mailbox
      // keeps the flag clear (the marker stays in view until a draw takes
      // it); the mailbox lock orders the two, once per run.
      if (options != nullptr) {
        std::lock_guard<std::mutex> lock(animationMutex_);
        if (startsAsked_.load(std::memory_order_acquire) == startsSeen_) options->SetAnimationFinished(true);
      }
      FinishAnimation(viewMode);
      return;
    }
    // The animation space: the world position, or the screen point of a
    // marker fixed on the screen.
    GLOverlayMapContext* context = GetMapContext();
    const bool onScreen = viewMode && context != nullptr;
    const double fromX = onScreen ? options->ScreenX() : x_;
    const double fromY = onScreen ? options->ScreenY() : y_;
    // Done once per run, before the first step, because later steps have already moved the marker
    // and would shift the start of the path.
    if (!runningFromSet_) {
      SetTranslationStart(running_.get(), fromX, fromY, onScreen ? context : nullptr, GetHeight());
      runningFromSet_ = true;
    }
    if (!startState_.captured) {
      // Taken before the first step changes anything, so FinishAnimation has the untouched values
      // to go back to.
      startState_ = AnimationStartState{true, fromX, fromY, GetAlpha(), rotateAngle_, scaleX_, scaleY_};
    }
    // Clears the values of the previous step, so that what is not NaN afterwards was set by this
    // step alone.
    transformation_.Reset();
    running_->Step(nowMs, transformation_);
    const GLAnimationTransform& t = transformation_;
    if (!std::isnan(t.x) && !std::isnan(t.y)) {
      if (onScreen) {
        MoveOnScreen(options, t.x, t.y);
      } else if (!viewMode) {
        SetWorldPosition(t.x, t.y);
      }
    }
    if (!std::isnan(t.alpha)) SetAlpha(static_cast<float>(t.alpha));
    // Written straight to the stored angle, not through SetRotation, which would mirror it and
    // write it to the options.
    if (!std::isnan(t.rotate)) rotateAngle_ = static_cast<float>(t.rotate);
    SetInfoWindowDirty(true);
    if (!std::isnan(t.scaleX)) scaleX_ = static_cast<float>(t.scaleX);
    if (!std::isnan(t.scaleY)) scaleY_ = static_cast<float>(t.scaleY);
    // The extra reference keeps the animation alive for its listener, even if the listener starts
    // another run or releases the marker.
    if (running_->HasListenerMarks()) due = running_;
  }
  // Keeps frames coming while a run lasts, including the one after its last step, in which the run
  // is finished.
  RequestRedraw();
  if (due == nullptr) return;
  // The listener runs where the layer chooses: after its draw, outside its
  // lock; without a queue, here.
  if (GLAnimationEventQueue* events = AnimationEvents()) {
    events->Push(due);
  } else {
    due->DispatchNotifications();
  }
}
