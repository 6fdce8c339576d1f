#include "render/pipeline/pipeline_blocks.h"

#include <math.h>
#include <string.h>

#include <array>

#include "render/scene/renderer.h"
#include "render/shading/pipeline_block_members.h"
#include "render/shading/pipeline_uniform_blocks.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"

namespace vitrel {

namespace {

// The pipeline's blocks share their ids with the technique libraries, whose
// stages declare the same blocks.
const std::array<uint64_t, kPipelineBlockCount>& PipelineBlockIdTable() {
  static const std::array<uint64_t, kPipelineBlockCount> ids = [] {
    static const PipelineUniformBlock kShared[kPipelineBlockCount] = {
        kUniformBlockPipelineVPMatrix,        kUniformBlockPipelineViewport,
        kUniformBlockPipelineDepthMapParam,   kUniformBlockPipelineEnvParam,
        kUniformBlockPipelineDirectLight,     kUniformBlockPipelineIBL,
        kUniformBlockPipelineSHParams,        kUniformBlockPipelineThreeChannelSHParams,
        kUniformBlockPipelineColorAdjustment,
    };
    std::array<uint64_t, kPipelineBlockCount> table{};
    for (int32_t i = 0; i < kPipelineBlockCount; ++i) table[i] = GetPipelineUniformBlockId(kShared[i]);
    return table;
  }();
  return ids;
}

const char* const kPipelineBlockNames[kPipelineBlockCount] = {
    "PipelineVPMatrix",        "PipelineViewport", "PipelineDepthMapParam", "PipelineEnvParam",
    "PipelineDirectLight",     "PipelineIBL",      "PipelineSHParams",      "PipelineThreeChannelSHParams",
    "PipelineColorAdjustment",
};

// Publishes `values` as the next record, marked dirty when they changed; a
// dirty mark the record already carries is kept.
template <class Records, class Values>
void PipelineBlocksCommit(Records* records, const Values& values, bool* dirty) {
  auto& record = records->Write();
  record.data = values;
  record.dirty = record.dirty || *dirty;
  *dirty = false;
  records->Publish();
}

// Creates the buffer when absent (a failed creation leaves it absent), else
// updates it when `dirty`.
void PipelineBlocksUpload(RenderSystem* render_system, SmartPtr<UniformBuffer>* slot, const ParameterBlockDesc& desc,
                          const uint8_t* data, bool dirty, int32_t usage) {
  if (*slot == nullptr) {
    if (render_system == nullptr) return;
    SmartPtr<UniformBuffer> buffer = SmartPtr<UniformBuffer>::Adopt(render_system->CreateUniformBuffer());
    if (buffer == nullptr || buffer->Create(desc, data, usage) != 0) return;
    *slot = std::move(buffer);
    return;
  }
  if (dirty) (*slot)->Update(desc, data);
}

}  // namespace

uint64_t GetPipelineBlockId(PipelineBlock block) {
  if (block < 0 || block >= kPipelineBlockCount) return ParameterBlockDesc::kInvalidId;
  return PipelineBlockIdTable()[block];
}

const char* GetPipelineBlockName(PipelineBlock block) {
  if (block < 0 || block >= kPipelineBlockCount) return nullptr;
  return kPipelineBlockNames[block];
}

// --- descriptions ------------------------------------------------------------------

ParameterBlockDesc MakeVPMatrixBlockDesc() {
  ParameterBlockDesc desc(GetPipelineBlockId(kPipelineBlockVPMatrix), sizeof(VPMatrixBlockData));
  desc.Resize(4);
  for (uint32_t i = 0; i < 4; ++i) desc.SetMat4(i, static_cast<int32_t>(i * 64));
  return desc;
}

ParameterBlockDesc MakeViewportBlockDesc() {
  ParameterBlockDesc desc(GetPipelineBlockId(kPipelineBlockViewport), sizeof(ViewportBlockData));
  desc.Resize(4);
  desc.SetVec2(kViewportMemberViewportSize, 0);
  desc.SetVec2(kViewportMemberScreenPixelSize, 8);
  desc.SetFloat(kViewportMemberTime, 16);
  desc.SetFloat(kViewportMemberOpaquePrepassThreshold, 20);
  return desc;
}

ParameterBlockDesc MakeDepthMapBlockDesc() {
  ParameterBlockDesc desc(GetPipelineBlockId(kPipelineBlockDepthMapParam), sizeof(DepthMapBlockData));
  desc.Resize(4);
  for (uint32_t i = 0; i < 4; ++i) desc.SetFloat(i, static_cast<int32_t>(i * 4));
  return desc;
}

ParameterBlockDesc MakeEnvParamBlockDesc() {
  ParameterBlockDesc desc(GetPipelineBlockId(kPipelineBlockEnvParam), sizeof(EnvParamBlockData));
  desc.Resize(6);
  for (uint32_t i = 0; i < 4; ++i) desc.SetVec4(i, static_cast<int32_t>(i * 16));
  desc.SetFloat(kEnvParamMemberReflectionMultiplier, 64);
  desc.SetFloat(kEnvParamMemberUseRadianceMap, 68);
  return desc;
}

ParameterBlockDesc MakeColorAdjustmentBlockDesc() {
  ParameterBlockDesc desc(GetPipelineBlockId(kPipelineBlockColorAdjustment), sizeof(ColorAdjustmentBlockData));
  desc.Resize(3);
  desc.SetFloat(kColorAdjustmentMemberExposure, 0);
  desc.SetFloat(kColorAdjustmentMemberWhite, 4);
  desc.SetInt(kColorAdjustmentMemberMode, 8);
  return desc;
}

ParameterBlockDesc MakeDirectLightBlockDesc() {
  ParameterBlockDesc desc(GetPipelineBlockId(kPipelineBlockDirectLight), 64);
  desc.Resize(4);
  for (uint32_t i = 0; i < 4; ++i) desc.SetVec4(i, static_cast<int32_t>(i * 16));
  return desc;
}

ParameterBlockDesc MakeIBLBlockDesc() {
  ParameterBlockDesc desc(GetPipelineBlockId(kPipelineBlockIBL), 72);
  desc.Resize(3);
  desc.SetMat4(kIblMemberMatrix, 0);
  desc.SetFloat(kIblMemberFloat, 64);
  desc.SetInt(kIblMemberInt, 68);
  return desc;
}

ParameterBlockDesc MakeSHParamsBlockDesc() {
  ParameterBlockDesc desc(GetPipelineBlockId(kPipelineBlockSHParams), 100);
  desc.Resize(2);
  desc.SetFloat(kSHParamsMemberCoefficients, 0, 9);
  desc.SetMat4(kSHParamsMemberMatrix, 36);
  return desc;
}

ParameterBlockDesc MakeThreeChannelSHParamsBlockDesc() {
  ParameterBlockDesc desc(GetPipelineBlockId(kPipelineBlockThreeChannelSHParams), 108);
  desc.Resize(1);
  desc.SetVec3(0, 0, 9);
  return desc;
}

ParameterBlockDesc MakeDirectLightShadowBlockDesc(uint64_t id) {
  ParameterBlockDesc desc(id, 336);
  desc.Resize(kShadowMemberCount);
  desc.SetVec4(kShadowMemberLightClamp, 0);
  desc.SetVec4(kShadowMemberColorContact, 16);
  desc.SetVec4(kShadowMemberSplitOffsets, 32);
  desc.SetVec2(kShadowMemberPixelSize, 48);
  desc.SetVec4(kShadowMemberPcssParam, 56);
  desc.SetInt(kShadowMemberPssmCount, 72);
  desc.SetInt(kShadowMemberUsePssmBlend, 76);
  for (uint32_t i = 0; i < 4; ++i) desc.SetMat4(kShadowMemberMatrix1 + i, static_cast<int32_t>(80 + i * 64));
  return desc;
}

ParameterBlockDesc MakeFogParamBlockDesc(uint64_t id) {
  ParameterBlockDesc desc(id, 76);
  desc.Resize(kFogMemberCount);
  desc.SetVec4(kFogMemberColorEnabled, 0);
  desc.SetVec4(kFogMemberSunColorAmount, 16);
  for (uint32_t i = kFogMemberDepthEnabled; i < kFogMemberCount; ++i) {
    desc.SetFloat(i, static_cast<int32_t>(32 + (i - kFogMemberDepthEnabled) * 4));
  }
  return desc;
}

// --- BlockHolder --------------------------------------------------------------------------

BlockHolder::BlockHolder(const ParameterBlockDesc& desc, int32_t usage)
    : desc_(desc), data_(desc.size, 0), usage_(usage) {}

BlockHolder::~BlockHolder() = default;

void BlockHolder::Update(RenderSystem* render_system) {
  PipelineBlocksUpload(render_system, &buffer_, desc_, data_.data(), true, usage_);
}

void BlockHolder::Reset() { buffer_.Reset(); }

// --- ColorAdjustmentParam --------------------------------------------------------------------

ColorAdjustmentParam::ColorAdjustmentParam() : records_(kFrameBuffersLocked), desc_(MakeColorAdjustmentBlockDesc()) {}

ColorAdjustmentParam::~ColorAdjustmentParam() = default;

void ColorAdjustmentParam::SetExposure(float value) {
  if (fabsf(value - values_.tone_mapping_exposure) <= 1e-8f) return;
  values_.tone_mapping_exposure = value;
  dirty_ = true;
}

void ColorAdjustmentParam::SetWhite(float value) {
  if (fabsf(value - values_.tone_mapping_white) <= 1e-8f) return;
  values_.tone_mapping_white = value;
  dirty_ = true;
}

void ColorAdjustmentParam::SetMode(int32_t mode) {
  if (mode == values_.tone_mapping_mode) return;
  values_.tone_mapping_mode = mode;
  dirty_ = true;
}

void ColorAdjustmentParam::Commit() { PipelineBlocksCommit(&records_, values_, &dirty_); }

void ColorAdjustmentParam::Upload(RenderDrawParameter* parameter) {
  records_.Acquire();
  Record& record = records_.Render();
  RenderSystem* render_system = parameter != nullptr ? parameter->render_system : nullptr;
  ColorAdjustmentBlockData unit = record.data;
  unit.tone_mapping_exposure = 1.0f;
  PipelineBlocksUpload(render_system, &buffers_[0], desc_, reinterpret_cast<const uint8_t*>(&record.data), record.dirty,
                       kPipelineBlockUsage);
  PipelineBlocksUpload(render_system, &buffers_[1], desc_, reinterpret_cast<const uint8_t*>(&unit), record.dirty,
                       kPipelineBlockUsage);
  record.dirty = false;
}

// --- EnvironmentParam ---------------------------------------------------------------------------

EnvParamBlockData EnvironmentParam::DefaultValues() {
  EnvParamBlockData values{};
  for (int i = 0; i < 4; ++i) {
    values.ambient_light_color[i] = 1.0f;
    values.bg_color[i] = 0.0f;
    values.ambient_energy[i] = 1.0f;
    values.bg_energy[i] = 1.0f;
  }
  values.reflection_multiplier = 1.0f;
  values.use_radiance_map = 0.0f;
  return values;
}

EnvironmentParam::EnvironmentParam()
    : values_(DefaultValues()), records_(kFrameBuffersLocked), desc_(MakeEnvParamBlockDesc()) {}

EnvironmentParam::~EnvironmentParam() = default;

void EnvironmentParam::SetValues(const EnvParamBlockData& values) {
  if (memcmp(&values, &values_, sizeof(values)) == 0) return;
  values_ = values;
  dirty_ = true;
}

void EnvironmentParam::Commit() { PipelineBlocksCommit(&records_, values_, &dirty_); }

void EnvironmentParam::Upload(RenderDrawParameter* parameter) {
  records_.Acquire();
  Record& record = records_.Render();
  RenderSystem* render_system = parameter != nullptr ? parameter->render_system : nullptr;
  PipelineBlocksUpload(render_system, &buffer_, desc_, reinterpret_cast<const uint8_t*>(&record.data), record.dirty,
                       kPipelineBlockUsage);
  record.dirty = false;
}

EnvironmentParamRegistry::EnvironmentParamRegistry() : own_(Create()) {}

// --- DistanceFadeList ------------------------------------------------------------------------------

DistanceFadeList::DistanceFadeList() : records_(kFrameBuffersLocked) {}

void DistanceFadeList::Add(bool first_switch, bool second_switch, const float position[3], const float direction[3],
                           const float first_distances[4], const float second_distances[4], int32_t value) {
  DistanceFadeRecord record;
  for (int i = 0; i < 3; ++i) record.position[i] = position[i];
  record.first_switch = first_switch ? 1.0f : 0.0f;
  float length = sqrtf(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
  for (int i = 0; i < 3; ++i) record.direction[i] = length > 0.0f ? direction[i] / length : 0.0f;
  record.second_switch = second_switch ? 1.0f : 0.0f;
  for (int i = 0; i < 4; ++i) {
    record.first_distances[i] = first_distances[i];
    record.second_distances[i] = second_distances[i];
  }
  record.value = value;
  records_.Write().push_back(record);
}

void DistanceFadeList::Commit() {
  records_.Publish();
  records_.Write().clear();
}

void DistanceFadeList::Acquire() { records_.Acquire(); }

const DistanceFadeRecord& DistanceFadeList::Get(int32_t index) {
  const std::vector<DistanceFadeRecord>& records = records_.Render();
  if (index < 0 || static_cast<size_t>(index) >= records.size()) return default_record_;
  return records[static_cast<size_t>(index)];
}

size_t DistanceFadeList::GetCount() { return records_.Render().size(); }

}  // namespace vitrel
