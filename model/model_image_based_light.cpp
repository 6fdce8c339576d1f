/*
 * Turns a decoded pack, or three ready textures, into a light that the pipeline can list. SetPack
 * makes and commits one texture resource per image, then passes the textures to SetTextures, which
 * checks them and fills the inherited parameter block. Register adds the light to the main
 * pipeline's registry and creates its environment, which SyncEnvironment refills from the frame's
 * values. Textures and registration do not depend on each other's order.
 */
#include "model/model_image_based_light.h"

#include <string.h>

#include "model/ibl_pack.h"
#include "model/model_log.h"
#include "model/model_names.h"
#include "render/base/log.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_pipeline.h"
#include "render/resources/texture_resource.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace renderer {

// Stored column by column, as SetMatrix indexes it: the third column sends the map's up axis (0,
// 0, 1) to (0, 1, 0), which is up in the cube maps.
const float kModelIblDefaultRotation[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};

namespace {

constexpr int32_t kIblTextureTraceId = 3034;
// Slots of the three images in the uploads array.
constexpr size_t kIblLut = 0;
constexpr size_t kIblSpecular = 1;
constexpr size_t kIblDiffuse = 2;

}  // namespace

IblTextureResource::IblTextureResource(int32_t levels, bool cube_map)
    : vitrel::TextureResource(0), levels_(levels), cube_map_(cube_map) {}

IblTextureResource::~IblTextureResource() = default;

vitrel::SmartPtr<IblTextureResource> MakeIblTextureResource(const md::TextureDataInfo& info,
                                                            vitrel::RenderSystem* render_system,
                                                            vitrel::ResourceQueue* queue, int32_t preset) {
  // The pixels must be exactly what the description makes the upload read.
  if (!md::IblParseHelper::CheckTextureSize(info) || render_system == nullptr || queue == nullptr) return nullptr;
  auto texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(render_system->CreateTexture());
  // The size is passed on as 32 bits, so a larger buffer would be cut: 4 GiB plus 16 bytes would
  // arrive as 16.
  if (!texture || info.pixels.size() > UINT32_MAX) return nullptr;
  vitrel::ImageData image;
  image.width = info.desc.width;
  image.height = info.desc.height;
  image.mip_levels = info.desc.level_count;
  image.format = vitrel::kPixelFormatRGBA8;
  image.data.Attach(const_cast<uint8_t*>(info.pixels.data()), static_cast<uint32_t>(info.pixels.size()));
  // level_count counts the levels beyond the base image. With 0 there are no mipmaps and the
  // resource records 1 level; with 4 it records 5.
  const bool levels = info.desc.level_count > 0;
  const bool cube = info.desc.resource_type == vitrel::TextureDesc::kTypeTextureCube;
  auto resource = vitrel::MakeSmart<IblTextureResource>(info.desc.level_count + 1, cube);
  // The order matters: the commit comes last, so the queue never receives a resource whose setup
  // or sampler preset failed.
  if (!resource->Initialize(texture.Get(), image, levels, kIblTextureTraceId,
                            static_cast<vitrel::GPUResourceType>(info.desc.resource_type)) ||
      !resource->SetSamplerPreset(preset) || !queue->Commit(resource.Get(), true)) {
    return nullptr;
  }
  return resource;
}

namespace {

// Returns the texture and leaves its resource in the out parameter; on failure both are null.
vitrel::SmartPtr<vitrel::Texture> Upload(const md::TextureDataInfo& info, vitrel::RenderSystem* render_system,
                                         vitrel::ResourceQueue* queue, int32_t preset,
                                         vitrel::SmartPtr<IblTextureResource>* upload) {
  *upload = MakeIblTextureResource(info, render_system, queue, preset);
  return *upload ? (*upload)->GetTexture() : nullptr;
}

}  // namespace

// Gives the light a usable rotation before SetMatrix is called.
ModelImageBasedLight::ModelImageBasedLight() { SetRotation(kModelIblDefaultRotation); }

ModelImageBasedLight::~ModelImageBasedLight() = default;

// Everything is checked before the first store, so a refused call leaves the earlier textures and
// count in place.
bool ModelImageBasedLight::SetTextures(vitrel::Texture* diffuse, vitrel::Texture* specular, vitrel::Texture* lut,
                                       int32_t mip_count) {
  if (diffuse == nullptr || specular == nullptr || lut == nullptr || mip_count < 0) return false;
  diffuse_ = diffuse;
  specular_ = specular;
  lut_ = lut;
  Values().mip_count = mip_count;
  // The base class receives the two cube maps; the look-up table is kept here for GetLut.
  SetCubeMaps(diffuse, specular);
  return true;
}

bool ModelImageBasedLight::SetPack(const md::IBLTextureResult& pack, vitrel::RenderSystem* render_system,
                                   vitrel::ResourceQueue* queue) {
  if (!pack.IsValid() || pack.specular.desc.resource_type != vitrel::TextureDesc::kTypeTextureCube ||
      pack.diffuse.desc.resource_type != vitrel::TextureDesc::kTypeTextureCube) {
    MD_LOGI(md::kModelLogModule, md::kModelLogTagIbl, "IBL pack is not valid");
    return false;
  }
  // Held locally until all three have succeeded, so a failure does not replace the resources of an
  // earlier pack.
  vitrel::SmartPtr<IblTextureResource> uploads[3];
  vitrel::SmartPtr<vitrel::Texture> lut =
      Upload(pack.brdf_lut, render_system, queue, kIblSamplerPreset, &uploads[kIblLut]);
  vitrel::SmartPtr<vitrel::Texture> specular =
      Upload(pack.specular, render_system, queue, kIblMipSamplerPreset, &uploads[kIblSpecular]);
  vitrel::SmartPtr<vitrel::Texture> diffuse =
      Upload(pack.diffuse, render_system, queue, kIblSamplerPreset, &uploads[kIblDiffuse]);
  // Failed uploads are not tested one by one: they arrive as null and SetTextures refuses them.
  // The count includes the base level, so a level_count of 4 gives 5.
  if (!SetTextures(diffuse.Get(), specular.Get(), lut.Get(), pack.specular.desc.level_count + 1)) {
    MD_LOGI(md::kModelLogModule, md::kModelLogTagIbl, "IBL textures not created");
    return false;
  }
  for (size_t i = 0; i < 3; ++i) uploads_[i] = uploads[i];
  return true;
}

// Replaces the default rotation rather than multiplying with it, so an identity matrix also
// removes the -90 degree turn. The fourth row and column keep their identity values; a translation
// in m[12] to m[14] is ignored.
void ModelImageBasedLight::SetMatrix(const vitrel::Matrix4x4f& matrix) {
  float rotation[16];
  memcpy(rotation, kModelIblDefaultRotation, sizeof rotation);
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) rotation[c * 4 + r] = matrix.m[c * 4 + r];
  }
  SetRotation(rotation);
}

// A failed attempt changes nothing, so it can be repeated until the view has a suitable pipeline.
// Once registered, further calls return true without adding the light again, whichever framework
// they pass.
bool ModelImageBasedLight::Register(vitrel::Framework* framework) {
  if (registered_) return true;
  vitrel::RenderView* view = framework != nullptr ? framework->GetRenderView() : nullptr;
  auto* pipeline = view != nullptr ? dynamic_cast<vitrel::RenderPipeline*>(view->GetMainPipeline()) : nullptr;
  vitrel::PipelineContext* context = pipeline != nullptr ? pipeline->GetContext() : nullptr;
  if (context == nullptr) return false;
  context->GetIblRegistry()->Add(this);
  vitrel::EnvironmentParamRegistry* environments = context->GetEnvironmentRegistry();
  frame_environment_ = environments->GetOwn();
  environment_ = environments->Create();
  registered_ = true;
  // Fills the new environment at once, so it holds the frame's values before the first layout
  // syncs it. Both environments must be set by now, or the call does nothing.
  SyncEnvironment();
  return true;
}

// Works on a copy, so the switch set here does not reach the frame's own environment. The switch
// is set after copying, since the frame's value would otherwise overwrite it.
void ModelImageBasedLight::SyncEnvironment() {
  if (!environment_ || !frame_environment_) return;
  vitrel::EnvParamBlockData values = frame_environment_->GetValues();
  values.use_radiance_map = 1.0f;
  environment_->SetValues(values);
}

}  // namespace renderer
