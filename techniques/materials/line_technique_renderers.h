// The line material renderers of the broad-line and arrow-band techniques
// (techniques/lines/tech_broad_line.h, tech_broad_line_flat.h, tech_arc_arrow_blur.h):
// the renderers the turn arrows queue for their parts, one kind per
// technique, each on the material protocol (material_renderer.h). Every
// kind keeps the matrix, the width and width scale and its further values
// in its parameter record and copies them into the technique's uniforms at
// draw time; the bindings below are (block, member index), V.n the vertex
// stage's block, P.n the pixel stage's.
//
// The records are written on the logic thread while the renderer is laid
// out and read by BindMaterial on the render thread after the frame
// hand-off; nothing here locks.
#pragma once

#include <stdint.h>

#include "techniques/materials/material_renderer.h"

namespace vitrel {

// The gradient record: the line record (matrix, width, width scale 1, v
// scale 1, v offset 0, hdr exponent 1) with the colour (1, 1, 1, 1) and the
// gradient (start 0, end 1, strength 0, fourth component 0).
class GradientLineMaterialParam : public LineMaterialParam {
 public:
  GradientLineMaterialParam();
  ~GradientLineMaterialParam() override;

  float gradient[4] = {0.0f, 1.0f, 0.0f, 0.0f};
};

// The arrow-band record: the line record's matrix, width, width scale and
// hdr exponent, with the texture step (1), the gradient start, end and
// strength (0, 1, 0) and the bright switch (on).
class ArrowBordLineMaterialParam : public LineMaterialParam {
 public:
  ArrowBordLineMaterialParam();
  ~ArrowBordLineMaterialParam() override;

  float texture_step = 1.0f;
  float gradient_start = 0.0f;
  float gradient_end = 1.0f;
  float gradient_strength = 0.0f;
  bool bright = true;

  // The bound g_gradient: (start, end, strength, 0.5 with the bright
  // switch on, -0.5 with it off).
  void GradientUniform(float out[4]) const;
};

// The base of the kinds: the kind's streams and technique, no held object.
// Its record is a LineMaterialParam (or a subclass, per kind).
class LineTechniqueRenderer : public ParamMaterialRenderer<LineMaterialParam> {
 public:
  ~LineTechniqueRenderer() override;

  LineMaterialParam* GetLineParam() { return TypedParam(); }

 protected:
  LineTechniqueRenderer(uint8_t stream_count, const uint64_t* technique_id);
};

// TECH_BROADLINE over 2 streams (position with extrusion, texture
// coordinate). V.0 g_mvpMatrix <- matrix; V.1 g_widthParam <- (width x
// width scale, v scale, v offset, 0); P.0 g_orvo_common_color <- colour;
// P.1 g_hdrExponent.
class BroadLineMaterialRenderer : public LineTechniqueRenderer {
 public:
  BroadLineMaterialRenderer();
  ~BroadLineMaterialRenderer() override;

 protected:
  BroadLineMaterialRenderer(uint8_t stream_count, const uint64_t* technique_id);
  void BindMaterial(TechniquePass* pass, maco::MaterialParam* param) override;
};

// TECH_BROADLINE_3D over 3 streams (position, normal, texture coordinate);
// record and bindings as TECH_BROADLINE's.
class BroadLine3DMaterialRenderer : public BroadLineMaterialRenderer {
 public:
  BroadLine3DMaterialRenderer();
  ~BroadLine3DMaterialRenderer() override;
};

// TECH_BROADLINE_3D_COLOR over 2 streams (position, normal). V.0
// g_mvpMatrix; V.1 g_widthParam; P.0 g_color <- colour.
class BroadLine3DColorMaterialRenderer : public LineTechniqueRenderer {
 public:
  BroadLine3DColorMaterialRenderer();
  ~BroadLine3DColorMaterialRenderer() override;

 protected:
  void BindMaterial(TechniquePass* pass, maco::MaterialParam* param) override;
};

// TECH_BROADLINE_3D_ARRAY_COLOR over 3 streams (position, normal, vertex
// colour). V.0 g_mvpMatrix; V.1 g_widthParam; P.0 g_color <- colour; P.1
// g_hdrExponent <- hdr exponent. The technique multiplies every pixel by
// g_hdrExponent, so it is bound (1 unless the creator sets another):
// left unbound it would stay 0 and the part would draw nothing.
class BroadLine3DArrayColorMaterialRenderer : public LineTechniqueRenderer {
 public:
  BroadLine3DArrayColorMaterialRenderer();
  ~BroadLine3DArrayColorMaterialRenderer() override;

 protected:
  void BindMaterial(TechniquePass* pass, maco::MaterialParam* param) override;
};

// TECH_BROADLINE_3D_COLOR_GRADIENT over 4 streams (position, normal, vertex
// colour, gradient distance); the gradient record. V.0 g_mvpMatrix; V.1
// g_widthParam; P.0 g_color <- colour; P.1 g_gradient <- gradient; P.2
// g_hdrExponent.
class BroadLine3DColorGradientMaterialRenderer
    : public ParamMaterialRenderer<GradientLineMaterialParam, LineTechniqueRenderer> {
 public:
  BroadLine3DColorGradientMaterialRenderer();
  ~BroadLine3DColorGradientMaterialRenderer() override;

  GradientLineMaterialParam* GetGradientParam() { return TypedParam(); }

 protected:
  BroadLine3DColorGradientMaterialRenderer(uint8_t stream_count, const uint64_t* technique_id);
  void BindMaterial(TechniquePass* pass, maco::MaterialParam* param) override;
};

// TECH_BROADLINE_3D_TEXTURE_GRADIENT over 4 streams (position, normal,
// texture coordinate, gradient distance); record and bindings as the
// colour-gradient kind's.
class BroadLine3DTextureGradientMaterialRenderer : public BroadLine3DColorGradientMaterialRenderer {
 public:
  BroadLine3DTextureGradientMaterialRenderer();
  ~BroadLine3DTextureGradientMaterialRenderer() override;
};

// TECH_DOUBLE_OFFSET_BROADLINE over 5 streams (position, two offsets,
// vertex colour, texture coordinate). V.0 g_mvpMatrix; V.1 g_widthParam <-
// (width x width scale, 0, 0, 0); P.0 g_hdrExponent.
class DoubleOffsetBroadLineMaterialRenderer : public LineTechniqueRenderer {
 public:
  DoubleOffsetBroadLineMaterialRenderer();
  ~DoubleOffsetBroadLineMaterialRenderer() override;

 protected:
  void BindMaterial(TechniquePass* pass, maco::MaterialParam* param) override;
};

// TECH_ARROW_BORD_LINE, or TECH_ARROW_BORD_LINE_BLOOM for the bloom kind,
// over 5 stream slots (position, offset, texture coordinate, gradient
// distance use the first four); the arrow-band record. V.0 g_mvpMatrix; V.1
// g_widthParam <- (width x width scale, 0, 0, 0); V.2 g_vStep <- texture
// step; P.0 g_gradient <- GradientUniform; P.1 g_hdrExponent. The bloom
// kind's technique also writes the brightness output; whether the pipeline
// blurs it is the renderer's bloom-source flag (Renderer::SetBloomSource),
// which the creator sets.
class ArrowBordLineMaterialRenderer : public ParamMaterialRenderer<ArrowBordLineMaterialParam, LineTechniqueRenderer> {
 public:
  explicit ArrowBordLineMaterialRenderer(bool bloom = false);
  ~ArrowBordLineMaterialRenderer() override;

  ArrowBordLineMaterialParam* GetArrowParam() { return TypedParam(); }
  bool IsBloomTechnique() const { return bloom_; }

 protected:
  void BindMaterial(TechniquePass* pass, maco::MaterialParam* param) override;

 private:
  bool bloom_;
};

}  // namespace vitrel
