// The three renderers of card content: filled card shapes with a colour
// gradient and anti-aliased strokes (TECH_CARD_SHAPE, two streams:
// position, edge attributes), single card images tinted or modulated by a
// colour (TECH_CARD_IMAGE, two streams: position, texture coordinate), and
// batches of card images whose colour and blending come with each vertex
// (TECH_CARD_IMAGE_BATCH, five streams, nothing to bind).
//
// Initialisation, binding and render states follow the material renderer
// protocol (techniques/materials/material_renderer.h): a second Initialize
// takes no new command and marks nothing.
#pragma once

#include <stdint.h>

#include "render/scene/material_param.h"
#include "techniques/materials/material_renderer.h"

namespace canvas_2d {

inline constexpr uint8_t kCardShapeStreams = 2;
inline constexpr uint8_t kCardImageStreams = 2;
inline constexpr uint8_t kCardImageBatchStreams = 5;

class CardImageRenderState : public maco::MaterialParam {
 public:
  CardImageRenderState();
  ~CardImageRenderState() override;

  float blend_mode = 0.0f;
  float blend_alpha = 0.0f;
  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  uint8_t discard_enabled = 0;
  float discard_alpha = 0.0f;
};

class CardShapeRenderState : public maco::MaterialParam {
 public:
  CardShapeRenderState();
  ~CardShapeRenderState() override;

  float param[2] = {1.0f, 0.0f};
  float aa[2] = {0.5f, 0.5f};
  float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float color_from[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float color_to[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t color_mode = 0;
};

// Bindings: V.0 g_mvpMatrix, V.1 u_rect, V.2 u_colorFrom, V.3 u_colorTo,
// V.4 u_colorMode (as a float); P.0 param, P.1 aa.
class CardShapeRenderer : public vitrel::MaterialRendererBase {
 public:
  CardShapeRenderer();
  ~CardShapeRenderer() override;

  maco::MaterialParam* CreateRenderState() override;
  CardShapeRenderState* GetShapeState();

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) override;
};

// Bindings: V.0 g_mvpMatrix; P.0 u_color, P.1 g_blendMode, P.2
// g_blendAlpha, P.3 u_isDiscard (an integer), P.4 u_discardAlpha.
class CardImageRenderer : public vitrel::MaterialRendererBase {
 public:
  CardImageRenderer();
  ~CardImageRenderer() override;

  maco::MaterialParam* CreateRenderState() override;
  CardImageRenderState* GetImageState();

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) override;
};

// Positions come in clip space and colours per vertex: nothing to bind.
class CardImageBatchRenderer : public vitrel::MaterialRendererBase {
 public:
  CardImageBatchRenderer();
  ~CardImageBatchRenderer() override;

  maco::MaterialParam* CreateRenderState() override;

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) override;
};

}  // namespace canvas_2d
