/*
 * Builds the matrices, the sun and the renderer of a sky dome drawn into a screen band.
 * ComputeProjectedSkyMatrices and AnimatedSkySun keep no state and only fill the caller's arrays.
 * Their results reach MakeProjectedSkyRenderer in a ProjectedSkyDraw, which copies them into the
 * material's parameters once the geometry has been made.
 */
#include "map_base/sky/sky_projected.h"

#include <math.h>
#include <string.h>

#include "render/handoff/command_system.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/texture.h"
#include "techniques/materials/sky_heatmap_navi_renderers.h"

namespace maco {

namespace {

constexpr uint32_t kDomeBufferUsage = 0x800000;
constexpr int32_t kDomeBufferTraceId = 10;
constexpr float kDomeHalfPi = 1.57079632679f;
constexpr float kDomeDegreesToRadians = 3.14159265358979f / 180.0f;

}  // namespace

bool ComputeProjectedSkyMatrices(float pitchDegrees, float aspect, float view[16], float projection[16]) {
  // Written as a negation so that a NaN aspect is refused too. On false neither output array has
  // been touched.
  if (!(aspect > 0.0f)) return false;
  // The rotation: the tilt about x after the turn about y.
  const float tilt = kDomeHalfPi - pitchDegrees * kDomeDegreesToRadians;
  // At pitch 0 the tilt is pi/2, so ct is about 0 and st is 1. At pitch 90 the tilt is 0 and only
  // the turn about y remains.
  const float ct = cosf(tilt);
  const float st = sinf(tilt);
  const float cy = cosf(kProjectedSkyTurn);
  const float sy = sinf(kProjectedSkyTurn);
  // Rows of Rx(tilt) x Ry(turn).
  const float r[3][3] = {
      {cy, 0.0f, sy},
      {st * sy, ct, -st * cy},
      {-ct * sy, st, ct * cy},
  };
  memset(view, 0, 16 * sizeof(float));
  for (int row = 0; row < 3; ++row) {
    // r is indexed row first but view is column-major, so r[1][2] lands in view[9].
    for (int col = 0; col < 3; ++col) view[col * 4 + row] = r[row][col];
    // The offset goes into the translation column unrotated, so it acts after the rotation: the
    // dome's origin sits at (0, 2, -3) in the camera's space.
    view[12 + row] = kProjectedSkyOffset[row];
  }
  view[15] = 1.0f;

  const float depth = kProjectedSkyFar - kProjectedSkyNear;
  memset(projection, 0, 16 * sizeof(float));
  projection[0] = 1.0f / (aspect * kProjectedSkyTanHalfFov);
  projection[5] = 1.0f / kProjectedSkyTanHalfFov;
  // With near 1 and far 1001 this is -1.002, and the translation term below is -2.002. A point at
  // z = -1 then gets depth -1 after the division by w, and one at z = -1001 gets +1.
  projection[10] = -(kProjectedSkyFar + kProjectedSkyNear) / depth;
  projection[11] = -1.0f;
  projection[14] = -2.0f * kProjectedSkyFar * kProjectedSkyNear / depth;
  return true;
}

void AnimatedSkySun(float time, float out[4]) {
  out[0] = 0.0f;
  out[1] = sinf(kAnimatedSkySunSpeed * time);
  out[2] = cosf(kAnimatedSkySunSpeed * time);
  out[3] = 1.0f;
}

vitrel::SmartPtr<vitrel::SkyMaterialRenderer> MakeProjectedSkyRenderer(vitrel::RenderSystem* rs,
                                                                       const ProjectedSkyDraw& draw) {
  if (rs == nullptr || draw.corners == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::SkyMaterialRenderer> sky = vitrel::MakeSmart<vitrel::SkyMaterialRenderer>();
  sky->SetStaticSky(draw.texture != nullptr ? 1 : 0);
  if (!sky->Initialize(rs)) return nullptr;
  vitrel::RenderCommand* command = sky->GetRenderCommand();
  if (command == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::VertexBuffer> vertices = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(
      vitrel::CreateVertexBufferResource(rs, draw.corners, 12 * sizeof(float), kDomeBufferUsage, kDomeBufferTraceId));
  if (!vertices) return nullptr;
  vitrel::RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
  vitrel::VertexBuffer* streams[1] = {vertices.Get()};
  const uint32_t strides[1] = {3 * sizeof(float)};
  geometry->SetVertexStreamsSimple(streams, strides, nullptr, 1);
  // Top-left, top-right, bottom-left, bottom-right: a strip of two
  // triangles.
  geometry->SetArrayRange(vitrel::kPrimitiveTriangleStrip, 0, 2, 0);
  if (draw.texture != nullptr) {
    vitrel::Texture* textures[1] = {draw.texture};
    geometry->SetPartTextures(textures, 1, 0);
  }
  vitrel::SkyMaterialParam* param = sky->GetSkyParam();
  // The copy sizes are those of the parameter's arrays, so these must not grow past the 16 and 4
  // floats that the draw holds.
  memcpy(param->view_matrix, draw.view, sizeof param->view_matrix);
  memcpy(param->projection_matrix, draw.projection, sizeof param->projection_matrix);
  memcpy(param->sun, draw.sun, sizeof param->sun);
  sky->SetCommandToken(vitrel::CommandToken(draw.drawKey));
  return sky;
}

}  // namespace maco
