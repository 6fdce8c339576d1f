#include "canvas/card_renderers.h"

#include "techniques/card_label_technique_library.h"

namespace canvas_2d {

CardImageRenderState::CardImageRenderState() {}
CardImageRenderState::~CardImageRenderState() {}
CardShapeRenderState::CardShapeRenderState() {}
CardShapeRenderState::~CardShapeRenderState() {}

CardShapeRenderer::CardShapeRenderer()
    : MaterialRendererBase(vitrel::StreamKind(kCardShapeStreams, &vitrel::card_label_tech::TECH_CARD_SHAPE), nullptr) {}
CardShapeRenderer::~CardShapeRenderer() {}

maco::MaterialParam* CardShapeRenderer::CreateRenderState() { return new CardShapeRenderState(); }

CardShapeRenderState* CardShapeRenderer::GetShapeState() {
  return static_cast<CardShapeRenderState*>(GetOrCreateRenderState());
}

void CardShapeRenderer::BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) {
  CardShapeRenderState* state = static_cast<CardShapeRenderState*>(param);
  const float mode = static_cast<float>(state->color_mode);
  vitrel::MaterialSetMatrix4(pass, 0, 0, state->mvp_matrix);
  vitrel::MaterialSetVector(pass, 0, 1, state->rect);
  vitrel::MaterialSetVector(pass, 0, 2, state->color_from);
  vitrel::MaterialSetVector(pass, 0, 3, state->color_to);
  vitrel::MaterialSetFloat(pass, 0, 4, &mode);
  vitrel::MaterialSetVector2(pass, 1, 0, state->param);
  vitrel::MaterialSetVector2(pass, 1, 1, state->aa);
}

CardImageRenderer::CardImageRenderer()
    : MaterialRendererBase(vitrel::StreamKind(kCardImageStreams, &vitrel::card_label_tech::TECH_CARD_IMAGE), nullptr) {}
CardImageRenderer::~CardImageRenderer() {}

maco::MaterialParam* CardImageRenderer::CreateRenderState() { return new CardImageRenderState(); }

CardImageRenderState* CardImageRenderer::GetImageState() {
  return static_cast<CardImageRenderState*>(GetOrCreateRenderState());
}

void CardImageRenderer::BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) {
  CardImageRenderState* state = static_cast<CardImageRenderState*>(param);
  const int32_t discard = state->discard_enabled;
  vitrel::MaterialSetMatrix4(pass, 0, 0, state->mvp_matrix);
  vitrel::MaterialSetVector(pass, 1, 0, state->color);
  vitrel::MaterialSetFloat(pass, 1, 1, &state->blend_mode);
  vitrel::MaterialSetFloat(pass, 1, 2, &state->blend_alpha);
  vitrel::MaterialSetInt(pass, 1, 3, &discard);
  vitrel::MaterialSetFloat(pass, 1, 4, &state->discard_alpha);
}

CardImageBatchRenderer::CardImageBatchRenderer()
    : MaterialRendererBase(vitrel::StreamKind(kCardImageBatchStreams, &vitrel::card_label_tech::TECH_CARD_IMAGE_BATCH),
                           nullptr) {}
CardImageBatchRenderer::~CardImageBatchRenderer() {}

maco::MaterialParam* CardImageBatchRenderer::CreateRenderState() { return new maco::MaterialParam(); }

void CardImageBatchRenderer::BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) {
  (void)pass;
  (void)param;
}

}  // namespace canvas_2d
