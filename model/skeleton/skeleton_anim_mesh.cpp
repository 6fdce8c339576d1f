/*
 * Turns a parsed scene and its assembled vertex and index lists into GPU textures and buffers, and
 * answers questions about single meshes: box, centre, bones, texture. resetForParse clears the old
 * state, the lists are filled through the accessors, and CreateWith then uploads textures first
 * and buffers second. Encoded images pass one at a time through a per-thread scratch buffer, where
 * they are decoded, made linear if needed, and uploaded. The flag pbr_ selects both the vertex
 * list and the texture path, so it has to be settled before the lists are filled. Creation
 * consumes image bytes and index values, so creating again after a release relies on a new parse.
 */
#include "model/skeleton/skeleton_anim_mesh.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <memory>
#include <new>

#include "model/skeleton/skeleton_log.h"
#include "qtk/codec/raster_decode.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/texture_desc.h"

namespace Skeleton {

namespace {

constexpr uint32_t kRgbaChannels = 4;
constexpr uint32_t kWhiteTexels = 2;
constexpr uint32_t kCubeFaces = 6;
constexpr uint8_t kWhiteByte = 255;
constexpr float kSrgbLinearLimit = 0.04045f;
// 1 / 12.92, the slope of the straight part of the sRGB curve, stored as a factor so that the low
// range needs no division.
constexpr float kSrgbLinearSlope = 0.07739938f;
constexpr float kSrgbOffset = 0.055f;
constexpr float kSrgbScale = 1.055f;
constexpr float kSrgbGamma = 2.4f;
constexpr float kByteMax = 255.0f;

// Null without a render system or manager, so texture creation can pass the result on without
// checking either.
vitrel::SamplerState* Sampler(vitrel::RenderSystem* rs, int32_t preset) {
  vitrel::RenderManager* manager = rs != nullptr ? rs->GetRenderManager() : nullptr;
  return manager != nullptr ? manager->GetSamplerStateByIndex(static_cast<uint32_t>(preset)) : nullptr;
}

// The decoded pixels of the textures of one Create: one buffer that each
// image borrows in turn while it is decoded, converted and uploaded, grown
// when an image needs more. It is not cleared: the decoders write every byte
// of an image they return, and a failed decode hands nothing out.
struct PixelScratch {
  std::unique_ptr<uint8_t[]> bytes;
  size_t capacity = 0;
  // True between LendScratch and ReturnScratch. A second request in that time gets null, because
  // both images would otherwise share the same bytes.
  bool lent = false;
};

// The scratch of the Create running on this thread (the decoders' allocator
// takes no context; a Create decodes on its own thread only).
thread_local PixelScratch* t_scratch = nullptr;

// Fails with null when no ScratchScope is active on this thread, when the buffer is already out,
// or for a request of zero bytes. A buffer that is large enough is reused as it is: after an image
// of 4 MB, one of 1 MB allocates nothing.
uint8_t* LendScratch(size_t bytes) {
  PixelScratch* scratch = t_scratch;
  if (scratch == nullptr || scratch->lent || bytes == 0) return nullptr;
  if (bytes > scratch->capacity) {
    // The old buffer goes first, so that the two never live at once.
    scratch->bytes.reset();
    // Zeroed before the allocation, so that after a failed one the capacity still matches the
    // missing buffer and the next request allocates afresh.
    scratch->capacity = 0;
    scratch->bytes.reset(new (std::nothrow) uint8_t[bytes]);  // nothrow: failure is a failed decode
    if (scratch->bytes == nullptr) return nullptr;
    scratch->capacity = bytes;
  }
  scratch->lent = true;
  return scratch->bytes.get();
}

// Only ends the loan; the memory stays with the scratch for the next image. Null and pointers that
// are not the current buffer are ignored, so a caller whose decode failed may still call it.
void ReturnScratch(uint8_t* bytes) {
  PixelScratch* scratch = t_scratch;
  if (scratch != nullptr && bytes != nullptr && bytes == scratch->bytes.get()) scratch->lent = false;
}

const vitrel::PixelAllocator kScratchAllocator = {&LendScratch, &ReturnScratch};

// Puts a scratch in place for the textures of one Create (and the one
// before it back afterwards).
class ScratchScope {
 public:
  // Scopes nest: an inner one hides the outer scratch until it ends. Borrowed pixels must be
  // handed back before their scope closes, since the buffer is freed with scratch_.
  ScratchScope() : previous_(t_scratch) { t_scratch = &scratch_; }
  ~ScratchScope() { t_scratch = previous_; }
  ScratchScope(const ScratchScope&) = delete;
  ScratchScope& operator=(const ScratchScope&) = delete;

 private:
  PixelScratch scratch_;
  PixelScratch* previous_;
};

// Decoded RGBA pixels borrowed from the scratch, handed back when done.
class BorrowedPixels {
 public:
  // Runs on every way out of the function that holds the object, so an early return after a
  // rejected image cannot leave the scratch lent and block the images after it.
  ~BorrowedPixels() { ReturnScratch(image_.pixels); }
  vitrel::RasterImage* image() { return &image_; }

 private:
  vitrel::RasterImage image_;
};

// PNG when the bytes start with its signature, JPEG otherwise; four bytes a
// pixel (R, G, B, A), rows from the top.
bool DecodeRgba(const DataImageContent& image, vitrel::RasterImage* out) {
  vitrel::RasterOptions options;
  options.layout = vitrel::PixelLayout::kRgba;
  options.fast_dct = false;
  options.allocator = &kScratchAllocator;
  const uint8_t* data = image.bytes.data();
  const size_t size = image.bytes.size();
  const bool decoded = vitrel::HasPngSignature(data, size) ? vitrel::DecodePngRaster(data, size, options, out)
                                                           : vitrel::DecodeJpegRaster(data, size, options, out);
  // Only failures of the kind kLibrary are logged here; other kinds are reported through the
  // return value alone.
  if (!decoded && out->failure == vitrel::RasterFailure::kLibrary) {
    SKELETON_LOGE("texture image does not decode: %s", out->message);
  }
  return decoded;
}

// The colour channels of RGBA pixels turned linear in place, one table
// look-up a channel; alpha stays.
void LineariseColour(uint8_t* pixels, size_t bytes) {
  // One table for every image: the transfer function per 8-bit value.
  static const std::array<uint8_t, 256> kLinear = [] {
    std::array<uint8_t, 256> table{};
    // Filled on first use; initialisation of a function-local static is thread-safe in C++, so
    // Creates on several threads can share the table.
    for (size_t c = 0; c < table.size(); ++c) table[c] = SrgbToLinear(static_cast<uint8_t>(c));
    return table;
  }();
  const uint8_t* table = kLinear.data();
  // Steps by whole pixels; the bound leaves a trailing group of fewer than four bytes untouched.
  for (size_t i = 0; i + kRgbaChannels <= bytes; i += kRgbaChannels) {
    const uint8_t r = pixels[i];
    const uint8_t g = pixels[i + 1];
    const uint8_t b = pixels[i + 2];
    pixels[i] = table[r];
    pixels[i + 1] = table[g];
    pixels[i + 2] = table[b];
  }
}

// An RGBA texture from encoded image bytes; null when the bytes do not
// decode or the upload fails. `srgb` converts the colour channels to linear
// values first. The pixels are decoded into the scratch of the running
// Create (a ScratchScope), converted there and uploaded from there.
vitrel::SmartPtr<vitrel::Texture> TextureFromImage(vitrel::RenderSystem* rs, const DataImageContent& image, bool srgb,
                                                   int32_t sampler, int32_t* gpu_bytes) {
  // Missing bytes are an ordinary case, a material without this map, and give null without a log
  // line.
  if (rs == nullptr || image.bytes.empty()) return nullptr;
  BorrowedPixels decoded;
  vitrel::RasterImage* pixels = decoded.image();
  if (!DecodeRgba(image, pixels) || pixels->pixels == nullptr) return nullptr;
  // Widened to size_t before multiplying, so large sides do not overflow 32 bits where size_t is
  // 64 bits wide. A 256 x 128 image must have 131072 bytes.
  const size_t expected = static_cast<size_t>(pixels->width) * static_cast<size_t>(pixels->height) * kRgbaChannels;
  // The conversion and the upload below rely on tightly packed RGBA rows, and TextureDesc takes
  // 16-bit sides, so a side above 65535 is refused rather than cut off by the casts.
  if (pixels->width == 0 || pixels->height == 0 || pixels->size != expected ||
      pixels->bytes_per_pixel != kRgbaChannels || pixels->width > UINT16_MAX || pixels->height > UINT16_MAX) {
    return nullptr;
  }
  // Has to come before the upload, as the texture is created from these same bytes.
  if (srgb) LineariseColour(pixels->pixels, expected);
  vitrel::TextureDesc desc(static_cast<uint16_t>(pixels->width), static_cast<uint16_t>(pixels->height),
                           vitrel::TextureDesc::kDefaultFormat);
  desc.trace_id = kSkeletonTraceId;
  // The PBR preset filters trilinearly: without its mip chain the texture
  // is incomplete and samples black.
  if (sampler == kPbrSamplerPreset) desc.usage |= vitrel::TextureDesc::kUsageMipmaps;
  auto texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(vitrel::CreateTextureResource(rs, pixels->pixels, desc));
  // The byte count grows only for a texture that exists, by width x height x 4; mip levels are not
  // part of the figure.
  if (texture) {
    texture->SetSamplerState(Sampler(rs, sampler));
    *gpu_bytes += static_cast<int32_t>(expected);
  }
  return texture;
}

vitrel::SmartPtr<vitrel::Texture> WhiteTexture(vitrel::RenderSystem* rs, bool cube) {
  if (rs == nullptr) return nullptr;
  // 2 x 2 texels of 4 bytes make 16 bytes, and the six faces of a cube 96, all 255: opaque white.
  // These bytes are not added to the mesh's GPU count.
  const size_t bytes = kWhiteTexels * kWhiteTexels * kRgbaChannels * (cube ? kCubeFaces : 1);
  const std::vector<uint8_t> white(bytes, kWhiteByte);
  vitrel::TextureDesc desc(kWhiteTexels, kWhiteTexels, vitrel::TextureDesc::kDefaultFormat);
  desc.resource_type = cube ? vitrel::TextureDesc::kTypeTextureCube : vitrel::TextureDesc::kTypeTexture2D;
  desc.trace_id = kSkeletonTraceId;
  auto texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(vitrel::CreateTextureResource(rs, white.data(), desc));
  if (texture) texture->SetSamplerState(Sampler(rs, kWhiteSamplerPreset));
  return texture;
}

}  // namespace

uint8_t SrgbToLinear(uint8_t c) {
  const float x = static_cast<float>(c) / kByteMax;
  // Both branches yield 0 to 1. For c = 128, x is about 0.502, above the limit, and the power
  // gives about 0.2159.
  const float l = x <= kSrgbLinearLimit ? x * kSrgbLinearSlope : powf((x + kSrgbOffset) / kSrgbScale, kSrgbGamma);
  const float v = kByteMax * l;
  // The cast truncates instead of rounding: 255 x 0.2159 = 55.04 becomes 55, and inputs up to 12
  // end at 0. The clamps keep the float inside the range of uint8_t, outside which the conversion
  // would be undefined.
  return static_cast<uint8_t>(v >= kByteMax ? kByteMax : (v <= 0.0f ? 0.0f : v));
}

void MeshTextureSet::clear() {
  has_normal_map.clear();
  entries.clear();
  white = nullptr;
  white_cube = nullptr;
}

SkeletonAnimMesh::SkeletonAnimMesh() : draw_order_(std::make_unique<MeshDrawOrderController>()) {
  for (int i = 0; i < 3; ++i) {
    // The box starts inverted, so that the first point given to extendBound replaces both corners.
    box_min_[i] = FLT_MAX;
    box_max_[i] = -FLT_MAX;
  }
  SetTraceId(kSkeletonTraceId);
  scene_.reset();
}

SkeletonAnimMesh::~SkeletonAnimMesh() {
  draw_order_.reset();
  entries_.clear();
  texture_set_.clear();
  scene_.reset();
}

bool SkeletonAnimMesh::Create(vitrel::MemoryUsageParameter* parameter) {
  if (parameter == nullptr) return false;
  return CreateWith(RenderSystemOf(parameter));
}

// Images that fail to decode or upload do not make this return false, and neither does a missing
// buffer. Callers therefore have to expect null from vertexBuffer(), indexBuffer() and
// textureOfMesh().
bool SkeletonAnimMesh::CreateWith(vitrel::RenderSystem* rs) {
  if (created_) return true;
  if (scene_.segments.empty()) return false;
  {
    // The material images share one decode buffer.
    ScratchScope scratch;
    // Runs inside the scope because the decoders take their memory from its scratch; the braces
    // free that memory before the large buffers are made.
    if (!createMaterialTextures(rs)) return false;
  }
  // Meshes whose material has no texture draw with white.
  if (!texture_set_.white) texture_set_.white = WhiteTexture(rs, false);
  // Each buffer is tested on its own below, so one that already exists is kept and not counted
  // twice.
  if (meshCount() > 0 && (!vertex_buffer_ || !index_buffer_)) {
    const std::vector<float>& data = vertices();
    if (!vertex_buffer_ && !data.empty()) {
      vertex_buffer_ = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(vitrel::CreateVertexBufferResource(
          rs, data.data(), static_cast<uint32_t>(data.size() * sizeof(float)), kSkeletonBufferUsage, kSkeletonTraceId));
      if (vertex_buffer_) gpu_bytes_ += static_cast<int32_t>(data.size() * sizeof(float));
    }
    if (!index_buffer_ && !indexes_.empty()) {
      index_buffer_ = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(vitrel::CreateIndexBufferResource(
          rs, indexes_.data(), static_cast<uint32_t>(indexes_.size() * sizeof(uint16_t)), kSkeletonBufferUsage,
          static_cast<uint8_t>(sizeof(uint16_t)), kSkeletonTraceId));
      if (index_buffer_) gpu_bytes_ += static_cast<int32_t>(indexes_.size() * sizeof(uint16_t));
    }
    // Swapping with an empty vector releases the memory, which clear() would keep as capacity. The
    // values are gone afterwards, so another index buffer can be made only once the list is filled
    // again.
    std::vector<uint16_t>().swap(indexes_);
  }
  created_ = true;
  return true;
}

bool SkeletonAnimMesh::Destroy(vitrel::MemoryUsageParameter* parameter) {
  (void)parameter;
  releaseGpuObjects();
  return true;
}

// Either pointer may be null. After creation the index part is 0, and the CPU figure covers just
// the vertex and index lists, not positions, palette or scene.
void SkeletonAnimMesh::GetMemoryUsage(int32_t* cpu, int32_t* gpu) {
  if (cpu != nullptr)
    *cpu = static_cast<int32_t>(vertices().size() * sizeof(float) + indexes_.size() * sizeof(uint16_t));
  if (gpu != nullptr) *gpu = gpu_bytes_;
}

bool SkeletonAnimMesh::createMaterialTextures(vitrel::RenderSystem* rs) {
  DataSegment* segment = segmentAt(0);
  if (segment == nullptr) return false;
  if (pbr_) {
    createPbrTextures(rs);
    return true;
  }
  // Sized like the image list, with null for images without content, so that a mesh's material
  // number indexes textures_ directly.
  textures_.assign(segment->images.size(), nullptr);
  for (size_t i = 0; i < segment->images.size(); ++i) {
    DataImage& image = segment->images[i];
    if (image.contents.empty()) continue;
    textures_[i] = TextureFromImage(rs, image.contents[0], false, kMaterialSamplerPreset, &gpu_bytes_);
    // The encoded bytes go whether or not the texture was made, so a failed image is not tried
    // again.
    image.contents[0].clear();
  }
  return true;
}

void SkeletonAnimMesh::createPbrTextures(vitrel::RenderSystem* rs) {
  DataSegment* segment = segmentAt(0);
  // Entries and normal map flags stay parallel to the images: position i of each describes
  // material i.
  texture_set_.entries.assign(segment->images.size(), MaterialTextureEntry());
  texture_set_.has_normal_map.assign(segment->images.size(), 0);
  for (size_t i = 0; i < segment->images.size(); ++i) {
    DataImage& image = segment->images[i];
    MaterialTextureEntry& entry = texture_set_.entries[i];
    // Images 0, 1 and 2 are the normal, occlusion and emissive maps.
    vitrel::SmartPtr<vitrel::Texture>* slots[] = {&entry.normal, &entry.occlusion, &entry.emissive};
    // Emissive and, further down, base colour hold colours and are made linear; normals, occlusion
    // and metallic-roughness are plain data that the curve would distort.
    const bool srgb[] = {false, false, true};
    // Contents beyond the third have no slot and are dropped unread with the rest.
    for (size_t k = 0; k < image.contents.size() && k < 3; ++k) {
      if (image.contents[k].bytes.empty()) continue;
      *slots[k] = TextureFromImage(rs, image.contents[k], srgb[k], kPbrSamplerPreset, &gpu_bytes_);
      if (k == 0) texture_set_.has_normal_map[i] = 1;
    }
    MetallicRoughnessInfo& mr = image.metallic_roughness;
    entry.base_color = TextureFromImage(rs, mr.base_color_texture, true, kPbrSamplerPreset, &gpu_bytes_);
    entry.metallic_roughness =
        TextureFromImage(rs, mr.metallic_roughness_texture, false, kPbrSamplerPreset, &gpu_bytes_);
    for (DataImageContent& content : image.contents) content.clear();
    image.contents.clear();
    mr.base_color_texture.clear();
    mr.metallic_roughness_texture.clear();
  }
  // The white cube is made for physically based models only. The plain white made here is found by
  // CreateWith, which then does not create a second one.
  if (!texture_set_.white_cube) texture_set_.white_cube = WhiteTexture(rs, true);
  if (!texture_set_.white) texture_set_.white = WhiteTexture(rs, false);
}

void SkeletonAnimMesh::judgeGltfPbrData() {
  const DataSegment* segment = segmentAt(0);
  if (segment == nullptr) {
    SKELETON_LOGE("数据无效");
    return;
  }
  // Switches vertices() and vertexStride() between the 16-float and the 22-float layout. Changing
  // it after assembly would make both refer to the other, unfilled list. Without a segment the
  // previous value stays.
  pbr_ = segment->header.source_format == kSourceGltf2;
}

// Covers the plain material textures; those of physically based materials live in texture_set_,
// which the callers clear separately.
void SkeletonAnimMesh::releaseTextures() { textures_.clear(); }

// Scene and vertex list stay on the CPU. Resetting created_ is what lets CreateWith run again
// instead of returning at its first check.
void SkeletonAnimMesh::releaseGpuObjects() {
  releaseTextures();
  texture_set_.clear();
  vertex_buffer_ = nullptr;
  index_buffer_ = nullptr;
  gpu_bytes_ = 0;
  created_ = false;
}

// The vertex and index buffers, gpu_bytes_ and created_ are left alone here; releaseGpuObjects
// resets those. The normalising matrix also stays until updateNormalizeMatrix computes it anew.
void SkeletonAnimMesh::resetForParse() {
  scene_.reset();
  vertices_.clear();
  pbr_vertices_.clear();
  indexes_.clear();
  index_ranges_.clear();
  vertex_ranges_.clear();
  positions_.clear();
  palette_.clear();
  node_order_.clear();
  node_bone_slots_.clear();
  entries_.clear();
  releaseTextures();
  pbr_ = false;
  texture_set_.clear();
  for (int i = 0; i < 3; ++i) {
    box_min_[i] = FLT_MAX;
    box_max_[i] = -FLT_MAX;
  }
}

size_t SkeletonAnimMesh::meshCount() const {
  const DataSegment* segment = segmentAt(0);
  return segment != nullptr ? segment->meshes.size() : 0;
}

// Null covers a mesh or material number out of range and an image that gave no texture. Physically
// based models do not fill textures_; theirs are reached through textureSet().
vitrel::Texture* SkeletonAnimMesh::textureOfMesh(int32_t mesh) const {
  const DataSegment* segment = segmentAt(0);
  if (segment == nullptr || mesh < 0 || static_cast<size_t>(mesh) >= segment->meshes.size()) return nullptr;
  const int32_t material = segment->meshes[static_cast<size_t>(mesh)].material;
  if (material < 0 || static_cast<size_t>(material) >= textures_.size()) return nullptr;
  return textures_[static_cast<size_t>(material)].Get();
}

// The two points may be opposite corners in any order, as each is tested against both ends. A NaN
// coordinate changes nothing, because its comparisons are false and min and max then return the
// stored value.
void SkeletonAnimMesh::extendBound(const Vec3& a, const Vec3& b) {
  for (const Vec3& p : {a, b}) {
    const float v[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) {
      box_min_[i] = std::min(box_min_[i], v[i]);
      box_max_[i] = std::max(box_max_[i], v[i]);
    }
  }
}

void SkeletonAnimMesh::updateNormalizeMatrix() {
  const DataSegment* segment = segmentAt(0);
  if (segment == nullptr) return;
  const Vec3& lo = segment->header.box_min;
  const Vec3& hi = segment->header.box_max;
  // The largest side sets one scale for all axes, which keeps the proportions and makes that side
  // 1 long. A box from (-1, 0, -1) to (1, 4, 1) has e = 4 and s = 0.25.
  const float e = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
  normalize_ = vitrel::Matrix4x4f::Identity();
  // A flat, inverted or preset box has no size to normalise by.
  if (!(e > 0.0f) || !std::isfinite(1.0f / e)) return;
  const float s = 1.0f / e;
  normalize_.m[0] = normalize_.m[5] = normalize_.m[10] = s;
  // The centre is moved to the origin, already scaled because the translation applies after the
  // scale. With y from 0 to 4 and s = 0.25 this gives -0.5, so y ends between -0.5 and 0.5.
  normalize_.m[12] = -s * (lo.x + hi.x) * 0.5f;
  normalize_.m[13] = -s * (lo.y + hi.y) * 0.5f;
  normalize_.m[14] = -s * (lo.z + hi.z) * 0.5f;
}

// Both outputs are cleared first and always end with equal length, so position i of one belongs to
// position i of the other. An unknown mesh, or one with neither bone list nor vertices, leaves
// them empty.
void SkeletonAnimMesh::getBoneInfoByMeshId(std::vector<int32_t>* ids, std::vector<float>* weights, int32_t mesh) const {
  ids->clear();
  weights->clear();
  const DataSegment* segment = segmentAt(0);
  if (segment == nullptr || mesh < 0 || static_cast<size_t>(mesh) >= segment->meshes.size()) return;
  const DataMesh& m = segment->meshes[static_cast<size_t>(mesh)];
  if (m.bone_list.empty()) {
    if (m.vertices.empty()) return;
    const DataVertex& v = m.vertices[0];
    for (size_t i = 0; i < v.bones.size(); ++i) {
      ids->push_back(v.bones[i]);
      // A reference without a stored weight counts as 0, which keeps the two lists in step.
      weights->push_back(i < v.weights.size() ? v.weights[i] : 0.0f);
    }
    if (v.bones.size() != 1) SKELETON_LOGI("mesh绑定到多个骨骼上");
  } else {
    for (uint16_t bone : m.bone_list) {
      ids->push_back(bone);
      weights->push_back(1.0f);
    }
    if (m.bone_list.size() > 1) SKELETON_LOGI("mesh绑定到多个node上");
  }
}

void SkeletonAnimMesh::computeMeshCentre(int32_t mesh, float out[3]) const {
  out[0] = out[1] = out[2] = 0.0f;
  if (mesh < 0 || static_cast<size_t>(mesh) >= vertex_ranges_.size()) return;
  const IndexRange& range = vertex_ranges_[static_cast<size_t>(mesh)];
  // Ranges are inclusive: 4 to 6 counts 3, and the default 0 to -1 counts 0, which also avoids the
  // division by zero below. A range reaching past the positions keeps the zero centre.
  if (range.Count() <= 0 || static_cast<size_t>(range.last) >= positions_.size()) return;
  // Summed in double, since a float total over many vertices would lose the low digits of each new
  // position.
  double sum[3] = {0.0, 0.0, 0.0};
  for (int32_t i = range.first; i <= range.last; ++i) {
    sum[0] += positions_[static_cast<size_t>(i)].x;
    sum[1] += positions_[static_cast<size_t>(i)].y;
    sum[2] += positions_[static_cast<size_t>(i)].z;
  }
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(sum[k] / range.Count());
}

// Needs vertex ranges, positions and scene from the same parse, because the range number doubles
// as the mesh number. Running it again overwrites entries of the same number but removes none.
void SkeletonAnimMesh::buildMeshEntries() {
  for (size_t m = 0; m < vertex_ranges_.size(); ++m) {
    BlendedMeshEntry entry;
    entry.mesh = static_cast<int32_t>(m);
    computeMeshCentre(entry.mesh, entry.centre);
    const IndexRange& range = vertex_ranges_[m];
    // A mesh without vertices skips the loop and keeps the inverted preset box, so its box_min
    // lies above its box_max.
    for (int32_t i = range.first; i <= range.last && static_cast<size_t>(i) < positions_.size(); ++i) {
      const float p[3] = {positions_[static_cast<size_t>(i)].x, positions_[static_cast<size_t>(i)].y,
                          positions_[static_cast<size_t>(i)].z};
      for (int k = 0; k < 3; ++k) {
        entry.box_min[k] = std::min(entry.box_min[k], p[k]);
        entry.box_max[k] = std::max(entry.box_max[k], p[k]);
      }
    }
    getBoneInfoByMeshId(&entry.bone_ids, &entry.weights, entry.mesh);
    entries_[entry.mesh] = std::move(entry);
  }
}

// The pointer leads into the map and stays valid until resetForParse or the destructor clears it;
// a rebuild changes the entry in place.
const BlendedMeshEntry* SkeletonAnimMesh::meshEntry(int32_t mesh) const {
  auto it = entries_.find(mesh);
  return it == entries_.end() ? nullptr : &it->second;
}

// Names are compared exactly, including case. The result points into the scene's animation list
// and must not be held across a reset of the scene.
const DataAnimation* SkeletonAnimMesh::getDataAnimationByName(const std::string& name) const {
  const DataSegment* segment = segmentAt(0);
  if (segment == nullptr) {
    SKELETON_LOGE("无效数据");
    return nullptr;
  }
  for (const DataAnimation& animation : segment->animations) {
    if (animation.name == name) return &animation;
  }
  SKELETON_LOGE("不存在该动画名称的动画");
  return nullptr;
}

}  // namespace Skeleton
