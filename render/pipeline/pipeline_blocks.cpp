/*
 * Describes the pipeline's uniform blocks and carries their values from setters to GPU buffers.
 * Compact member tables are expanded into block descriptions whose ids come from one table shared
 * with the technique libraries. The parameter classes hold working values: setters mark them
 * dirty, Commit publishes them as a record, and Upload acquires a record and creates or updates
 * the buffer from it. DistanceFadeList uses the same publish and acquire steps for a list that is
 * read on the CPU, and BlockHolder uploads its bytes directly without records.
 */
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
  // The ids are computed once, on the first call, and initialisation of a local static is
  // thread-safe. The entries must follow the order of PipelineBlock, since the block number is
  // used as the index. An entry left out would still compile and be filled with zero.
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

// Indexed by PipelineBlock like the id table, so both lists must change together and keep the same
// order.
const char* const kPipelineBlockNames[kPipelineBlockCount] = {
    "PipelineVPMatrix",        "PipelineViewport", "PipelineDepthMapParam", "PipelineEnvParam",
    "PipelineDirectLight",     "PipelineIBL",      "PipelineSHParams",      "PipelineThreeChannelSHParams",
    "PipelineColorAdjustment",
};

// Publishes `values` as the next record, marked dirty when they changed; a
// dirty mark the record already carries is kept.
template <class Records, class Values>
void PipelineBlocksCommit(Records* records, const Values& values, bool* dirty) {
  // The values are copied into the record on every commit, changed or not, so a reused record
  // never shows stale data.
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
  // Only creation needs the render system; an existing buffer can be updated without it. Creation
  // passes the data along whatever the dirty flag says, so a buffer that failed earlier and is
  // created later still starts with current values.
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

// Numbers outside the table give the invalid id and never reach the array access.
uint64_t GetPipelineBlockId(PipelineBlock block) {
  if (block < 0 || block >= kPipelineBlockCount) return ParameterBlockDesc::kInvalidId;
  return PipelineBlockIdTable()[block];
}

const char* GetPipelineBlockName(PipelineBlock block) {
  if (block < 0 || block >= kPipelineBlockCount) return nullptr;
  return kPipelineBlockNames[block];
}

// --- descriptions ------------------------------------------------------------------

namespace {

// `repeat` members of one type from `offset` on, `stride` bytes apart, each
// an array of `count` elements.
struct MemberRun {
  int32_t type;
  int32_t offset;
  uint32_t repeat;
  int32_t stride;
  int32_t count;
};

// A single member is a run of one, so its stride is never used. The count is the array length of
// that member: One(kFloat, 0, 9) is one member of nine floats, while Run(kFloat, 0, 4, 4) is four
// separate members.
constexpr MemberRun One(int32_t type, int32_t offset, int32_t count = 1) {
  return MemberRun{type, offset, 1, 0, count};
}
constexpr MemberRun Run(int32_t type, int32_t offset, uint32_t repeat, int32_t stride) {
  return MemberRun{type, offset, repeat, stride, 1};
}

// Counts members, not array elements, by adding up the repeats. Being constexpr, it also serves
// the static_asserts below.
template <size_t N>
constexpr uint32_t MemberCount(const MemberRun (&runs)[N]) {
  uint32_t count = 0;
  for (const MemberRun& run : runs) count += run.repeat;
  return count;
}

// The block `id` of `size` bytes whose members are the runs in order.
template <size_t N>
ParameterBlockDesc BlockDesc(uint64_t id, uint32_t size, const MemberRun (&runs)[N]) {
  ParameterBlockDesc desc(id, size);
  desc.members.reserve(MemberCount(runs));
  for (const MemberRun& run : runs) {
    for (uint32_t i = 0; i < run.repeat; ++i) {
      // Each repeat moves on by the stride: Run(kMat4, 80, 4, 64) yields matrices at 80, 144, 208
      // and 272. The push order sets the member numbers, so reordering runs would renumber the
      // members.
      desc.members.push_back(
          UniformBlockMember{run.type, run.offset + static_cast<int32_t>(i) * run.stride, run.count});
    }
  }
  return desc;
}

constexpr int32_t kFloat = kShaderParamFloat;
constexpr int32_t kInt = kShaderParamInt;
constexpr int32_t kVec2 = kShaderParamVec2;
constexpr int32_t kVec3 = kShaderParamVec3;
constexpr int32_t kVec4 = kShaderParamVec4;
constexpr int32_t kMat4 = kShaderParamMat4;

// Members in the order of the block's member numbers.
constexpr MemberRun kVPMatrixMembers[] = {Run(kMat4, 0, 4, 64)};
constexpr MemberRun kViewportMembers[] = {One(kVec2, 0), One(kVec2, 8), One(kFloat, 16), One(kFloat, 20)};
constexpr MemberRun kDepthMapMembers[] = {Run(kFloat, 0, 4, 4)};
constexpr MemberRun kEnvParamMembers[] = {Run(kVec4, 0, 4, 16), One(kFloat, 64), One(kFloat, 68)};
constexpr MemberRun kColorAdjustmentMembers[] = {One(kFloat, 0), One(kFloat, 4), One(kInt, 8)};
constexpr MemberRun kDirectLightMembers[] = {Run(kVec4, 0, 4, 16)};
constexpr MemberRun kIblMembers[] = {One(kMat4, 0), One(kFloat, 64), One(kInt, 68)};
// The arrays are packed without padding. Nine floats take 36 bytes, so the matrix starts at 36 and
// ends at 100, the block size given below.
constexpr MemberRun kSHParamsMembers[] = {One(kFloat, 0, 9), One(kMat4, 36)};
// Nine three-float vectors at 12 bytes each fill the 108 bytes of the block.
constexpr MemberRun kThreeChannelSHParamsMembers[] = {One(kVec3, 0, 9)};
// Seven single members and four matrices make eleven. The vector at 56 directly follows the two
// floats at 48, and the matrices run from 80 to 336, the end of the block.
constexpr MemberRun kShadowMembers[] = {One(kVec4, 0),  One(kVec4, 16), One(kVec4, 32), One(kVec2, 48),
                                        One(kVec4, 56), One(kInt, 72),  One(kInt, 76),  Run(kMat4, 80, 4, 64)};
// Two vectors occupy the first 32 bytes, and the run of floats from there on is sized from the
// member numbers, so it grows with them. The block size of 76 leaves room for eleven floats: 32 +
// 11 * 4 = 76.
constexpr MemberRun kFogMembers[] = {One(kVec4, 0), One(kVec4, 16),
                                     Run(kFloat, 32, kFogMemberCount - kFogMemberDepthEnabled, 4)};

// These checks catch a member number added without a table entry, or the reverse. They compare
// counts only, so a wrong offset, type or order still compiles.
static_assert(MemberCount(kViewportMembers) == kViewportMemberOpaquePrepassThreshold + 1, "viewport members");
static_assert(MemberCount(kEnvParamMembers) == kEnvParamMemberUseRadianceMap + 1, "environment members");
static_assert(MemberCount(kShadowMembers) == kShadowMemberCount, "shadow members");
static_assert(MemberCount(kFogMembers) == kFogMemberCount, "fog members");

}  // namespace

ParameterBlockDesc MakeVPMatrixBlockDesc() {
  return BlockDesc(GetPipelineBlockId(kPipelineBlockVPMatrix), sizeof(VPMatrixBlockData), kVPMatrixMembers);
}

ParameterBlockDesc MakeViewportBlockDesc() {
  return BlockDesc(GetPipelineBlockId(kPipelineBlockViewport), sizeof(ViewportBlockData), kViewportMembers);
}

ParameterBlockDesc MakeDepthMapBlockDesc() {
  return BlockDesc(GetPipelineBlockId(kPipelineBlockDepthMapParam), sizeof(DepthMapBlockData), kDepthMapMembers);
}

ParameterBlockDesc MakeEnvParamBlockDesc() {
  return BlockDesc(GetPipelineBlockId(kPipelineBlockEnvParam), sizeof(EnvParamBlockData), kEnvParamMembers);
}

ParameterBlockDesc MakeColorAdjustmentBlockDesc() {
  return BlockDesc(GetPipelineBlockId(kPipelineBlockColorAdjustment), sizeof(ColorAdjustmentBlockData),
                   kColorAdjustmentMembers);
}

ParameterBlockDesc MakeDirectLightBlockDesc() {
  // The size is written out by hand here and in the descriptions below, so it has to be kept in
  // step with the member table: four vectors of 16 bytes make 64.
  return BlockDesc(GetPipelineBlockId(kPipelineBlockDirectLight), 64, kDirectLightMembers);
}

ParameterBlockDesc MakeIBLBlockDesc() { return BlockDesc(GetPipelineBlockId(kPipelineBlockIBL), 72, kIblMembers); }

ParameterBlockDesc MakeSHParamsBlockDesc() {
  return BlockDesc(GetPipelineBlockId(kPipelineBlockSHParams), 100, kSHParamsMembers);
}

ParameterBlockDesc MakeThreeChannelSHParamsBlockDesc() {
  return BlockDesc(GetPipelineBlockId(kPipelineBlockThreeChannelSHParams), 108, kThreeChannelSHParamsMembers);
}

ParameterBlockDesc MakeDirectLightShadowBlockDesc(uint64_t id) { return BlockDesc(id, 336, kShadowMembers); }

ParameterBlockDesc MakeFogParamBlockDesc(uint64_t id) { return BlockDesc(id, 76, kFogMembers); }

// --- BlockHolder --------------------------------------------------------------------------

BlockHolder::BlockHolder(const ParameterBlockDesc& desc, int32_t usage)
    : desc_(desc), data_(desc.size, 0), usage_(usage) {}

BlockHolder::~BlockHolder() = default;

// Passes true for the dirty flag, so every call uploads the bytes again. There is no change
// tracking here.
void BlockHolder::Update(RenderSystem* render_system) {
  PipelineBlocksUpload(render_system, &buffer_, desc_, data_.data(), true, usage_);
}

// Drops only the GPU buffer. The bytes stay, so the next Update with a render system creates a new
// buffer from them.
void BlockHolder::Reset() { buffer_.Reset(); }

// --- ColorAdjustmentParam --------------------------------------------------------------------

ColorAdjustmentParam::ColorAdjustmentParam() : records_(kFrameBuffersLocked), desc_(MakeColorAdjustmentBlockDesc()) {}

ColorAdjustmentParam::~ColorAdjustmentParam() = default;

namespace {

// Stores `value` in `*slot` and marks `*dirty` unless it is the value held.
void AssignChanged(float* slot, float value, bool* dirty) {
  // The comparison is with the value held, not the last one offered, so a series of tiny changes
  // is stored once their sum exceeds the tolerance. Around 1.0 the tolerance is smaller than the
  // gap between neighbouring floats, so there any real change counts.
  if (fabsf(value - *slot) <= 1e-8f) return;
  *slot = value;
  *dirty = true;
}

}  // namespace

void ColorAdjustmentParam::SetExposure(float value) { AssignChanged(&values_.tone_mapping_exposure, value, &dirty_); }

void ColorAdjustmentParam::SetWhite(float value) { AssignChanged(&values_.tone_mapping_white, value, &dirty_); }

void ColorAdjustmentParam::SetMode(int32_t mode) {
  if (mode == values_.tone_mapping_mode) return;
  values_.tone_mapping_mode = mode;
  dirty_ = true;
}

void ColorAdjustmentParam::Commit() { PipelineBlocksCommit(&records_, values_, &dirty_); }

// Fills two buffers from one record: the first with the committed exposure, the second with the
// exposure forced to 1. White and mode are the same in both.
void ColorAdjustmentParam::Upload(RenderDrawParameter* parameter) {
  records_.Acquire();
  Record& record = records_.Render();
  RenderSystem* render_system = parameter != nullptr ? parameter->render_system : nullptr;
  // Works on a copy, so the record keeps its real exposure for later uploads.
  ColorAdjustmentBlockData unit = record.data;
  unit.tone_mapping_exposure = 1.0f;
  PipelineBlocksUpload(render_system, &buffers_[0], desc_, reinterpret_cast<const uint8_t*>(&record.data), record.dirty,
                       kPipelineBlockUsage);
  PipelineBlocksUpload(render_system, &buffers_[1], desc_, reinterpret_cast<const uint8_t*>(&unit), record.dirty,
                       kPipelineBlockUsage);
  // Cleared only after both buffers have used the flag; clearing it between the two calls would
  // leave the second one stale.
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
  // Compares raw bytes, so 0.0 and -0.0 count as different and cause one extra upload, while an
  // identical NaN pattern counts as unchanged.
  if (memcmp(&values, &values_, sizeof(values)) == 0) return;
  values_ = values;
  dirty_ = true;
}

void EnvironmentParam::Commit() { PipelineBlocksCommit(&records_, values_, &dirty_); }

// Acquire has to come before Render so that the values read are those of the record just taken.
// The flag is cleared afterwards, so a record that is used again without a new commit isn't
// uploaded twice.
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

// Appends to the list being written; readers don't see the entry until Commit publishes it. The
// switches are stored as 1.0 or 0.0.
void DistanceFadeList::Add(bool first_switch, bool second_switch, const float position[3], const float direction[3],
                           const float first_distances[4], const float second_distances[4], int32_t value) {
  DistanceFadeRecord record;
  for (int i = 0; i < 3; ++i) record.position[i] = position[i];
  record.first_switch = first_switch ? 1.0f : 0.0f;
  float length = sqrtf(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
  // The direction is scaled to unit length: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). A
  // zero direction stays zero, avoiding a division by zero.
  for (int i = 0; i < 3; ++i) record.direction[i] = length > 0.0f ? direction[i] / length : 0.0f;
  record.second_switch = second_switch ? 1.0f : 0.0f;
  for (int i = 0; i < 4; ++i) {
    record.first_distances[i] = first_distances[i];
    record.second_distances[i] = second_distances[i];
  }
  record.value = value;
  records_.Write().push_back(record);
}

// The clear comes after Publish and so acts on the next list to be written, which may still hold
// entries from an earlier use. Clearing first would publish an empty list.
void DistanceFadeList::Commit() {
  records_.Publish();
  records_.Write().clear();
}

void DistanceFadeList::Acquire() { records_.Acquire(); }

// Reads the list taken by the last Acquire. A negative index, or one at or past the end, gives the
// default record, so callers always get a valid reference. The sign is tested first, because the
// cast would turn -1 into a huge number.
const DistanceFadeRecord& DistanceFadeList::Get(int32_t index) {
  const std::vector<DistanceFadeRecord>& records = records_.Render();
  if (index < 0 || static_cast<size_t>(index) >= records.size()) return default_record_;
  return records[static_cast<size_t>(index)];
}

size_t DistanceFadeList::GetCount() { return records_.Render().size(); }

}  // namespace vitrel
