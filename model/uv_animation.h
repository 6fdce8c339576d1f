// The UV animation runtime: per-mesh texture-coordinate mappings and
// animations of the UV offset and scale, read from a UV animation pack's
// configuration, and the glTF resource that carries them.
//
// An animation is a list of separates, each driving one mesh channel with
// linear key frames after a delay, at a speed and for a number of plays (or
// for ever). Continuous animations (configuration version below 2) play
// whenever the model's UV animations run; named ones (version 2) play as
// items of the model's animation tracks. The per-mesh queries give the
// render effects the current offset and scale per channel (a named state
// replaces a continuous one) and the first mapping record per channel.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/gltf_resource.h"
#include "model/uv_pack.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class RenderSystem;
class ResourceQueue;
class Texture;
class TextureResource;
}  // namespace vitrel

namespace renderer {

// Texture-coordinate channels of a mesh.
inline constexpr int32_t kUvChannelCount = kUvMaxChannel + 1;
// Shortest play length and the margin kept inside it, in seconds: a
// separate whose key frames all sit at time 0 shows its first frame instead
// of dividing by a zero length.
inline constexpr float kUvMinPlayTime = 0.0001f;
// A separate needs two key frames to make a segment.
inline constexpr size_t kUvMinKeyFrames = 2;

struct UvTransformState {
  uint8_t set[kUvChannelCount] = {0, 0};
  float offset[kUvChannelCount][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
  float scale[kUvChannelCount][2] = {{1.0f, 1.0f}, {1.0f, 1.0f}};
};

struct UvMappingState {
  uint8_t set[kUvChannelCount] = {0, 0};
  int32_t type[kUvChannelCount] = {0, 0};
  float direction_u[kUvChannelCount][3] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
  float direction_v[kUvChannelCount][3] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
};

// How texture coordinates of mesh channels are generated.
class UvMappingHandle {
 public:
  // Appends the record, logged. Records of a channel other than 0 or 1 are
  // dropped (the configuration reader drops them already).
  void AddUvMappingInfo(const UvMappingInfo& info);
  // The first record per channel of `mesh`; unset channels are zero.
  void GetMeshUvMapping(const std::string& mesh, UvMappingState* state) const;
  void Reset() { mappings_.clear(); }
  size_t Size() const { return mappings_.size(); }

 private:
  std::vector<UvMappingInfo> mappings_;
};

// The custom textures of one mesh, in record order: kind, channel, texture
// and colour factor of each (lists kept between queries).
struct UvCustomTextureList {
  std::vector<int32_t> types;
  std::vector<int32_t> channels;
  std::vector<vitrel::Texture*> textures;
  std::vector<std::array<float, 4>> factors;
  void Clear();
};

// Extra textures of mesh channels, with a colour factor. A record's image
// bytes wait until the first query with a render system turns them into a
// texture (once; bytes that do not decode leave the record without one).
class UvCustomTextureHandle {
 public:
  UvCustomTextureHandle();
  ~UvCustomTextureHandle();
  UvCustomTextureHandle(const UvCustomTextureHandle&) = delete;
  UvCustomTextureHandle& operator=(const UvCustomTextureHandle&) = delete;

  // Appends the record, logged. Records of a channel other than 0 or 1 are
  // dropped.
  void AddCustomTextureInfo(const UvCustomTextureInfo& info);
  // Gives each record a copy of the pack image its m_texUri names (the full
  // entry name).
  void AttachTextureData(const std::map<std::string, std::vector<uint8_t>>& images);
  // Every record holding image bytes gets a new texture from them (its
  // previous one released); the bytes are freed either way. Nothing without
  // a render system and a queue.
  void BuildTextures(vitrel::RenderSystem* render_system, vitrel::ResourceQueue* queue);
  // A texture decoded from `data` whose upload the queue's render thread
  // runs; null (logged) for no data, bytes that do not decode or no render
  // system or queue. `resource` receives the upload's resource.
  static vitrel::SmartPtr<vitrel::Texture> CreateTexture(vitrel::RenderSystem* render_system,
                                                         vitrel::ResourceQueue* queue, const std::vector<uint8_t>& data,
                                                         vitrel::SmartPtr<vitrel::TextureResource>* resource);
  // BuildTextures, then the textures of `mesh` when it is animated (a mesh
  // without an active UV animation has none).
  void GetMeshCustomTextures(vitrel::RenderSystem* render_system, vitrel::ResourceQueue* queue, const std::string& mesh,
                             bool animated, UvCustomTextureList* list);
  void Reset();
  size_t Size() const { return records_.size(); }
  // Whether record `index` holds image bytes not turned into a texture yet.
  bool HasPendingImage(size_t index) const { return index < records_.size() && !records_[index].image.empty(); }

 private:
  struct Record {
    UvCustomTextureInfo info;
    std::vector<uint8_t> image;
    vitrel::SmartPtr<vitrel::Texture> texture;
    vitrel::SmartPtr<vitrel::TextureResource> resource;
  };
  std::vector<Record> records_;
  bool pending_ = false;
};

// The six UV vectors the model stages read, per channel c: (offset, scale)
// at 3c, then direction U and direction V, each with w 1.0 for a mapping of
// type 1 (texture coordinates generated from the position) and 0.0 else.
void FillUvVectors(const UvTransformState& transform, const UvMappingState& mapping, float vectors[6][4]);

// The UV animations of a model and the per-mesh states they write.
class UvAnimationHandle {
 public:
  // Logged with its separates. A version below kUvNamedAnimationVersion
  // appends a continuous animation; otherwise the animation is named (a
  // second animation of a name already held is dropped).
  void AddUvAnimation(const UvAnimation& animation, int32_t version);
  // Empties the animation lists; the per-mesh states stay.
  void Reset();

  bool IsNamedAnimation(const std::string& name) const { return named_.count(name) != 0; }
  std::vector<std::string> NamedAnimationNames() const;
  size_t ContinuousCount() const { return continuous_.size(); }
  // The latest last key frame time over the named animation's separates
  // that have two key frames or more; 0 for none.
  float Duration(const std::string& name) const;

  // The named animation `name` (when there is one) at `time` seconds into
  // the named states.
  void UpdateNamed(const std::string& name, float time);
  // Every continuous animation at `time` seconds into the continuous states.
  void UpdateContinuous(float time);
  // Forgets every per-mesh state.
  void ClearStates();

  // The state of `mesh`: reset, then its continuous state, then its named
  // state in place of that. True when either held the mesh.
  bool GetMeshUvState(const std::string& mesh, UvTransformState* state) const;

  // One separate at `time` seconds into its channel of `state`: nothing
  // when the channel is set already, before the delay, with fewer than two
  // key frames, or after its plays; else the linear blend of the segment
  // around the looped time, and the channel's flag.
  static void EvaluateSeparate(const UvAnimationSeparate& separate, float time, UvTransformState* state);
  // Each separate from a reset state, stored under its mesh (a later
  // separate of a mesh replaces an earlier one's state).
  static void EvaluateUvAnimation(const UvAnimation& animation, float time,
                                  std::unordered_map<std::string, UvTransformState>* states);

 private:
  std::vector<UvAnimation> continuous_;
  std::unordered_map<std::string, UvAnimation> named_;
  std::unordered_map<std::string, UvTransformState> named_states_;
  std::unordered_map<std::string, UvTransformState> continuous_states_;
};

// The glTF resource of a UV-animated model: the decoded model and the
// mapping and animation records of its pack's configuration.
class UvEntityResource : public md::GLTFResource {
 public:
  UvEntityResource();
  ~UvEntityResource() override;

  // Empties the record lists (the per-mesh states stay).
  void ResetUvData();
  // The configuration's records in place of the held ones.
  void SetConfig(const UvConfig& config);

  UvMappingHandle& GetMappingHandle() { return mapping_; }
  const UvMappingHandle& GetMappingHandle() const { return mapping_; }
  UvAnimationHandle& GetAnimationHandle() { return animation_; }
  const UvAnimationHandle& GetAnimationHandle() const { return animation_; }
  UvCustomTextureHandle& GetCustomTextureHandle() { return custom_textures_; }

 private:
  UvCustomTextureHandle custom_textures_;
  UvMappingHandle mapping_;
  UvAnimationHandle animation_;
};

}  // namespace renderer
