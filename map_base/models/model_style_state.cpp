#include "map_base/models/model_style_state.h"

#include "map_base/models/model_constants.h"

namespace maco {

ModelStyleState::ModelStyleState() : estate(kEstateDay) {}

ModelStyleState::~ModelStyleState() = default;

void ModelStyleState::Update(const RenderStyleUpdateContext& context) { texture = context.default_texture; }

bool ModelStyleState::IsReady(bool query) {
  (void)query;
  return opacity > 0.0f && GetReadyFlag();
}

}  // namespace maco
