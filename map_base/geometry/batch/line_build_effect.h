// What the line batch builders hand to a render effect, and the view's
// render-effect factory component through which they get one.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>

#include "map_base/core/layout/layout_rule_factory.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/component_table.h"

namespace maco {

class VertexBatchBuffer;
struct LineVertexSet;

// The record handed to a render effect's build operation. Fields not set by
// a builder stay zero.
struct LineBuildParameter {
  vitrel::Framework* framework = nullptr;
  LineVertexSet* target = nullptr;
  uintptr_t reserved0 = 0;
  // The group's road lines (a std::vector<vitrel::SmartPtr<CZvRoad>>), or
  // the batch for the 3D builder.
  const void* source = nullptr;
  uintptr_t reserved1 = 0;
  int32_t buildType = 0;
  const float* lineParameters = nullptr;
  uintptr_t reserved2 = 0;
  float scale = 0.0f;
  uint16_t heightWord = 0;
  uint16_t currentCode = 0;
  uint16_t firstCode = 0;
  uint16_t secondCode = 0;
  uint16_t builderWord = 0;
  uint8_t modeFlag = 0;
};

// A render effect as the line builders use it: Build runs on the effect and
// then on each of its sub-effects and answers the vertex buffer it built,
// or null.
class LineBuildEffect : public vitrel::RefCounted {
 public:
  virtual std::unique_ptr<VertexBatchBuffer> Build(const LineBuildParameter& parameter) = 0;
};

// The view's render-effect factory component: (effect id, 0) -> a new
// effect or null.
class LineEffectFactory : public vitrel::ComponentHost {
 public:
  using Creator = std::function<vitrel::SmartPtr<LineBuildEffect>(int32_t effectId, int32_t argument)>;
  explicit LineEffectFactory(Creator creator) : creator_(std::move(creator)) {}
  vitrel::SmartPtr<LineBuildEffect> Create(int32_t effectId) const {
    return creator_ ? creator_(effectId, 0) : nullptr;
  }

 private:
  Creator creator_;
};

// The id of the render-effect factory in the view's component table: a fixed
// id beside the light factory's, clear of the scene components' fixed ids
// (1, 2, 1000) and of the ids the engine's counter hands out. An id drawn
// from the counter could be 1 or 2, depending on how many ids were drawn
// before it during start-up, and then the view's check for a factory found
// the standard scene's component instead and no line was drawn.
inline constexpr int32_t kLineEffectFactoryComponentId = 0x4D430005;
int32_t LineEffectFactoryId();

// The view's render-effect factory and layout-rule factory (found through
// its component table) with a reference, or null.
vitrel::SmartPtr<LineEffectFactory> FindLineEffectFactory(vitrel::Framework* framework);
vitrel::SmartPtr<LayoutRuleFactory> FindLayoutRuleFactory(vitrel::Framework* framework);

}  // namespace maco
