/*
 * Carries image-based lighting values from the logic thread into three GPU parameter blocks. The
 * setters touch only the current values; Publish copies them whole into the hand-off, and Prepare
 * takes the newest copy and packs it into the blocks by byte offset. Two blocks are uploaded on
 * each Prepare that has a render system, the per-channel one only on request or while it has no
 * buffer. That request travels in an atomic flag beside the hand-off, so both threads must keep
 * the order of flag and hand-off. The registry runs both steps for its listed objects under one
 * mutex.
 */
#include "render/pipeline/lighting/ibl_parameters.h"

#include <string.h>

#include "render/pipeline/render_parameter.h"
#include "render/system/texture.h"

namespace vitrel {

namespace {

// Offsets in the packed data blocks.
constexpr size_t kIblMatrixOffset = 0;
constexpr size_t kIblAmbientOffset = 64;
constexpr size_t kIblMipCountOffset = 68;
constexpr size_t kShCoefficientsOffset = 0;
// Nine 4-byte floats take 36 bytes, so the matrix follows the coefficients without padding.
constexpr size_t kShMatrixOffset = 36;

// Writes a field only if it fits whole; otherwise the block keeps its bytes. The size is compared
// with the space left after the offset, because adding the two could wrap round.
void Put(BlockHolder* block, size_t offset, const void* data, size_t size) {
  if (offset <= block->GetDataSize() && size <= block->GetDataSize() - offset) {
    memcpy(block->GetData() + offset, data, size);
  }
}

}  // namespace

const float kDefaultIblSh[kIblShCoefficients] = {0.49951446f,  0.005474831f,  0.015526871f,  0.001829794f, 0.008845150f,
                                                 0.008026898f, -0.006523686f, -0.002757021f, 0.004066969f};

// Both sets start from the same defaults: coefficient i fills floats 3i to 3i+2, so coefficient 2
// goes to 6, 7 and 8 and the three channels are equal.
IblShValues::IblShValues() {
  for (int32_t i = 0; i < kIblShCoefficients; ++i) {
    sh[i] = kDefaultIblSh[i];
    for (int32_t c = 0; c < kIblShChannels; ++c) three_channel[i * kIblShChannels + c] = kDefaultIblSh[i];
  }
}

IblShParameters::IblShParameters()
    : buffers_(kFrameBuffersLocked),
      ibl_block_(MakeIBLBlockDesc()),
      sh_block_(MakeSHParamsBlockDesc()),
      three_channel_block_(MakeThreeChannelSHParamsBlockDesc()) {}

IblShParameters::~IblShParameters() = default;

void IblShParameters::SetCubeMaps(Texture* irradiance, Texture* radiance) {
  irradiance_ = irradiance;
  radiance_ = radiance;
}

void IblShParameters::SetResource(size_t slot, RefCounted* resource) {
  if (slot < kIblResourceSlots) resources_[slot] = resource;
}

RefCounted* IblShParameters::GetResource(size_t slot) const {
  return slot < kIblResourceSlots ? resources_[slot].Get() : nullptr;
}

void IblShParameters::SetRotation(const float matrix[16]) { memcpy(values_.rotation.m, matrix, sizeof(float) * 16); }

void IblShParameters::SetShCoefficients(const float values[kIblShCoefficients]) {
  memcpy(values_.sh, values, sizeof(values_.sh));
}

void IblShParameters::ResetShCoefficients() {
  for (int32_t i = 0; i < kIblShCoefficients; ++i) {
    values_.sh[i] = kDefaultIblSh[i];
    for (int32_t c = 0; c < kIblShChannels; ++c) values_.three_channel[i * kIblShChannels + c] = kDefaultIblSh[i];
  }
}

void IblShParameters::SetThreeChannelCoefficients(const float values[kIblShCoefficients * kIblShChannels]) {
  memcpy(values_.three_channel, values, sizeof(values_.three_channel));
  values_.three_channel_pending = 1;
}

void IblShParameters::Publish() {
  const bool pending = values_.three_channel_pending != 0;
  buffers_.Write() = values_;
  // Cleared so that the next publication does not request the same upload again; the local copy
  // keeps the answer for the flag.
  values_.three_channel_pending = 0;
  buffers_.Publish();
  // After the hand-off: a Prepare that sees the flag acquires this record
  // or a newer one.
  if (pending) three_channel_published_.store(1);
}

void IblShParameters::Prepare(RenderParameter* parameter) {
  RenderSystem* render_system = parameter != nullptr ? parameter->render_system : nullptr;
  // Taken before the acquisition (see Publish); kept while nothing can
  // upload.
  const bool three_channel = render_system != nullptr && three_channel_published_.exchange(0) != 0;
  // If this came before the exchange, a Publish could land between the two: its flag would be
  // consumed together with the older record, and the new coefficients would not be uploaded.
  buffers_.Acquire();
  IblShValues& r = buffers_.Render();
  if (render_system == nullptr) return;
  const Matrix4x4f& inverse_view = parameter->inverse_view_matrix;
  Matrix4x4f m;
  Matrix4x4f::Multiply(m, r.rotation, inverse_view);  // inverse view x rotation
  Put(&ibl_block_, kIblMatrixOffset, m.m, sizeof(m.m));
  Put(&ibl_block_, kIblAmbientOffset, &r.ambient_contribution, sizeof(float));
  Put(&ibl_block_, kIblMipCountOffset, &r.mip_count, sizeof(int32_t));
  ibl_block_.Update(render_system);
  Put(&sh_block_, kShCoefficientsOffset, r.sh, sizeof(r.sh));
  Put(&sh_block_, kShMatrixOffset, m.m, sizeof(m.m));
  sh_block_.Update(render_system);
  // This block holds no view-dependent matrix, unlike the other two, so it need not follow the
  // camera each frame.
  if (three_channel || three_channel_block_.GetBuffer() == nullptr) {
    Put(&three_channel_block_, 0, r.three_channel, sizeof(r.three_channel));
    three_channel_block_.Update(render_system);
    // A failed first upload tries again next frame.
    if (three_channel && three_channel_block_.GetBuffer() == nullptr) three_channel_published_.store(1);
  }
}

SmartPtr<IblShParameters> IblShRegistry::CreateDefault() {
  SmartPtr<IblShParameters> object = MakeSmart<IblShParameters>();
  qtk::AutoLock lock(lock_);
  objects_.push_back(object);
  return object;
}

void IblShRegistry::Add(IblShParameters* object) {
  if (object == nullptr) return;
  qtk::AutoLock lock(lock_);
  // A second entry would add a second registry reference, and the count could then never fall to
  // the value at which Publish drops the object.
  for (const SmartPtr<IblShParameters>& listed : objects_) {
    if (listed.Get() == object) return;
  }
  objects_.push_back(SmartPtr<IblShParameters>(object));
}

void IblShRegistry::Publish() {
  std::vector<SmartPtr<IblShParameters>> dropped;
  {
    qtk::AutoLock lock(lock_);
    // Survivors are moved down over the gaps: if the second of three objects is dropped, the third
    // ends in slot 1 and the list shrinks to two.
    size_t kept = 0;
    for (SmartPtr<IblShParameters>& object : objects_) {
      if (object->GetRefCount() == kRefCountBias) {
        dropped.push_back(std::move(object));
        continue;
      }
      object->Publish();
      objects_[kept++] = std::move(object);
    }
    objects_.resize(kept);
  }
  // Released outside the lock.
  dropped.clear();
}

void IblShRegistry::Prepare(RenderParameter* parameter) {
  // Held through all uploads, so a Publish on the logic thread waits until they are done.
  qtk::AutoLock lock(lock_);
  for (const SmartPtr<IblShParameters>& object : objects_) object->Prepare(parameter);
}

size_t IblShRegistry::Size() {
  qtk::AutoLock lock(lock_);
  return objects_.size();
}

}  // namespace vitrel
