/*
 * Runs the render effect named by a batch's style over the batch's finished lines. The 2D builder
 * fills one parameter block per group, stores the returned vertex data in the group and then moves
 * the group's bounds by the batch origin. The 3D builder makes a single call with the batch as
 * source. Both find the effect factory through the framework's component table and do nothing
 * without it.
 */
#include "map_base/geometry/batch/line_batch_builder.h"

#include "map_base/core/layout/effect_creator_tables.h"
#include "map_base/geometry/batch/line_batch_layout_node.h"
#include "map_base/geometry/batch/line_build_effect.h"
#include "map_base/mesh/vertex_batch_buffer.h"

namespace maco {

int32_t LineEffectFactoryId() { return kLineEffectFactoryComponentId; }

vitrel::SmartPtr<LineEffectFactory> FindLineEffectFactory(vitrel::Framework* framework) {
  vitrel::ComponentTable* table = FindComponentTable(framework);
  if (table == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::ComponentHost> found = table->Find(LineEffectFactoryId());
  // The cast gives null both for a missing component and for one of another type, so callers need
  // only one test.
  return vitrel::SmartPtr<LineEffectFactory>(dynamic_cast<LineEffectFactory*>(found.Get()));
}

vitrel::SmartPtr<LayoutRuleFactory> FindLayoutRuleFactory(vitrel::Framework* framework) {
  return LayoutRuleFactory::Find(FindComponentTable(framework));
}

void LineBatchBuilder::Build(LineBatchLayoutNode* batch, vitrel::Framework* framework) const {
  if (batch == nullptr || batch->Groups().empty()) return;
  vitrel::SmartPtr<LineEffectFactory> factory = FindLineEffectFactory(framework);
  if (!factory) return;
  const int32_t effectId = batch->EffectId();
  for (const auto& owned : batch->Groups()) {
    LineGeometryGroup* group = owned.get();
    // A fresh block for each group keeps one group's settings from reaching the next.
    LineBuildParameter parameter;
    parameter.source = &group->RoadLines();
    switch (group->Type()) {
      case kGroupTypePlain: {
        // Plain lines name their destination up front and the result of Build is not used, unlike
        // the other types, whose returned buffers are moved into the group.
        parameter.target = &group->Set0();
        parameter.buildType = kBuildTypePlain;
        vitrel::SmartPtr<LineBuildEffect> effect = factory->Create(effectId);
        if (effect) effect->Build(parameter);
        break;
      }
      case kGroupTypeStrip: {
        parameter.framework = framework;
        parameter.buildType = kBuildTypeStrip;
        parameter.lineParameters = kLineParameterBlock;
        parameter.scale = kBuildScale;
        // The 3D flag is doubled: 0 stays 0 and 1 becomes 2.
        parameter.heightWord = static_cast<uint16_t>(2 * group->Flag3D());
        parameter.builderWord = builderWord_;
        parameter.modeFlag = group->Mode() == kLineGroupModeZLevel ? 1 : 0;
        vitrel::SmartPtr<LineBuildEffect> effect = factory->Create(effectId);
        // This continues the loop over the groups rather than leaving the switch, so the bounds
        // shift at the end is skipped as well.
        if (!effect) continue;
        std::unique_ptr<VertexBatchBuffer> buffer = effect->Build(parameter);
        if (buffer) {
          LineGeometryGroup::TakeBuffers(&group->Set0(), *buffer);
          // Runs once the group has its buffers and before the origin is added below.
          group->Bounds2D();
        }
        break;
      }
      case kGroupTypePattern: {
        // The cast relies on every group of this type being a PatternLineGroup.
        auto* pattern = static_cast<PatternLineGroup*>(group);
        parameter.buildType = kBuildTypePattern;
        parameter.lineParameters = kLineParameterBlock;
        parameter.scale = kBuildScale;
        parameter.heightWord = static_cast<uint16_t>(2 * group->Flag3D());
        parameter.firstCode = static_cast<uint16_t>(pattern->FirstCode());
        parameter.secondCode = static_cast<uint16_t>(pattern->SecondCode());
        parameter.currentCode = parameter.firstCode;
        vitrel::SmartPtr<LineBuildEffect> effect = factory->Create(effectId);
        if (!effect) continue;
        std::unique_ptr<VertexBatchBuffer> first = effect->Build(parameter);
        if (first) LineGeometryGroup::TakeBuffers(&pattern->Set0(), *first);
        // The same effect runs twice on the same lines; only the current code differs, and the
        // second result goes to the second vertex record.
        parameter.currentCode = parameter.secondCode;
        std::unique_ptr<VertexBatchBuffer> second = effect->Build(parameter);
        if (second) LineGeometryGroup::TakeBuffers(&pattern->Set1(), *second);
        group->Bounds2D();
        break;
      }
      default:
        break;
    }
    group->OffsetBounds(batch->OriginX(), batch->OriginY(), 0.0);
  }
}

// Empty groups are no reason to stop here, because a 3D batch keeps its roads as pieces outside
// the groups.
void Line3DBatchBuilder::Build(LineBatchLayoutNode* batch, vitrel::Framework* framework) const {
  if (batch == nullptr) return;
  LineBuildParameter parameter;
  parameter.framework = framework;
  parameter.source = batch;
  vitrel::SmartPtr<LineEffectFactory> factory = FindLineEffectFactory(framework);
  if (!factory) return;
  vitrel::SmartPtr<LineBuildEffect> effect = factory->Create(batch->EffectId());
  if (effect) effect->Build(parameter);
}

}  // namespace maco
