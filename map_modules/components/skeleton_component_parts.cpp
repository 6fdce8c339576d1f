/*
 * Holds what a skeleton component is asked to show or play until a skeleton instance can take it.
 * The look setters only check and copy their input; apply later hands the pending requests to the
 * instance in a fixed order and clears them, making or finding the needed textures on the way. The
 * action part works alike: names and repeat counts are stored with a pending mark, and layout
 * turns them into one animation track on the attached instance, then drives the separate
 * playlists. Results of the instance's calls are mostly logged, while the play status goes back
 * through layout's reference argument.
 */
#include "map_modules/components/skeleton_component_parts.h"

#include <stdarg.h>
#include <stdio.h>

#include <algorithm>
#include <utility>

#include "glyph/resource/map_image.h"
#include "glyph/text/string_hash_key.h"
#include "model/gltf_entity_batches.h"
#include "model/ibl_pack.h"
#include "model/model_image_based_light.h"
#include "qtk/host_hooks.h"
#include "render/base/engine_types.h"
#include "render/base/log.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/texture_cache.h"
#include "render/resources/texture_resource.h"
#include "render/system/render_system.h"
#include "render/system/technique.h"
#include "render/system/texture.h"

namespace veld {

namespace {

constexpr char kSkeletonComponentTag[] = "overlay.sksleton";
constexpr char kSkeletonLogModule[] = "map";
constexpr uint32_t kSkeletonLogGroup = 2;
constexpr vitrel::LogChannel kSkeletonChannel = {kSkeletonLogGroup, kSkeletonLogModule, 1024};
constexpr uint32_t kRgbaBytes = 4;
// Replacement textures: linear, clamped (the skeleton's material preset).
constexpr int32_t kReplacementSamplerPreset = 5;
constexpr int32_t kReplacementTraceId = 31;

}  // namespace

// The variadic arguments are collected into a va_list because the channel's print call takes them
// in that form; va_end must run before the return.
void SkeletonComponentLog(uint32_t level, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVPrint(kSkeletonChannel, level, kSkeletonComponentTag, function, line, format, args);
  va_end(args);
}

void SkeletonComponentReport(const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVReport(kSkeletonChannel, kSkeletonComponentTag, function, line, format, args);
  va_end(args);
}

// Cuts the query part, so "a/b.bin?x=1" is logged as "a/b.bin". Without a '?' find returns npos
// and substr keeps the whole text.
std::string SkeletonUriForLog(const std::string& uri) { return uri.substr(0, uri.find('?')); }

// These are macros because __func__ and __LINE__ have to expand where the message is written;
// inside a helper function they would name the helper.
#define PARTS_LOG(...) SkeletonComponentLog(kSkeletonLogInfo, __func__, __LINE__, __VA_ARGS__)
#define PARTS_DETAIL(...) SkeletonComponentLog(kSkeletonLogDetail, __func__, __LINE__, __VA_ARGS__)
#define PARTS_ERROR(...) SkeletonComponentLog(kSkeletonLogError, __func__, __LINE__, __VA_ARGS__)
#define PARTS_REPORT(...) SkeletonComponentReport(__func__, __LINE__, __VA_ARGS__)

// --- look requests ----------------------------------------------------------------------

bool SkeletonLookRequests::SetBinaryIbl(const uint8_t* data, int32_t size, const std::string& uri) {
  PARTS_DETAIL("[this=%p]SetBinaryIbl data:%p,dataSize:%i,uri:%s", static_cast<void*>(this),
               static_cast<const void*>(data), size, SkeletonUriForLog(uri).c_str());
  // A refused call leaves an earlier pack that is still waiting untouched.
  if (data == nullptr || size <= 0) return false;
  // The bytes are copied because they are parsed only when apply runs, by which time the caller's
  // buffer may be gone.
  m_iblPack.assign(data, data + size);
  // The texture cache keys are hashed from this uri, so a pack without one gets a unique name;
  // with an empty name two unrelated packs would share the same keys and the second would show the
  // first one's textures.
  m_iblUri = uri.empty() ? "skeleton_ibl_uri_" + std::to_string(vitrel::NextUniqueId()) : uri;
  return true;
}

bool SkeletonLookRequests::setTexture(bool forMesh, const std::string& name, const uint8_t* data, uint32_t length,
                                      uint32_t width, uint32_t height) {
  PARTS_DETAIL("[this=%p]SetReplaceTexture %s:%s,dalaLength:%u,width:%u,height:%u", static_cast<void*>(this),
               forMesh ? "meshName" : "materialName", name.c_str(), length, width, height);
  if (data == nullptr || name.empty() || length == 0 || width == 0 || height == 0) return false;
  // The pixels are read as width x height RGBA: a shorter buffer would be
  // read past its end.
  if (width > kSkeletonMaxTextureSide || height > kSkeletonMaxTextureSide) return false;
  // The product is formed in 64 bits, so large sides cannot wrap around and pass the length test.
  // A 256 x 128 image needs 256 * 128 * 4 = 131072 bytes.
  const uint64_t needed = static_cast<uint64_t>(width) * height * kRgbaBytes;
  if (length < needed) return false;
  // There is one replacement slot for raw pixels and overlay textures together: a new request
  // discards one not yet applied. The reset also clears the overlay texture pointer, whose null
  // value tells updateReplaceTexture to use the pixels.
  m_texture.reset();
  m_texture.forMesh = forMesh;
  m_texture.name = name;
  // Only the needed bytes are kept; a longer buffer's tail is ignored.
  m_texture.data.assign(data, data + needed);
  m_texture.width = width;
  m_texture.height = height;
  return true;
}

// Shares the single pending slot with setTexture. The overlay texture pointer serves later only as
// the mark that no pixels are to be uploaded; what the material gets is renderTexture, and when
// that is null the request ends in a logged error at apply.
bool SkeletonLookRequests::setSkeletonMaterialByOverlayTexture(const std::string& name, IOverlayTexture* texture,
                                                               bool forMesh, vitrel::Texture* renderTexture) {
  PARTS_LOG("[this=%p]SetReplaceTexture materialName:%s fomesh:%d", static_cast<void*>(this), name.c_str(),
            forMesh ? 1 : 0);
  if (texture == nullptr || name.empty()) return false;
  m_texture.reset();
  m_texture.forMesh = forMesh;
  m_texture.name = name;
  m_texture.texture = texture;
  m_texture.renderTexture = renderTexture;
  return true;
}

// One part description waits at a time, so a second call before apply replaces the first even when
// it names another mesh.
bool SkeletonLookRequests::setMeshPartDesc(const std::string& meshName, bool visible, float alpha) {
  if (meshName.empty()) return false;
  m_meshPart.reset();
  m_meshPart.meshName = meshName;
  m_meshPart.visible = visible;
  m_meshPart.alpha = alpha;
  return true;
}

void SkeletonLookRequests::setCustomMaterials(std::vector<SkeletonMaterialItem> meshMaterials,
                                              std::vector<SkeletonMaterialItem> materials) {
  m_meshMaterials = std::move(meshMaterials);
  m_materials = std::move(materials);
  // The flag, not the list sizes, marks the request: two empty lists are still consumed by apply,
  // with nothing to set. Both lists are replaced as a whole, never merged with those waiting.
  m_customMaterialsPending = true;
}

// Clearing a vector keeps its capacity, so shrink_to_fit asks for the memory of the pack to be
// given back. The emptied pack also tells apply that no lighting request is waiting.
void SkeletonLookRequests::clearPack() {
  m_iblPack.clear();
  m_iblPack.shrink_to_fit();
}

vitrel::GraphicsResource* SkeletonLookRequests::heldIblTexture(size_t which) const {
  return which < kSkeletonIblTextures ? m_iblTextures[which].Get() : nullptr;
}

namespace {

// The level information of a cached lighting texture: its level count when
// it is a cube map made from a pack, else 0 (not valid).
int32_t CubeLevels(vitrel::GraphicsResource* resource) {
  // The cast gives null for a null resource and for another resource type, so both end as 0
  // levels, which updateIbl refuses.
  auto* ibl = dynamic_cast<renderer::IblTextureResource*>(resource);
  return ibl != nullptr && ibl->IsCubeMap() ? ibl->GetLevels() : 0;
}

// Whether nothing but the cache and `holders` more references hold
// `resource` (the count is biased: kRefCountBias is one reference).
bool HeldOnlyByCacheAnd(const vitrel::GraphicsResource* resource, int32_t holders) {
  // The bias itself stands for the cache's reference, so with holders = 1 the count must be
  // exactly kRefCountBias + 1; one more user anywhere makes the test fail.
  return resource != nullptr && resource->GetRefCount() == vitrel::kRefCountBias + holders;
}

}  // namespace

// Looks the three lighting textures up in the shared cache by uri and parses the pack only when at
// least one is missing. The textures found or made are then held by this object, replacing the
// former ones, and are given to the instance. A failure while parsing or making them returns
// before the held textures change.
bool SkeletonLookRequests::updateIbl(vitrel::Framework* framework, renderer::ISkeleton* instance) {
  vitrel::TextureCache* cache = framework != nullptr ? framework->GetTextureCache() : nullptr;
  if (cache == nullptr || instance == nullptr) return false;
  const char* const prefixes[kSkeletonIblTextures] = {kSkeletonIblSpecularPrefix, kSkeletonIblDiffusePrefix,
                                                      kSkeletonIblBrdfPrefix};
  uint64_t keys[kSkeletonIblTextures];
  vitrel::SmartPtr<vitrel::GraphicsResource> found[kSkeletonIblTextures];
  bool missing = false;
  for (size_t i = 0; i < kSkeletonIblTextures; ++i) {
    // The key uses the full uri with its query, unlike the log text, so two uris that differ only
    // in the query get separate textures.
    keys[i] = StringToHashKey(prefixes[i] + m_iblUri);
    found[i] = cache->Find(keys[i]);
    missing = missing || !found[i];
  }
  const std::string uri = SkeletonUriForLog(m_iblUri);
  if (missing) {
    md::IBLTextureResult parsed;
    md::IblParseHelper::ParseIbl(m_iblPack.data(), m_iblPack.size(), &parsed);
    PARTS_LOG("[this=%p]Parse Ibl data parsing: %s", static_cast<void*>(this), uri.c_str());
    // The arrays here, the prefixes and the sampler presets are all read with the same index, in
    // the order specular, diffuse, BRDF table. Changing the order of one means changing all of
    // them and the index constants.
    const md::TextureDataInfo* images[kSkeletonIblTextures] = {&parsed.specular, &parsed.diffuse, &parsed.brdf_lut};
    // All three images must parse and pass the size check, even when only one of the textures is
    // missing from the cache.
    bool fit = parsed.IsValid();
    for (const md::TextureDataInfo* image : images) fit = fit && md::IblParseHelper::CheckTextureSize(*image);
    if (!fit) {
      PARTS_REPORT("[this=%p]Parse Ibl data failed:[%p, %u, %u, %u], [%p, %u, %u, %u], [%p, %u, %u, %u]",
                   static_cast<void*>(this), static_cast<const void*>(parsed.specular.pixels.data()),
                   parsed.specular.desc.width, parsed.specular.desc.height, parsed.specular.desc.level_count + 1u,
                   static_cast<const void*>(parsed.diffuse.pixels.data()), parsed.diffuse.desc.width,
                   parsed.diffuse.desc.height, parsed.diffuse.desc.level_count + 1u,
                   static_cast<const void*>(parsed.brdf_lut.pixels.data()), parsed.brdf_lut.desc.width,
                   parsed.brdf_lut.desc.height, parsed.brdf_lut.desc.level_count + 1u);
      return false;
    }
    const int32_t presets[kSkeletonIblTextures] = {renderer::kIblMipSamplerPreset, renderer::kIblSamplerPreset,
                                                   renderer::kIblSamplerPreset};
    for (size_t i = 0; i < kSkeletonIblTextures; ++i) {
      // A texture that is already cached is kept, so other skeletons using the same uri go on
      // sharing it.
      if (found[i]) continue;
      vitrel::SmartPtr<renderer::IblTextureResource> made = renderer::MakeIblTextureResource(
          *images[i], framework->GetRenderSystem(), framework->GetResourceQueue(), presets[i]);
      // The pointer is taken from what Add returns, so the code goes on with the cache's entry. If
      // making a texture fails, the slot stays null and the loop below ends the update.
      if (made) found[i] = cache->Add(keys[i], made.Get());
    }
    for (size_t i : {kSkeletonIblSpecular, kSkeletonIblDiffuse}) {
      const char* what = i == kSkeletonIblSpecular ? "specularCubmap" : "diffuseCubmap";
      if (images[i]->desc.resource_type == vitrel::TextureDesc::kTypeTextureCube) {
        PARTS_LOG("[this=%p]%s register: %s, level: %d", static_cast<void*>(this), what, uri.c_str(),
                  images[i]->desc.level_count + 1);
      } else {
        PARTS_LOG("[this=%p]%s type error: %s", static_cast<void*>(this), what, uri.c_str());
      }
    }
    for (const vitrel::SmartPtr<vitrel::GraphicsResource>& texture : found) {
      if (!texture) {
        PARTS_ERROR("[this=%p]ibl texture resource generate failed!", static_cast<void*>(this));
        return false;
      }
    }
  }
  // New textures: the old ones leave the cache when only it and this
  // component hold them.
  bool changed = false;
  for (size_t i = 0; i < kSkeletonIblTextures; ++i) changed = changed || found[i].Get() != m_iblTextures[i].Get();
  if (changed) {
    for (size_t i = 0; i < kSkeletonIblTextures; ++i) {
      // (The look-up's own reference is gone before the count is read.)
      const bool cached = m_iblTextures[i] && cache->Find(m_iblKeys[i]).Get() == m_iblTextures[i].Get();
      if (cached && HeldOnlyByCacheAnd(m_iblTextures[i].Get(), 1)) cache->Remove(m_iblKeys[i]);
      m_iblTextures[i] = found[i];
      m_iblKeys[i] = keys[i];
    }
  }
  // Both cube maps must report at least one level, but only the specular count is passed on to the
  // instance.
  const int32_t specular_levels = CubeLevels(found[kSkeletonIblSpecular].Get());
  const int32_t diffuse_levels = CubeLevels(found[kSkeletonIblDiffuse].Get());
  if (specular_levels <= 0) {
    PARTS_ERROR("[this=%p]specluarCubemap plus info not valid: %s, level: %d", static_cast<void*>(this), uri.c_str(),
                specular_levels);
    return false;
  }
  if (diffuse_levels <= 0) {
    PARTS_ERROR("[this=%p]diffuseCubemap plus info not valid: %s, level: %d", static_cast<void*>(this), uri.c_str(),
                diffuse_levels);
    return false;
  }
  PARTS_LOG("[this=%p]SetIBL: %s", static_cast<void*>(this), uri.c_str());
  // The texture resources, whose render textures the instance draws with.
  return instance->SetIBL(framework, m_iblUri, found[kSkeletonIblDiffuse].Get(), found[kSkeletonIblSpecular].Get(),
                          found[kSkeletonIblBrdf].Get(), specular_levels);
}

// Makes a material that carries only the replacement as its base colour texture and sets it on the
// named mesh or the named material. The texture is either the overlay's render texture or one
// created here from the stored pixels.
void SkeletonLookRequests::updateReplaceTexture(vitrel::Framework* framework, renderer::ISkeleton* instance) {
  vitrel::SmartPtr<vitrel::Texture> texture = m_texture.renderTexture;
  if (m_texture.texture == nullptr) {
    // Raw pixels: a texture the framework's resource queue creates (no key,
    // not cached).
    vitrel::RenderSystem* rs = framework != nullptr ? framework->GetRenderSystem() : nullptr;
    vitrel::ResourceQueue* queue = framework != nullptr ? framework->GetResourceQueue() : nullptr;
    texture = rs != nullptr ? vitrel::SmartPtr<vitrel::Texture>::Adopt(rs->CreateTexture()) : nullptr;
    vitrel::ImageData image;
    // The narrowing to 16 bits depends on the side limit checked in setTexture: raising
    // kSkeletonMaxTextureSide above 65535 would cut off the high bits here.
    image.width = static_cast<uint16_t>(m_texture.width);
    image.height = static_cast<uint16_t>(m_texture.height);
    image.format = vitrel::kPixelFormatRGBA8;
    image.data.Attach(m_texture.data.data(), static_cast<uint32_t>(m_texture.data.size()));
    auto resource = vitrel::MakeSmart<vitrel::TextureResource>(0);
    // The tests run from left to right and stop at the first failure, so the sampler preset is set
    // only on an initialized resource and only a fully set up one is committed to the queue.
    if (!texture || queue == nullptr ||
        !resource->Initialize(texture.Get(), image, false, kReplacementTraceId, vitrel::GPU_RES_TEXTURE) ||
        !resource->SetSamplerPreset(kReplacementSamplerPreset) || !queue->Commit(resource.Get(), true)) {
      texture = nullptr;
    } else {
      // The resource is not put into the cache, so this member keeps a reference to it after the
      // call. On a failure the member still holds the former replacement.
      m_replacement = resource;
    }
  }
  if (!texture || instance == nullptr) {
    PARTS_ERROR("[this=%p]replacement texture not made: %s", static_cast<void*>(this), m_texture.name.c_str());
    return;
  }
  PARTS_LOG("[this=%p]SetMaterialTextureColor", static_cast<void*>(this));
  auto material = vitrel::MakeSmart<renderer::ModelMaterial>();
  material->textures[renderer::kMaterialTextureBaseColor] = texture;
  for (float& channel : material->color) channel = 0.0f;
  const bool set = m_texture.forMesh ? instance->SetMeshMaterial(m_texture.name, material.Get())
                                     : instance->SetMaterial(m_texture.name, material.Get());
  if (!set) PARTS_ERROR("[this=%p]replacement texture not taken: %s", static_cast<void*>(this), m_texture.name.c_str());
}

// Builds one material from up to kSkeletonMaterialImages encoded images. An empty image leaves its
// slot alone, while one image that cannot be turned into a texture makes the whole result null, so
// no partly textured material is returned.
vitrel::SmartPtr<vitrel::RefCounted> SkeletonLookRequests::buildMaterial(vitrel::Framework* framework,
                                                                         const SkeletonMaterialItem& item) {
  static const char* const kFailures[kSkeletonMaterialImages] = {
      "[this=%p]basecolor image parse failed!", "[this=%p]normal image parse failed!",
      "[this=%p]mr image parse failed!", "[this=%p]emissive image parse failed!",
      "[this=%p]occlusion image parse failed!"};
  vitrel::TextureCache* cache = framework != nullptr ? framework->GetTextureCache() : nullptr;
  vitrel::RenderSystem* rs = framework != nullptr ? framework->GetRenderSystem() : nullptr;
  vitrel::ResourceQueue* queue = framework != nullptr ? framework->GetResourceQueue() : nullptr;
  auto material = vitrel::MakeSmart<renderer::ModelMaterial>();
  for (size_t slot = 0; slot < kSkeletonMaterialImages; ++slot) {
    const SkeletonMaterialImage& image = item.images[slot];
    if (image.bytes.empty()) continue;
    // Only the image's key decides on reuse: when the cache has an entry for it, the bytes are not
    // decoded. Different images therefore need different keys.
    const uint64_t key = StringToHashKey(image.key);
    vitrel::SmartPtr<vitrel::GraphicsResource> found = cache != nullptr ? cache->Find(key) : nullptr;
    if (!found) {
      zrc::CZvImageDecoder::DecodeImageDataResult decoded =
          zrc::CZvImageDecoder::decodeImageData(image.bytes.data(), image.bytes.size());
      if (decoded.pixels == nullptr || decoded.desc.width == 0 || decoded.desc.height == 0) {
        PARTS_ERROR(kFailures[slot], static_cast<void*>(this));
        return nullptr;
      }
      vitrel::ImageData pixels;
      pixels.width = decoded.desc.width;
      pixels.height = decoded.desc.height;
      pixels.format = vitrel::kPixelFormatRGBA8;
      pixels.data.Attach(decoded.pixels, static_cast<uint32_t>(decoded.length));
      auto texture = rs != nullptr ? vitrel::SmartPtr<vitrel::Texture>::Adopt(rs->CreateTexture()) : nullptr;
      auto resource = vitrel::MakeSmart<vitrel::TextureResource>(0);
      // A missing cache or queue is treated like a failed upload. The look-up above tolerates a
      // null cache, so this test is what protects the Add call below.
      if (!texture || cache == nullptr || queue == nullptr ||
          !resource->Initialize(texture.Get(), pixels, false, kReplacementTraceId, vitrel::GPU_RES_TEXTURE) ||
          !resource->SetSamplerPreset(kReplacementSamplerPreset) || !queue->Commit(resource.Get(), true)) {
        PARTS_ERROR(kFailures[slot], static_cast<void*>(this));
        return nullptr;
      }
      found = cache->Add(key, resource.Get());
    }
    // The cache holds resources of several types, and an entry found under the key need not be a
    // TextureResource; the cast rejects any other.
    auto* texture = dynamic_cast<vitrel::TextureResource*>(found.Get());
    if (texture == nullptr) return nullptr;
    // The slots are the model material's (base colour, normal,
    // metallic-roughness, emissive, occlusion).
    material->textures[slot] = texture->GetTexture();
    // The colour is set to ones only when a base colour image is given; otherwise the material
    // keeps the colour it was created with.
    if (slot == kSkeletonMaterialBaseColor) {
      for (float& channel : material->color) channel = 1.0f;
    }
  }
  return vitrel::SmartPtr<vitrel::RefCounted>(material.Get());
}

// Mesh materials are set before the named materials. An item that fails is logged and the loop
// goes on, so one bad entry does not stop the others; a material that could not be built reaches
// the instance as null.
void SkeletonLookRequests::updateCustomMaterial(vitrel::Framework* framework, renderer::ISkeleton* instance) {
  if (instance == nullptr) return;
  for (const SkeletonMaterialItem& item : m_meshMaterials) {
    const vitrel::SmartPtr<vitrel::RefCounted> material = buildMaterial(framework, item);
    if (!instance->SetMeshMaterial(item.name, material.Get())) {
      PARTS_ERROR("[this=%p]replace mesh material failed! %s", static_cast<void*>(this), item.name.c_str());
    }
  }
  for (const SkeletonMaterialItem& item : m_materials) {
    const vitrel::SmartPtr<vitrel::RefCounted> material = buildMaterial(framework, item);
    if (!instance->SetMaterial(item.name, material.Get())) {
      PARTS_ERROR("[this=%p]replace material failed! %s", static_cast<void*>(this), item.name.c_str());
    }
  }
}

// Each waiting request is used up by one call whatever its outcome, so a failed one is not tried
// again until it is set anew. The order matters when several wait: replacement texture, mesh part,
// custom materials, then the removal of all materials.
void SkeletonLookRequests::apply(vitrel::Framework* framework, renderer::ISkeleton* instance) {
  if (!m_iblPack.empty()) {
    updateIbl(framework, instance);
    clearPack();
    m_iblUri.clear();
    m_iblApplied = true;
  }
  if (m_texture.isPending()) {
    updateReplaceTexture(framework, instance);
    m_texture.reset();
  }
  if (m_meshPart.isPending()) {
    if (instance == nullptr || !instance->SetMeshPartDesc(m_meshPart.meshName, m_meshPart.visible, m_meshPart.alpha)) {
      PARTS_ERROR("[this=%p]mesh part not changed: %s", static_cast<void*>(this), m_meshPart.meshName.c_str());
    }
    m_meshPart.reset();
  }
  if (m_customMaterialsPending) {
    updateCustomMaterial(framework, instance);
    m_meshMaterials.clear();
    m_materials.clear();
    m_customMaterialsPending = false;
  }
  // The removal comes after the material steps, so when both are asked for before the same call it
  // is the last word.
  if (m_removeAllMaterials) {
    if (instance != nullptr) instance->RemoveAllMaterial();
    m_removeAllMaterials = false;
  }
}

// --- actions ----------------------------------------------------------------------------

bool SkeletonActions::addEventListener(Listener* listener, int64_t /*id*/, void* /*owner*/) {
  return m_playlists.addNodeListener(listener);
}

// Stores the list without checking it: there may be fewer repeats than names, and playConfigured
// then plays the extra names once. With play false the list is only remembered.
void SkeletonActions::configure(const std::vector<std::string>& names, const std::vector<int32_t>& repeats, bool play) {
  m_names = names;
  m_repeats = repeats;
  m_pending = play;
  m_replayOnReload = play;
}

bool SkeletonActions::setActionPlayList(const std::vector<std::string>& names, const std::vector<int32_t>& counts) {
  PARTS_LOG("[this=%p]setActionPlayList actionNames size:%zu, repeatTimes size:%zu", static_cast<void*>(this),
            names.size(), counts.size());
  // Unlike configure, this demands one count per name. A refused list leaves the earlier names and
  // the pending mark as they were.
  if (names.empty() || names.size() != counts.size()) return false;
  m_names = names;
  m_repeats = counts;
  m_pending = true;
  return true;
}

// Gives the configured names with their repeat counts, which is not the skeleton's own animation
// list; getActionListIfReady answers that one, with durations as the values.
void SkeletonActions::getActionList(std::vector<std::string>& names, std::vector<int32_t>& values) const {
  names = m_names;
  values = m_repeats;
}

// The outputs are emptied first, so a false answer never leaves old entries in them. Durations are
// cast to whole numbers, which drops any fraction.
bool SkeletonActions::getActionListIfReady(std::vector<std::string>& names, std::vector<int32_t>& values) const {
  names.clear();
  values.clear();
  if (!m_known) return false;
  for (const renderer::AnimationItemInfo& info : m_animations) {
    names.push_back(info.name);
    values.push_back(static_cast<int32_t>(info.duration));
  }
  return !names.empty();
}

bool SkeletonActions::getAnimationInfo(std::vector<renderer::AnimationItemInfo>* out) const {
  // On false the caller's list is left as it was, unlike in getActionListIfReady.
  if (out == nullptr || !m_known || m_animations.empty()) return false;
  *out = m_animations;
  return true;
}

int32_t SkeletonActions::addAnimationPlaylist(const std::vector<renderer::AnimationTrackInfo>& tracks, int32_t nodeType,
                                              int32_t nodeParam) {
  m_lastPlaylist = tracks;
  return m_playlists.addAnimationPlaylist(tracks, nodeType, nodeParam);
}

// The pointer is stored without taking ownership. A track id means something only to the instance
// that gave it, so detaching forgets it together with the animation list. The configured names and
// the pending mark stay, and a list still waiting can play once another instance is attached.
void SkeletonActions::attach(renderer::ISkeleton* instance) {
  m_instance = instance;
  if (instance == nullptr) {
    m_known = false;
    m_animations.clear();
    m_currentTrack = -1;
  }
}

// The known flag tells a list that was read and is empty from one not read yet; layout advances
// the playlists only when it is set.
void SkeletonActions::setAnimations(std::vector<renderer::AnimationItemInfo> animations, bool known) {
  m_animations = std::move(animations);
  m_known = known;
}

// Affects only the track made from the configured list; tracks the playlists added are not
// touched.
void SkeletonActions::pauseCurrent() {
  if (m_instance != nullptr && m_currentTrack >= 0) m_instance->PauseAnimationTrack(m_currentTrack);
}

// Needs an attached instance, which layout checks first. The former configured track is removed
// before the new one is added, so at most one exists and its id is not lost.
void SkeletonActions::playConfigured(int32_t& status) {
  if (m_currentTrack >= 0) {
    m_instance->RemoveAnimationTrack(m_currentTrack);
    m_currentTrack = -1;
  }
  renderer::AnimationTrackInfo track;
  for (size_t i = 0; i < m_names.size(); ++i) {
    renderer::AnimationItemDesc item;
    item.name = m_names[i];
    item.type = renderer::kAnimationItemEither;
    // A repeat of 0 means endless. With names walk and run and repeats {0}, walk gets loop 1 and
    // count 0, while run has no entry and gets loop 0 and count 1.
    const int32_t repeat = i < m_repeats.size() ? m_repeats[i] : 1;
    item.loop = repeat == 0 ? 1 : 0;
    item.count = repeat;
    track.items.push_back(item);
  }
  m_currentTrack = m_instance->AddAnimationTrack(track);
  m_instance->PlayAnimationTrack(m_currentTrack);
  // The result is read straight after the play call because the instance keeps only the last one.
  status = m_instance->GetLastPlayResult();
  m_pending = false;
}

// Without an instance nothing runs and the pending marks wait. A start is handled before a stop,
// so when both are pending the new track is removed again in the same call. Playlist tasks run
// even before the animations are known, but advancing waits for them. The status is left unwritten
// here when no configured list is played.
void SkeletonActions::layout(int32_t& status) {
  if (m_instance == nullptr) return;
  if (m_pending && !m_names.empty()) playConfigured(status);
  if (m_stopPending) {
    if (m_currentTrack >= 0) m_instance->RemoveAnimationTrack(m_currentTrack);
    m_currentTrack = -1;
    m_stopPending = false;
  }
  m_playlists.runTasks();
  if (m_known) m_playlists.advance(this, status);
}

bool SkeletonActions::hasAnimation(const std::string& name, int32_t /*type*/) const {
  // The skeleton runtime has one kind of animation: any type matches.
  return std::any_of(m_animations.begin(), m_animations.end(),
                     [&](const renderer::AnimationItemInfo& info) { return info.name == name; });
}

// Without an instance the answer is -1, the same value m_currentTrack uses for no track.
int32_t SkeletonActions::addTrack(const renderer::AnimationTrackInfo& track) {
  return m_instance != nullptr ? m_instance->AddAnimationTrack(track) : -1;
}

// A missing instance is reported as kAnimationNoEntity, so the caller can tell it by the code;
// stopTrack and removeTrack answer false in that case.
int32_t SkeletonActions::playTrack(int32_t trackId) {
  if (m_instance == nullptr) return renderer::kAnimationNoEntity;
  m_instance->PlayAnimationTrack(trackId);
  return m_instance->GetLastPlayResult();
}

bool SkeletonActions::stopTrack(int32_t trackId) {
  return m_instance != nullptr && m_instance->StopAnimationTrack(trackId);
}

bool SkeletonActions::removeTrack(int32_t trackId) {
  return m_instance != nullptr && m_instance->RemoveAnimationTrack(trackId);
}

#undef PARTS_LOG
#undef PARTS_DETAIL
#undef PARTS_ERROR
#undef PARTS_REPORT

}  // namespace veld
