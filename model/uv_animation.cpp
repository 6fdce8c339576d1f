/*
 * Keeps what a UV configuration says about meshes (coordinate mappings, animations and custom
 * textures) and turns it into per-mesh states and packed vectors. SetConfig() empties the three
 * handles and refills them, so images must be attached after it, as they are matched against the
 * stored texture records. Updates evaluate animations at a given time into maps keyed by mesh;
 * queries read those maps without evaluating. Textures are created late, by a query that brings a
 * render system and a queue. Channels are checked when records are added, because they later index
 * arrays.
 */
#include "model/uv_animation.h"

#include <math.h>

#include <algorithm>
#include <memory>

#include "app/image_decoder.h"
#include "model/model_log.h"
#include "render/base/log.h"
#include "render/framework/frame_resource_queue.h"
#include "render/resources/texture_resource.h"
#include "render/system/render_system.h"

namespace renderer {

namespace {

#define UV_LOG(...) MD_LOGI(kUvLogModule, kUvLogTag, __VA_ARGS__)

// Callers skip a record that fails this instead of clamping its channel, so a bad record cannot
// alter another channel.
bool ValidChannel(int32_t channel) { return channel >= 0 && channel < kUvChannelCount; }

// The segment weight: 0 for a zero-length (or not finite) segment, else
// clamped to [0, 1].
float SegmentWeight(float t, float from, float to) {
  const float length = to - from;
  // The negated test also catches a NaN length, which a plain length <= 0 would let through to the
  // division.
  if (!(length > 0.0f)) return 0.0f;
  const float u = (t - from) / length;
  if (!(u > 0.0f)) return 0.0f;
  return u > 1.0f ? 1.0f : u;
}

// Custom textures: the trace id of their uploads and their sampler preset.
constexpr int32_t kUvTextureTraceId = 3033;
constexpr int32_t kUvTextureSamplerPreset = 8;
constexpr size_t kRgbaBytes = 4;
// A mapping type that generates the coordinates, and the w that says so.
constexpr int32_t kUvMappingGenerated = 1;

}  // namespace

// --- custom textures -----------------------------------------------------------------------

void UvCustomTextureList::Clear() {
  types.clear();
  channels.clear();
  textures.clear();
  factors.clear();
}

UvCustomTextureHandle::UvCustomTextureHandle() = default;
UvCustomTextureHandle::~UvCustomTextureHandle() = default;

void UvCustomTextureHandle::AddCustomTextureInfo(const UvCustomTextureInfo& info) {
  if (!ValidChannel(info.m_uvChannel)) return;
  Record record;
  record.info = info;
  records_.push_back(std::move(record));
  UV_LOG("AddCustomTextureInfo m_meshName:%s, m_uvChannel:%i, m_type:%i, m_textureFactor:(%f,%f,%f,%f), m_texUri:%s",
         info.m_meshName.c_str(), info.m_uvChannel, info.m_type, info.m_textureFactor[0], info.m_textureFactor[1],
         info.m_textureFactor[2], info.m_textureFactor[3], info.m_texUri.c_str());
}

// Matches by exact m_texUri, so records may share an image and each gets its own copy. A missing
// or empty image leaves the record's current texture in place.
void UvCustomTextureHandle::AttachTextureData(const std::map<std::string, std::vector<uint8_t>>& images) {
  for (Record& record : records_) {
    auto found = images.find(record.info.m_texUri);
    if (found == images.end() || found->second.empty()) continue;
    record.image = found->second;
    pending_ = true;
  }
}

// Decodes, checks, then queues an upload; a step that fails gives null. *resource is written only
// on success.
vitrel::SmartPtr<vitrel::Texture> UvCustomTextureHandle::CreateTexture(
    vitrel::RenderSystem* render_system, vitrel::ResourceQueue* queue, const std::vector<uint8_t>& data,
    vitrel::SmartPtr<vitrel::TextureResource>* resource) {
  if (data.empty()) {
    UV_LOG("CreateTexture data is null");
    return nullptr;
  }
  std::unique_ptr<orvo_app::IDecodedImage> decoded(
      orvo_app::GetDefaultImageDecoder()->decodeFromBuffer(data.data(), data.size()));
  // The size limit makes the uint16_t casts below lossless. The byte count must be exactly width x
  // height x 4, so a 2 x 3 image needs 24 bytes and rows with padding are refused.
  const bool fits = decoded && decoded->pixels() != nullptr && decoded->width() > 0 && decoded->height() > 0 &&
                    decoded->width() <= UINT16_MAX && decoded->height() <= UINT16_MAX &&
                    decoded->byteSize() ==
                        static_cast<size_t>(decoded->width()) * static_cast<size_t>(decoded->height()) * kRgbaBytes;
  if (!fits) {
    UV_LOG("CreateTexture decoder data error");
    return nullptr;
  }
  if (render_system == nullptr || queue == nullptr) return nullptr;
  auto texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(render_system->CreateTexture());
  if (!texture) return nullptr;
  vitrel::ImageData image;
  image.width = static_cast<uint16_t>(decoded->width());
  image.height = static_cast<uint16_t>(decoded->height());
  image.format = vitrel::kPixelFormatRGBA8;
  // The resource keeps its own copy until the upload.
  image.data.Attach(const_cast<uint8_t*>(decoded->pixels()), static_cast<uint32_t>(decoded->byteSize()));
  auto upload = vitrel::MakeSmart<vitrel::TextureResource>(0);
  // The || chain fixes the order and stops at the first failure, so only a resource that is set up
  // reaches the queue.
  if (!upload->Initialize(texture.Get(), image, false, kUvTextureTraceId, vitrel::GPU_RES_TEXTURE) ||
      !upload->SetSamplerPreset(kUvTextureSamplerPreset) || !queue->Commit(upload.Get(), true)) {
    return nullptr;
  }
  if (resource != nullptr) *resource = upload;
  return texture;
}

void UvCustomTextureHandle::BuildTextures(vitrel::RenderSystem* render_system, vitrel::ResourceQueue* queue) {
  // Without a render system the images wait for a query that has one.
  if (!pending_ || render_system == nullptr || queue == nullptr) return;
  // Cleared before the loop, so an image that fails is not tried again by the next query; only
  // newly attached data raises it again.
  pending_ = false;
  for (Record& record : records_) {
    if (record.image.empty()) continue;
    // The old texture is let go first, so a failed rebuild leaves the record without one and
    // queries skip it.
    record.texture = nullptr;
    record.resource = nullptr;
    record.texture = CreateTexture(render_system, queue, record.image, &record.resource);
    if (!record.texture) {
      UV_LOG("CreateTexture error:%s, data lenght:%i", record.info.m_texUri.c_str(),
             static_cast<int>(record.image.size()));
    }
    // Swapping with an empty vector gives up the buffer, which clear() need not do. The empty
    // image also marks the record as done.
    std::vector<uint8_t>().swap(record.image);
  }
}

// Building comes before the early returns, so a call without a list or with animated false still
// uploads pending images. The four lists are filled in step: one index describes one texture in
// all of them.
void UvCustomTextureHandle::GetMeshCustomTextures(vitrel::RenderSystem* render_system, vitrel::ResourceQueue* queue,
                                                  const std::string& mesh, bool animated, UvCustomTextureList* list) {
  BuildTextures(render_system, queue);
  if (list == nullptr) return;
  list->Clear();
  if (!animated) return;
  for (const Record& record : records_) {
    if (!record.texture || record.info.m_meshName != mesh) continue;
    list->types.push_back(record.info.m_type);
    list->channels.push_back(record.info.m_uvChannel);
    list->textures.push_back(record.texture.Get());
    const float* f = record.info.m_textureFactor;
    list->factors.push_back({f[0], f[1], f[2], f[3]});
  }
}

void UvCustomTextureHandle::Reset() {
  records_.clear();
  pending_ = false;
}

// Packs three rows per channel: offset and scale, then the U and V directions with a flag in w.
// Channel 1 takes rows 3 to 5. Offset (0.25, 0.5) with scale (1.5, 1.5) gives {0.25, 0.5, 1.5,
// 1.5}. The set flags are not consulted, so an unset channel writes whatever values it holds.
void FillUvVectors(const UvTransformState& transform, const UvMappingState& mapping, float vectors[6][4]) {
  for (int32_t c = 0; c < kUvChannelCount; ++c) {
    float* os = vectors[3 * c];
    os[0] = transform.offset[c][0];
    os[1] = transform.offset[c][1];
    os[2] = transform.scale[c][0];
    os[3] = transform.scale[c][1];
    const float generated = mapping.type[c] == kUvMappingGenerated ? 1.0f : 0.0f;
    for (int i = 0; i < 3; ++i) {
      vectors[3 * c + 1][i] = mapping.direction_u[c][i];
      vectors[3 * c + 2][i] = mapping.direction_v[c][i];
    }
    vectors[3 * c + 1][3] = generated;
    vectors[3 * c + 2][3] = generated;
  }
}

// --- mappings ------------------------------------------------------------------------------

void UvMappingHandle::AddUvMappingInfo(const UvMappingInfo& info) {
  if (!ValidChannel(info.m_uvChannel)) return;
  UV_LOG(
      "AddUvMappingInfo m_meshName:%s, m_uvChannel:%i, m_type:%i, m_directionU:(%f,%f,%f), m_directionV:(%f, %f, "
      "%f)",
      info.m_meshName.c_str(), info.m_uvChannel, info.m_type, info.m_directionU[0], info.m_directionU[1],
      info.m_directionU[2], info.m_directionV[0], info.m_directionV[1], info.m_directionV[2]);
  mappings_.push_back(info);
}

// Scans in the order of adding; set[c] marks a channel as taken, so later duplicates are passed
// over. A mesh without records gets the defaults.
void UvMappingHandle::GetMeshUvMapping(const std::string& mesh, UvMappingState* state) const {
  if (state == nullptr) return;
  *state = UvMappingState();
  for (const UvMappingInfo& info : mappings_) {
    const int32_t c = info.m_uvChannel;
    if (info.m_meshName != mesh || !ValidChannel(c) || state->set[c] != 0) continue;
    state->type[c] = info.m_type;
    for (int i = 0; i < 3; ++i) {
      state->direction_u[c][i] = info.m_directionU[i];
      state->direction_v[c][i] = info.m_directionV[i];
    }
    state->set[c] = 1;
  }
}

// --- animations ----------------------------------------------------------------------------

void UvAnimationHandle::AddUvAnimation(const UvAnimation& animation, int32_t version) {
  UV_LOG("AddUvAnimation m_animationName:%s, m_animationSeparates size:%zu", animation.m_animationName.c_str(),
         animation.m_animationSeparates.size());
  UvAnimation kept;
  kept.m_animationName = animation.m_animationName;
  for (const UvAnimationSeparate& separate : animation.m_animationSeparates) {
    UV_LOG(
        "UvAnimationSeparate m_meshName:%s, m_uvChannel:%i, m_delayTime:%f, m_speed:%f, m_playTimes:%i, "
        "m_keyFrames size:%zu",
        separate.m_meshName.c_str(), separate.m_uvChannel, separate.m_delayTime, separate.m_speed, separate.m_playTimes,
        separate.m_keyFrames.size());
    if (ValidChannel(separate.m_uvChannel)) kept.m_animationSeparates.push_back(separate);
  }
  if (version < kUvNamedAnimationVersion) {
    continuous_.push_back(std::move(kept));
  } else {
    // emplace() leaves an existing entry alone, so the first animation of a name stays.
    named_.emplace(kept.m_animationName, std::move(kept));
  }
}

void UvAnimationHandle::Reset() {
  continuous_.clear();
  named_.clear();
}

// States outlive the records they came from: Reset() drops the records, and only this drops what
// was evaluated.
void UvAnimationHandle::ClearStates() {
  named_states_.clear();
  continuous_states_.clear();
}

std::vector<std::string> UvAnimationHandle::NamedAnimationNames() const {
  std::vector<std::string> names;
  names.reserve(named_.size());
  for (const auto& entry : named_) names.push_back(entry.first);
  std::sort(names.begin(), names.end());
  return names;
}

// The longest last key-frame time among the separates; delay, speed and play count are not counted
// in. Separates ending at 0 and 4 give 4. An unknown name gives 0.
float UvAnimationHandle::Duration(const std::string& name) const {
  auto found = named_.find(name);
  if (found == named_.end()) return 0.0f;
  float duration = 0.0f;
  for (const UvAnimationSeparate& separate : found->second.m_animationSeparates) {
    if (separate.m_keyFrames.size() < kUvMinKeyFrames) continue;
    duration = std::max(duration, separate.m_keyFrames.back().time);
  }
  return duration;
}

// The early returns leave the state as it was, so set[c] tells whether a value was produced.
// Skipping a channel already set makes the first separate win when several share a state.
void UvAnimationHandle::EvaluateSeparate(const UvAnimationSeparate& separate, float time, UvTransformState* state) {
  const int32_t c = separate.m_uvChannel;
  if (state == nullptr || !ValidChannel(c) || state->set[c] != 0) return;
  float t = time - separate.m_delayTime;
  // Not started (a time that is no number never starts).
  if (!(t >= 0.0f)) return;
  const std::vector<UvKeyFrame>& frames = separate.m_keyFrames;
  if (frames.size() < kUvMinKeyFrames) return;
  // Speed applies after the delay, so the delay is in unscaled time: at 1.75 with delay 1.5 and
  // speed 2, t becomes 0.5.
  t *= separate.m_speed;
  // A NaN would pass the finished test below, as comparisons with it are false, and fmodf of an
  // infinity is no number.
  if (!isfinite(t)) return;
  const float last = frames.back().time;
  // Must come before the wrap, which loses the number of plays. With last 1 and two plays, 2.0
  // still shows a frame and 2.01 does not. A negative count plays endlessly.
  if (separate.m_playTimes >= 0 && t > last * static_cast<float>(separate.m_playTimes)) return;  // finished
  // The play length is never 0: fmodf by 0 is no number.
  const float length = std::max(last, kUvMinPlayTime);
  // fmodf keeps the sign of t, so a negative speed gives a value below 0, which the next line
  // raises to the start of the play.
  t = fmodf(t, length);
  t = std::max(t, kUvMinPlayTime);
  // Comes last so that it wins for a play of the minimum length: the upper limit is then 0, and t
  // ends at 0.
  t = std::min(t, length - kUvMinPlayTime);
  // The first key frame after the first at or after t ends the segment;
  // key frames out of order that leave none use the last segment.
  size_t next = frames.size() - 1;
  // Starting at 1 keeps next - 1 valid. With times 0, 1, 4 and t 2.5 it stops at index 2, and the
  // weight is (2.5 - 1) / 3 = 0.5.
  for (size_t i = 1; i < frames.size(); ++i) {
    if (frames[i].time >= t) {
      next = i;
      break;
    }
  }
  const UvKeyFrame& from = frames[next - 1];
  const UvKeyFrame& to = frames[next];
  const float u = SegmentWeight(t, from.time, to.time);
  for (int k = 0; k < 2; ++k) {
    state->offset[c][k] = from.offset[k] * (1.0f - u) + to.offset[k] * u;
    state->scale[c][k] = from.scale[k] * (1.0f - u) + to.scale[k] * u;
  }
  state->set[c] = 1;
}

void UvAnimationHandle::EvaluateUvAnimation(const UvAnimation& animation, float time,
                                            std::unordered_map<std::string, UvTransformState>* states) {
  if (states == nullptr) return;
  for (const UvAnimationSeparate& separate : animation.m_animationSeparates) {
    // A new state per separate, stored whole, so a later one for the same mesh replaces the
    // earlier with both its channels. A separate not started yet also gets an entry, with no
    // channel set.
    UvTransformState state;
    EvaluateSeparate(separate, time, &state);
    (*states)[separate.m_meshName] = state;
  }
}

// An unknown name leaves the stored states as they are.
void UvAnimationHandle::UpdateNamed(const std::string& name, float time) {
  auto found = named_.find(name);
  if (found != named_.end()) EvaluateUvAnimation(found->second, time, &named_states_);
}

// Animations run in the order added, so on a shared mesh the last one's state remains.
void UvAnimationHandle::UpdateContinuous(float time) {
  for (const UvAnimation& animation : continuous_) EvaluateUvAnimation(animation, time, &continuous_states_);
}

// True means that an entry exists, not that a channel is set. A named entry replaces a continuous
// one as a whole, without merging channels.
bool UvAnimationHandle::GetMeshUvState(const std::string& mesh, UvTransformState* state) const {
  if (state == nullptr) return false;
  *state = UvTransformState();
  bool held = false;
  auto continuous = continuous_states_.find(mesh);
  if (continuous != continuous_states_.end()) {
    *state = continuous->second;
    held = true;
  }
  auto named = named_states_.find(mesh);
  if (named != named_states_.end()) {
    *state = named->second;
    held = true;
  }
  return held;
}

// --- resource ------------------------------------------------------------------------------

UvEntityResource::UvEntityResource() { UV_LOG("UvEntityResource Create"); }

UvEntityResource::~UvEntityResource() { UV_LOG("UvEntityResource Destroy"); }

// Evaluated animation states are not part of this; they stay until ClearStates().
void UvEntityResource::ResetUvData() {
  custom_textures_.Reset();
  mapping_.Reset();
  animation_.Reset();
}

// Records are added in configuration order, which matters because the first mapping of a mesh's
// channel and the first animation of a name win.
void UvEntityResource::SetConfig(const UvConfig& config) {
  ResetUvData();
  for (const UvMappingInfo& info : config.mappings) mapping_.AddUvMappingInfo(info);
  for (const UvCustomTextureInfo& info : config.textures) custom_textures_.AddCustomTextureInfo(info);
  for (const UvAnimation& animation : config.animations) animation_.AddUvAnimation(animation, config.version);
}

#undef UV_LOG

}  // namespace renderer
