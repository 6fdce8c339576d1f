// The image-based light of glTF models: the BRDF look-up table and the
// specular (radiance, with its mip levels) and diffuse (irradiance) cube
// maps, with the environment rotation. The PBR batch effects hand it to
// their renderers; the lit PBR techniques sample its cube maps and read its
// rotation and mip count from its "PipelineIBL" block, which the main
// view's pipeline uploads once the light is registered there.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "render/base/ref_counted.h"
#include "render/math/math.h"
#include "render/pipeline/lighting/ibl_parameters.h"
#include "render/pipeline/pipeline_blocks.h"
#include "render/resources/texture_resource.h"

namespace vitrel {
class Framework;
class RenderSystem;
class ResourceQueue;
class Texture;
class TextureResource;
}  // namespace vitrel

namespace md {
struct IBLTextureResult;
struct TextureDataInfo;
}  // namespace md

namespace renderer {

// The environment rotation a light starts with: -90 degrees about x (the
// packs' cube maps are y-up, the map is z-up).
extern const float kModelIblDefaultRotation[16];

// Sampler presets of the pack's textures: linear and clamped; the specular
// map also between its levels.
inline constexpr int32_t kIblSamplerPreset = 5;
inline constexpr int32_t kIblMipSamplerPreset = 8;

// The texture resource of one image of an IBL pack with its level
// information: the levels it was made with and whether it is a cube map.
class IblTextureResource : public vitrel::TextureResource {
 public:
  IblTextureResource(int32_t levels, bool cube_map);
  ~IblTextureResource() override;
  int32_t GetLevels() const { return levels_; }
  bool IsCubeMap() const { return cube_map_; }

 private:
  int32_t levels_;
  bool cube_map_;
};

// A texture resource of `info` (2-D or cube map, with its levels) committed
// to `queue`, whose render thread creates its texture; null when the image
// is not what its description claims (md::IblParseHelper::CheckTextureSize)
// or the render system or the queue refuses it.
vitrel::SmartPtr<IblTextureResource> MakeIblTextureResource(const md::TextureDataInfo& info,
                                                            vitrel::RenderSystem* render_system,
                                                            vitrel::ResourceQueue* queue, int32_t sampler_preset);

class ModelImageBasedLight : public vitrel::IblShParameters {
 public:
  ModelImageBasedLight();
  ~ModelImageBasedLight() override;

  // The light of three textures: the diffuse and specular cube maps and the
  // look-up table, `mip_count` levels in the specular one. False (nothing
  // kept) for a missing texture or a negative count.
  bool SetTextures(vitrel::Texture* diffuse, vitrel::Texture* specular, vitrel::Texture* lut, int32_t mip_count);
  // The light of a decoded pack: its three textures made through the
  // render system and uploaded by the queue's render thread. False for a
  // pack that is not valid or a texture that cannot be made.
  bool SetPack(const md::IBLTextureResult& pack, vitrel::RenderSystem* render_system, vitrel::ResourceQueue* queue);

  vitrel::Texture* GetDiffuse() const { return diffuse_.Get(); }
  vitrel::Texture* GetSpecular() const { return specular_.Get(); }
  vitrel::Texture* GetLut() const { return lut_.Get(); }
  bool HasTextures() const { return diffuse_ && specular_ && lut_; }
  // The environment rotation (its upper-left 3 x 3).
  void SetMatrix(const vitrel::Matrix4x4f& matrix);
  // Lists the light with the pipeline of `framework`'s main view, once; false
  // while the view has no pipeline. The light then also holds an
  // environment of that pipeline: the frame's environment values with the
  // radiance map switched on, so that the lit techniques sample this
  // light's cube maps whether or not the map's own style uses one.
  bool Register(vitrel::Framework* framework);
  bool IsRegistered() const { return registered_; }
  // The registered light's environment (null before); SyncEnvironment
  // copies the frame's current values into it (logic thread, each layout).
  vitrel::EnvironmentParam* GetEnvironment() const { return environment_.Get(); }
  void SyncEnvironment();

 private:
  vitrel::SmartPtr<vitrel::Texture> diffuse_;
  vitrel::SmartPtr<vitrel::Texture> specular_;
  vitrel::SmartPtr<vitrel::Texture> lut_;
  vitrel::SmartPtr<IblTextureResource> uploads_[3];
  vitrel::SmartPtr<vitrel::EnvironmentParam> environment_;
  // The frame's own environment (held: the light may outlive the pipeline).
  vitrel::SmartPtr<vitrel::EnvironmentParam> frame_environment_;
  bool registered_ = false;
};

}  // namespace renderer
