// The route line material renderers of the distance-driven broad-line
// techniques (techniques/lines/tech_broad_line_distance.h): lines whose vertices
// carry their distance along the route, coloured in the passed colour on
// one side of a distance and in the route colour (white, the vertex colour
// or a status colour from a table) on the other. Bindings are (block,
// member index), V.n the vertex stage's block, P.n the pixel stage's.
//
// The records are written on the logic thread while the renderer is laid
// out and read by BindMaterial on the render thread after the frame
// hand-off; nothing here locks.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/scene/material_param.h"
#include "techniques/materials/material_renderer.h"

namespace vitrel {

// Most entries the status technique's colour table holds.
inline constexpr int32_t kRouteStatusColorCapacity = 42;
// Floats of one status colour (RGBA).
inline constexpr int32_t kRouteStatusColorFloats = 4;

// TECH_BROADLINE_3D_DISTANCE over 4 streams (position, normal, texture
// coordinate, distance). Record maco::DistanceLineMaterialParam. V.0
// g_mvpMatrix; V.1 g_widthParam <- (width x factor, width y, width z, width
// w); V.2 g_textureParam <- texture parameters; P.0 g_color; P.1
// g_passedcolor; P.2 g_hdrExponent.
class BroadLine3DDistanceMaterialRenderer : public ParamMaterialRenderer<maco::DistanceLineMaterialParam> {
 public:
  BroadLine3DDistanceMaterialRenderer();
  ~BroadLine3DDistanceMaterialRenderer() override;

  maco::DistanceLineMaterialParam* GetDistanceParam() { return TypedParam(); }

 protected:
  BroadLine3DDistanceMaterialRenderer(uint8_t stream_count, const uint64_t* technique_id);
  void BindMaterial(TechniquePass* pass, maco::MaterialParam* param) override;
};

// TECH_BROADLINE_3D_DISTANCE_ARRAY_COLOR over 5 streams (position, normal,
// texture coordinate, vertex colour, distance); the same record. V.0
// g_mvpMatrix; V.1 g_widthParam <- (width x factor, width z, width w, second
// texture parameter); V.2 g_moveSpeedV; V.3 g_isBorder <- 1 with the border
// flag, else 0; P.0 g_color, P.1 g_passedcolor, P.2 g_hdrExponent.
class BroadLine3DDistanceArrayColorMaterialRenderer : public BroadLine3DDistanceMaterialRenderer {
 public:
  BroadLine3DDistanceArrayColorMaterialRenderer();
  ~BroadLine3DDistanceArrayColorMaterialRenderer() override;

 protected:
  void BindMaterial(TechniquePass* pass, maco::MaterialParam* param) override;
};

// The status record: width parameters (1, 1, 0, 0), a further float (0),
// the status colour table (owned), colour, passed colour and hdr exponent.
class DistanceStatusLineMaterialParam : public maco::MaterialParam {
 public:
  DistanceStatusLineMaterialParam();
  ~DistanceStatusLineMaterialParam() override;

  // Copies `count` RGBA entries (at most kRouteStatusColorCapacity are
  // kept); a null table or a count below 1 empties it.
  void SetStatusColors(const float* rgba, int32_t count);
  const std::vector<float>& StatusColors() const { return status_colors_; }
  // The table's byte count as bound (16 bits).
  uint16_t StatusColorBytes() const;

  float width_param[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  float value = 0.0f;
  float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float passed_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float hdr_exponent = 1.0f;

 private:
  std::vector<float> status_colors_;
};

// TECH_BROADLINE_3D_DISTANCE_ARRAY_STATUS over 5 streams (position, normal,
// texture coordinate, status, distance). V.0 g_mvpMatrix; V.1
// g_widthParam <- (width x width scale, width z, width w, the further
// float); V.2 g_Statuscolor <- the table with its byte count; P.0 g_color,
// P.1 g_passedcolor, P.2 g_hdrExponent.
class BroadLine3DDistanceArrayStatusMaterialRenderer : public ParamMaterialRenderer<DistanceStatusLineMaterialParam> {
 public:
  BroadLine3DDistanceArrayStatusMaterialRenderer();
  ~BroadLine3DDistanceArrayStatusMaterialRenderer() override;

  DistanceStatusLineMaterialParam* GetStatusParam() { return TypedParam(); }

 protected:
  void BindMaterial(TechniquePass* pass, maco::MaterialParam* param) override;
};

// Status colours of the grow-line record.
inline constexpr int32_t kGrowLineStatusColors = 6;

// The grow-line record of the line scene component's distance kinds: the
// line record (matrix, width, width scale, colour), then the grow
// parameters g0..g3 (1), four further floats e0..e3 (0), two gradient
// colours (white) and six status colours (zero).
class GrowLineMaterialParam : public LineMaterialParam {
 public:
  GrowLineMaterialParam();
  ~GrowLineMaterialParam() override;

  float grow[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float extra[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float grad_color_1[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float grad_color_2[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float status_colors[kGrowLineStatusColors][kRouteStatusColorFloats] = {};
};

// TECH_BROADLINE_3D_DISTANCE_GROW_ADD_TEX over 5 streams (position, normal,
// texture coordinate, distance, status). Record GrowLineMaterialParam. V.0
// g_mvpMatrix; V.1 g_widthParam <- (width x width scale, g3, e0, e1); V.2
// g_statuscolor <- the six status colours (96 bytes); P.0 g_color; P.1
// g_grad_color_1; P.2 g_grad_color_2; P.3 g_dist_param <- (g0, g2, g1, e2);
// P.4 g_enableStatus <- e3.
class BroadLine3DDistanceGrowAddTexMaterialRenderer : public ParamMaterialRenderer<GrowLineMaterialParam> {
 public:
  BroadLine3DDistanceGrowAddTexMaterialRenderer();
  ~BroadLine3DDistanceGrowAddTexMaterialRenderer() override;

  GrowLineMaterialParam* GetGrowParam() { return TypedParam(); }

 protected:
  void BindMaterial(TechniquePass* pass, maco::MaterialParam* param) override;
};

}  // namespace vitrel
