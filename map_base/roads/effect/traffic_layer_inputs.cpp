/*
 * Moves a tile's traffic lines into GPU buffers and supplies what their render items read. Staging
 * asks the mesh for its total sizes, builds both buffers in the batch set, then lets the mesh
 * write its parts through a small adapter that forwards each write. Separate functions read the
 * per-layout inputs from the framework's state machine and paint the colour texture in which each
 * traffic band owns one row.
 */
#include "map_base/roads/effect/traffic_layer_inputs.h"

#include <string.h>

#include "map_base/mesh/render_batch_set.h"
#include "qtk/codec/pixel_format.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_states.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace maco {

namespace {

constexpr uint32_t kBandSamplerNearest = 8;
constexpr uint32_t kBandSamplerClamp = 3;
constexpr int32_t kTexelBytes = 4;

// Writes the mesh's parts into a render batch set.
class BatchSetTrafficWriter : public TrafficBufferWriter {
 public:
  // The flag given here goes with each append, so it has to match the one the buffers were built
  // with.
  BatchSetTrafficWriter(RenderBatchSet* buffers, bool immediate) : buffers_(buffers), immediate_(immediate) {}
  bool WriteVertices(uint32_t byte_offset, const void* data, uint32_t byte_count) override {
    return buffers_->AppendVertices(byte_offset, data, byte_count, immediate_);
  }
  bool WriteIndexes(uint32_t byte_offset, const void* data, uint32_t byte_count) override {
    return buffers_->AppendIndexData(byte_offset, data, byte_count, immediate_);
  }

 private:
  // Not owned; the batch set has to outlive the writer, which StageTrafficMesh ensures by keeping
  // the writer local.
  RenderBatchSet* buffers_;
  bool immediate_;
};

}  // namespace

bool StageTrafficMesh(TrafficBatchMesh* mesh, RenderBatchSet* buffers, bool immediate) {
  if (mesh == nullptr || buffers == nullptr) return false;
  // AddSizes adds to the counters instead of setting them, so both have to start at zero.
  uint64_t vertex_bytes = 0;
  uint64_t index_bytes = 0;
  mesh->AddSizes(&vertex_bytes, &index_bytes);
  // The sums are checked in 64 bits before they are narrowed: 120,000,000 vertices of 36 bytes
  // make 4,320,000,000, which would wrap to 25,032,704 and size the buffer far too small.
  if (vertex_bytes == 0 || index_bytes == 0 || vertex_bytes > UINT32_MAX || index_bytes > UINT32_MAX) return false;
  vitrel::VertexBufferDesc vertex_desc;
  vertex_desc.size = static_cast<uint32_t>(vertex_bytes);
  vitrel::IndexBufferDesc index_desc;
  index_desc.size = static_cast<uint32_t>(index_bytes);
  index_desc.index_size = kTrafficIndexBytes;
  // Both buffers must exist before WriteBuffers runs, as the writer only appends into them.
  if (!buffers->BuildVertexBuffers(vertex_desc, immediate) || !buffers->BuildIndexBuffers(index_desc, immediate)) {
    return false;
  }
  BatchSetTrafficWriter writer(buffers, immediate);
  return mesh->WriteBuffers(&writer);
}

TrafficBuildInput ReadTrafficBuildInput(const EffectLayoutFields& fields, uint64_t grid_key) {
  TrafficBuildInput input;
  // Without a framework or state machine the struct's defaults stay: line scale 1.0 and scheme 0.
  if (vitrel::StateMachine* states = fields.framework ? fields.framework->GetStateMachine() : nullptr) {
    input.engine_float2 = states->GetFloat(kFloatParamLineScale);
    input.scheme = states->GetInt(kIntStateTrafficScheme);
  }
  input.grid_key = grid_key;
  input.layout_flags = fields.record != nullptr ? fields.record->layout_flags : 0;
  input.pass_kind = fields.pass_kind;
  return input;
}

void FillTrafficBandTexels(const uint32_t (&band_argb)[kTrafficBandCount],
                           uint8_t (&texels)[kTrafficBandTextureSize * kTrafficBandTextureSize * 4]) {
  // Clears every texel first, because the loop leaves the columns before kTrafficBandFirstColumn
  // and the rows without a band untouched; those stay transparent.
  memset(texels, 0, sizeof texels);
  for (int32_t band = 1; band <= kTrafficBandCount; ++band) {
    // The band's v is the centre of its row.
    const int32_t row = static_cast<int32_t>(TrafficBandValue(band) * kTrafficBandTextureSize);
    // Bands count from 1 but the colour array from 0.
    const uint32_t argb = band_argb[band - 1];
    // Reorders the packed colour into the byte order of the RGBA format: 0xFF102030 becomes 10,
    // 20, 30, FF.
    const uint8_t rgba[4] = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                             static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
    for (int32_t column = kTrafficBandFirstColumn; column < kTrafficBandTextureSize; ++column) {
      memcpy(&texels[(row * kTrafficBandTextureSize + column) * kTexelBytes], rgba, sizeof rgba);
    }
  }
}

vitrel::SmartPtr<vitrel::Texture> CreateTrafficBandTexture(vitrel::RenderSystem* render_system,
                                                           const uint32_t (&band_argb)[kTrafficBandCount]) {
  if (render_system == nullptr) return nullptr;
  uint8_t texels[kTrafficBandTextureSize * kTrafficBandTextureSize * 4];
  FillTrafficBandTexels(band_argb, texels);
  vitrel::TextureDesc desc(kTrafficBandTextureSize, kTrafficBandTextureSize, vitrel::kFormatCodeRGBA8);
  vitrel::SmartPtr<vitrel::Texture> texture =
      vitrel::SmartPtr<vitrel::Texture>::Adopt(vitrel::CreateTextureResource(render_system, texels, desc));
  if (!texture) return nullptr;
  // Nearest texels: a band's row never blends into its neighbours'.
  vitrel::SamplerDesc sampler;
  sampler.filter = kBandSamplerNearest;
  sampler.wrap_s = sampler.wrap_t = sampler.wrap_r = kBandSamplerClamp;
  // Without a render manager the texture is still returned, just with no sampler state set here.
  if (vitrel::RenderManager* manager = render_system->GetRenderManager()) {
    texture->SetSamplerState(manager->GetSamplerState(sampler));
  }
  return texture;
}

}  // namespace maco
