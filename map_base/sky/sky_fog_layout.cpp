/*
 * Turns the fog inputs of one frame into fog values and, in plane mode, a textured quad. A layout
 * first clears what an earlier one applied, then takes one of four paths: the configuration's fog,
 * the default fog, the plane fog or the full fog. The last two look up the records of the current
 * and the previous sky at the frame's zoom and blend them by the mix progress. The flag applied_
 * links frames: a path that writes into the shared SkyFogOutput sets it, and a path that finds no
 * record writes nothing, so the cleared state stands.
 */
#include "map_base/sky/sky_fog_layout.h"

#include <math.h>

#include "map_base/sky/sky_renderers.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/system/texture.h"

namespace maco {

namespace {

// A fade counts as finished above this progress.
constexpr float kFadeDone = 0.9999f;
// Vectors shorter than this count as having no direction; dividing by their length would blow
// rounding errors up into a meaningless result.
constexpr double kShortestVector = 1e-7;
constexpr double kParallel = 1e-8;

// Double precision keeps the cross products and the division in MeetPlane accurate; PutVertex
// narrows to float only at the end.
struct V3 {
  double x, y, z;
};

V3 Of(const float v[3]) { return V3{v[0], v[1], v[2]}; }
V3 Sub(V3 a, V3 b) { return V3{a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Add(V3 a, V3 b) { return V3{a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 Scale(V3 a, double s) { return V3{a.x * s, a.y * s, a.z * s}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(V3 a) { return sqrt(Dot(a, a)); }
V3 Cross(V3 a, V3 b) { return V3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Where the line `point` + t `direction` meets the plane through a, b and
// c; false for a degenerate plane or a line parallel to it.
bool MeetPlane(V3 point, V3 direction, V3 a, V3 b, V3 c, V3* out) {
  // The cross product of two edges is perpendicular to the plane. It comes out near zero when the
  // three points coincide or lie on one line, which the length test catches before the division.
  V3 normal = Cross(Sub(b, a), Sub(c, a));
  const double length = Length(normal);
  if (length < kShortestVector) return false;
  // With a unit normal, the parallel test below depends on the angle and the length of the
  // direction, not on how large the triangle a, b, c is.
  normal = Scale(normal, 1.0 / length);
  const double across = Dot(normal, direction);
  if (fabs(across) <= kParallel) return false;
  // Solves normal · (point + t * direction - a) = 0 for t. A negative t is fine, since the line
  // runs both ways from the point.
  const double t = Dot(normal, Sub(a, point)) / across;
  *out = Add(point, Scale(direction, t));
  return true;
}

void PutVertex(V3 p, float u, float v, float* out) {
  out[0] = static_cast<float>(p.x);
  out[1] = static_cast<float>(p.y);
  out[2] = static_cast<float>(p.z);
  out[3] = u;
  out[4] = v;
}

float FadeBetween(float a, float b, float x) { return a + (b - a) * x; }

}  // namespace

// Places the quad by stepping from the far point towards the eye, then cutting the line along the
// camera's right direction with the two side planes, so the lower edge spans the view exactly. The
// array is written only after every check has passed, so a false result leaves it untouched.
bool ComputeFogPlane(const SkyCameraFrame& camera, float distanceFactor, float out[20]) {
  if (Length(Of(camera.forward)) < kShortestVector) return false;
  const V3 far = Of(camera.farPoint);
  const V3 toEye = Sub(Of(camera.eye), far);
  const double eyeDistance = Length(toEye);
  if (eyeDistance < kShortestVector) return false;
  // The map centre is the origin of the camera frame.
  const double centreDistance = Length(far);
  // Dividing by eyeDistance makes the step's length depend on the centre distance alone. With the
  // far point 1000 from the centre, the eye 2000 from the far point and a factor of 0.3, toEye is
  // scaled by 0.15, which gives a step of 300.
  const V3 placement = Add(far, Scale(toEye, distanceFactor * centreDistance / eyeDistance));
  const V3 direction = Of(camera.right);
  if (Length(direction) < kShortestVector) return false;
  const float(*f)[3] = camera.frustum;
  V3 left;
  V3 right;
  // The left plane through the near left corners and the far left top one,
  // the right plane likewise.
  if (!MeetPlane(placement, direction, Of(f[1]), Of(f[2]), Of(f[5]), &left)) return false;
  if (!MeetPlane(placement, direction, Of(f[0]), Of(f[3]), Of(f[4]), &right)) return false;
  // The height equals the length of the lower edge, which makes the quad a square, and it is
  // measured along z rather than the camera's up direction, so the plane stands upright at any
  // pitch.
  const V3 up{0.0, 0.0, Length(Sub(right, left))};
  // Five floats per vertex, hence the offsets 5, 10 and 15. The order right, left, right, left is
  // what lets a strip cover the square with two triangles.
  PutVertex(right, 1.0f, 1.0f, out);
  PutVertex(left, 0.0f, 1.0f, out + 5);
  PutVertex(Add(right, up), 1.0f, 0.0f, out + 10);
  PutVertex(Add(left, up), 0.0f, 0.0f, out + 15);
  return true;
}

void ApplyFullFogRecord(const FullFogRecord& record, float distanceScale, vitrel::FogBlockData* fog) {
  for (int n = 0; n < 3; ++n) fog->fog_color_enabled[n] = record.fogColor[n];
  // The fourth component is a switch, not the record's alpha: it is on when depth or height fog is
  // on. Transmit fog alone does not turn it on.
  fog->fog_color_enabled[3] = record.depthEnable != 0 || record.heightEnable != 0 ? 1.0f : 0.0f;
  for (int n = 0; n < 4; ++n) fog->fog_sun_color_amount[n] = record.sunColor[n];
  fog->fog_depth_enabled = record.depthEnable != 0 ? 1.0f : 0.0f;
  // Only the two depth distances take the scale; the height range is passed on as given. At a
  // scale of 2, a depth range of 100 to 1000 becomes 200 to 2000.
  fog->fog_depth_begin = record.depthBegin * distanceScale;
  fog->fog_depth_end = record.depthEnd * distanceScale;
  fog->fog_density = record.depthDensity;
  fog->fog_depth_curve = record.depthCurve;
  fog->fog_transmit_enabled = record.transmitEnable != 0 ? 1.0f : 0.0f;
  fog->fog_transmit_curve = record.transmitCurve;
  fog->fog_height_enabled = record.heightEnable != 0 ? 1.0f : 0.0f;
  fog->fog_height_min = record.heightMin;
  fog->fog_height_max = record.heightMax;
  fog->fog_height_curve = record.heightCurve;
}

MapSkyFogLayout::MapSkyFogLayout(SkyLayoutSource* source) : source_(source) {}

MapSkyFogLayout::~MapSkyFogLayout() = default;

void MapSkyFogLayout::DoLayout(vitrel::LayoutParameter* lp) {
  LayoutFog(lp);
  vitrel::LayoutNode::DoLayout(lp);
}

// Switches the fog off without resetting the other numbers, which keep their last values until a
// later frame overwrites them.
void MapSkyFogLayout::ClearFog(SkyFogOutput* out) {
  out->fogPlane = false;
  out->fog.fog_color_enabled[3] = 0.0f;
  out->fog.fog_depth_enabled = 0.0f;
  out->fog.fog_height_enabled = 0.0f;
}

void MapSkyFogLayout::LayoutFog(vitrel::LayoutParameter* lp) {
  if (source_ == nullptr || lp == nullptr) return;
  SkyFogOutput* out = source_->GetSkyFogOutput();
  if (out == nullptr) return;
  SkyFogFrame fog;
  // A view without fog inputs has the fog bit off.
  if (!source_->GetSkyFogFrame(&fog) || !fog.fogOn) {
    // applied_ stays as it is here, so the next frame with fog on may clear once more, which only
    // writes the same off values again.
    ClearFog(out);
    return;
  }
  // Clearing comes before the mode is chosen, so that each early return below leaves the view
  // without fog instead of with the fog of an earlier frame.
  if (applied_) {
    ClearFog(out);
    applied_ = false;
  }
  // -1 stands for "not set" and takes the configured default; other values are used as they are,
  // and those that are neither 1 nor 2 lead to the configuration's fog.
  const int32_t mode = fog.fogMode == -1 ? fog.defaultFogMode : fog.fogMode;
  SkyCameraFrame camera;
  const float distanceScale = source_->GetSkyCameraFrame(&camera) ? camera.fogDistanceScale : 1.0f;
  if (mode != kFogModeFull && mode != kFogModePlane) {
    // No sky fog: the configuration's fog stands (cleared like any applied
    // fog once the fog bit goes off or a sky fog mode takes over). Its depth
    // range follows the camera as the sky fog's does: unscaled, a tall view
    // (whose camera stands farther off) or a low zoom would put the whole
    // ground beyond its end, one veil over the frame.
    if (fog.configuredFog != nullptr) {
      // The values are copied first and the copy is scaled. Scaling the configuration's own values
      // would multiply them again on each frame.
      out->fog = *fog.configuredFog;
      out->fog.fog_depth_begin *= distanceScale;
      out->fog.fog_depth_end *= distanceScale;
      applied_ = true;
    }
    return;
  }
  SkyLayoutFrame frame;
  if (!source_->GetSkyLayoutFrame(&frame)) return;

  // The default fog applies in full mode only, and it depends on neither the sky type nor the
  // fade. In plane mode the flag has no effect.
  if (fog.useDefaultFog && mode == kFogModeFull) {
    FullFogRecord record;
    // The record starts with its default pitch range of 0 to 90, and a look-up that falls into a
    // gap between records keeps that range for the pitch test below.
    if (fog.records == nullptr || !LookupFogRecord(fog.records->defaults, frame.zoom, &record)) return;
    if (frame.pitchDegrees < record.minPitch || frame.pitchDegrees > record.maxPitch) return;
    // Must follow the look-up, which overwrites the whole record, colour included.
    for (int n = 0; n < 3; ++n) record.fogColor[n] = fog.defaultFogColor[n];
    ApplyFullFogRecord(record, distanceScale, &out->fog);
    applied_ = true;
    return;
  }

  // The override shows its own sky without a fade.
  const bool overridden = frame.skyOverride != 0;
  const int32_t current = frame.skyType;
  // Making both types equal and the progress 1 turns the fade off in either path without a
  // separate branch.
  const int32_t previous = overridden ? current : frame.previousSkyType;
  const float progress = overridden ? 1.0f : frame.mixProgress;
  const bool laid = mode == kFogModePlane ? LayoutPlaneFog(lp, fog, frame, previous, current, progress, out)
                                          : LayoutFullFog(fog, frame, distanceScale, previous, current, progress, out);
  if (laid) applied_ = true;
}

bool MapSkyFogLayout::LayoutPlaneFog(vitrel::LayoutParameter* lp, const SkyFogFrame& fog, const SkyLayoutFrame& frame,
                                     int32_t previous, int32_t current, float progress, SkyFogOutput* out) {
  const std::vector<SimpleFogRecord>* currentRecords = SimpleFogRecordsOf(fog.records, current);
  SimpleFogRecord to;
  // The look-up comes before any write to the output, so a sky without a record at this zoom
  // leaves the plane off.
  if (currentRecords == nullptr || !LookupFogRecord(*currentRecords, frame.zoom, &to)) return false;
  out->fogPlane = true;
  const std::vector<SimpleFogRecord>* previousRecords = SimpleFogRecordsOf(fog.records, previous);
  SimpleFogRecord from;
  // Blends only when the sky really changed, the fade still runs and the previous sky has a record
  // at this zoom; otherwise the new values apply at once. From opacity 0.5 to 0.8, a progress of
  // 0.25 gives 0.575.
  if (previous != current && progress < kFadeDone && previousRecords != nullptr &&
      LookupFogRecord(*previousRecords, frame.zoom, &from)) {
    out->distanceFactor = FadeBetween(from.distanceFactor, to.distanceFactor, progress);
    out->opacity = FadeBetween(from.opacity, to.opacity, progress);
    // A texture id cannot be blended, so the new sky's texture shows from the first frame of the
    // fade.
    out->textureId = to.textureId;
    // Asks for a further frame so that the fade moves on even when nothing else on the map
    // changes.
    source_->RequestSkyFrame(kFogFadeRenderReason);
  } else {
    out->distanceFactor = to.distanceFactor;
    out->opacity = to.opacity;
    out->textureId = to.textureId;
  }
  // The result is ignored on purpose of the flow: the parameters are already in the output and
  // have to be cleared next frame, whether or not a quad was queued.
  LayoutFogPlane(lp, frame, *out);
  return true;
}

bool MapSkyFogLayout::LayoutFullFog(const SkyFogFrame& fog, const SkyLayoutFrame& frame, float distanceScale,
                                    int32_t previous, int32_t current, float progress, SkyFogOutput* out) {
  const std::vector<FullFogRecord>* currentRecords = FullFogRecordsOf(fog.records, current);
  FullFogRecord to;
  if (currentRecords == nullptr || !LookupFogRecord(*currentRecords, frame.zoom, &to)) return false;
  // Only the new sky's pitch range decides; the previous record's range plays no part, even during
  // a fade.
  if (frame.pitchDegrees < to.minPitch || frame.pitchDegrees > to.maxPitch) return false;
  if (previous == current) {
    ApplyFullFogRecord(to, distanceScale, &out->fog);
    return true;
  }
  const std::vector<FullFogRecord>* previousRecords = FullFogRecordsOf(fog.records, previous);
  FullFogRecord from;
  const bool found = previousRecords != nullptr && LookupFogRecord(*previousRecords, frame.zoom, &from);
  const bool mixed = found && progress <= kFadeDone;
  ApplyFullFogRecord(mixed ? MixFogRecords(from, to, progress) : to, distanceScale, &out->fog);
  // Frames are requested until the progress reaches 1, slightly beyond the point where mixing
  // stops, so the last frames already show the new record unmixed.
  if (found && progress < 1.0f) source_->RequestSkyFrame(kFogFadeRenderReason);
  return true;
}

bool MapSkyFogLayout::LayoutFogPlane(vitrel::LayoutParameter* lp, const SkyLayoutFrame& frame,
                                     const SkyFogOutput& out) {
  if (!out.fogPlane || !frame.highPitch) return false;
  // The null test retries each frame while a texture is still loading, and it also covers the
  // first fetch, where an id of 0 would match the initial texture_id_.
  if (texture_ == nullptr || out.textureId != texture_id_) {
    texture_id_ = out.textureId;
    texture_ = source_->GetSkyTexture(out.textureId);
  }
  if (texture_ == nullptr) return false;
  SkyCameraFrame camera;
  if (!source_->GetSkyCameraFrame(&camera)) return false;
  float vertices[20];
  if (!ComputeFogPlane(camera, out.distanceFactor, vertices)) return false;
  SkyQuadDraw draw;
  // The draw only points at the local array, which lives until this method returns.
  draw.vertices = vertices;
  draw.vertexCount = 4;
  draw.matrix = camera.viewProjection;
  // The opacity goes into alpha; the other colour components keep the defaults of SkyQuadDraw.
  draw.color[3] = out.opacity;
  draw.drawKey = kFogPlaneDrawKey;
  vitrel::SmartPtr<SkyTextureMaterialRenderer> plane =
      MakeSkyTextureQuad(source_->GetRenderSystem(), texture_.Get(), draw);
  if (plane == nullptr) return false;
  lp->AddRenderer(plane.Get());
  return true;
}

}  // namespace maco
