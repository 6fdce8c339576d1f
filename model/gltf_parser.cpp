// The one compilation unit that holds tinygltf's implementation. Its own
// image loading (stb_image) and file system access are left out: images go
// through the application layer's decoder, and outside files are never read.
#include <fstream>

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
#define TINYGLTF_NOEXCEPTION
#include <string.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/image_decoder.h"
#include "model/gltf_parser.h"
#include "model/gltf_resource.h"
#include "model/model_log.h"
#include "model/model_names.h"
#include "render/base/log.h"
#include "render/framework/scenes/parser_parameter.h"

namespace md {

namespace {

constexpr char kGlbMagic[] = "glTF";
constexpr size_t kGlbMagicBytes = 4;
constexpr int kRgbaComponents = 4;
constexpr int kByteBits = 8;
constexpr size_t kPositionFloats = 3;
constexpr size_t kNormalFloats = 3;
constexpr size_t kTexcoordFloats = 2;

// Image loader: the application layer's decoder. An undecodable image stays
// empty (the batches that use it draw without it).
bool DecodeGltfImage(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                     const unsigned char* bytes, int size, void*) {
  if (image == nullptr || bytes == nullptr || size <= 0) return true;
  std::unique_ptr<orvo_app::IDecodedImage> decoded(
      orvo_app::GetDefaultImageDecoder()->decodeFromBuffer(bytes, static_cast<size_t>(size)));
  if (!decoded || decoded->pixels() == nullptr) return true;
  image->width = decoded->width();
  image->height = decoded->height();
  image->component = kRgbaComponents;
  image->bits = kByteBits;
  image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  image->image.assign(decoded->pixels(), decoded->pixels() + decoded->byteSize());
  return true;
}

bool RefuseFileExists(const std::string&, void*) { return false; }
std::string KeepFilePath(const std::string& path, void*) { return path; }
bool RefuseReadFile(std::vector<unsigned char>*, std::string* err, const std::string&, void*) {
  if (err != nullptr) *err = "external files are not read";
  return false;
}
bool RefuseWriteFile(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err != nullptr) *err = "files are not written";
  return false;
}

using Matrix = std::array<double, 16>;

// A value the batches can hold: finite once narrowed to single precision.
bool FiniteAsFloat(double value) {
  return std::isfinite(value) && std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max());
}

bool FiniteAsFloat(const Matrix& m) {
  return std::all_of(m.begin(), m.end(), [](double v) { return FiniteAsFloat(v); });
}

Matrix Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = sum;
    }
  }
  return r;
}

Matrix LocalMatrix(const tinygltf::Node& node) {
  if (node.matrix.size() == 16) {
    Matrix m{};
    for (int i = 0; i < 16; ++i) m[i] = node.matrix[i];
    return m;
  }
  Matrix t = Identity();
  if (node.translation.size() == 3) {
    t[12] = node.translation[0];
    t[13] = node.translation[1];
    t[14] = node.translation[2];
  }
  Matrix r = Identity();
  if (node.rotation.size() == 4) {
    const double x = node.rotation[0], y = node.rotation[1], z = node.rotation[2], w = node.rotation[3];
    r[0] = 1 - 2 * (y * y + z * z);
    r[1] = 2 * (x * y + z * w);
    r[2] = 2 * (x * z - y * w);
    r[4] = 2 * (x * y - z * w);
    r[5] = 1 - 2 * (x * x + z * z);
    r[6] = 2 * (y * z + x * w);
    r[8] = 2 * (x * z + y * w);
    r[9] = 2 * (y * z - x * w);
    r[10] = 1 - 2 * (x * x + y * y);
  }
  Matrix s = Identity();
  if (node.scale.size() == 3) {
    s[0] = node.scale[0];
    s[5] = node.scale[1];
    s[10] = node.scale[2];
  }
  return Multiply(t, Multiply(r, s));
}

// The bytes of an accessor's elements, checked against its view and buffer:
// element i starts at base + i * stride and has `element` bytes.
struct AccessorSpan {
  const uint8_t* base = nullptr;
  size_t stride = 0;
  size_t count = 0;
};

bool SpanOf(const tinygltf::Model& model, int index, int type, int component, size_t element, AccessorSpan* out) {
  if (index < 0 || static_cast<size_t>(index) >= model.accessors.size()) return false;
  const tinygltf::Accessor& accessor = model.accessors[static_cast<size_t>(index)];
  if (accessor.type != type || accessor.componentType != component || accessor.sparse.isSparse) return false;
  if (accessor.bufferView < 0 || static_cast<size_t>(accessor.bufferView) >= model.bufferViews.size()) return false;
  const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(accessor.bufferView)];
  if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size()) return false;
  const std::vector<unsigned char>& data = model.buffers[static_cast<size_t>(view.buffer)].data;
  if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset) return false;
  const size_t stride = view.byteStride != 0 ? view.byteStride : element;
  if (stride < element || accessor.count == 0) return false;
  if (accessor.byteOffset > view.byteLength) return false;
  const size_t room = view.byteLength - accessor.byteOffset;
  if (room < element || (accessor.count - 1) > (room - element) / stride) return false;
  out->base = data.data() + view.byteOffset + accessor.byteOffset;
  out->stride = stride;
  out->count = accessor.count;
  return true;
}

bool ReadIndexes(const tinygltf::Model& model, int index, size_t vertex_count, std::vector<uint32_t>* out) {
  if (index < 0) {
    out->resize(vertex_count);
    for (size_t i = 0; i < vertex_count; ++i) (*out)[i] = static_cast<uint32_t>(i);
    return true;
  }
  if (static_cast<size_t>(index) >= model.accessors.size()) return false;
  const int component = model.accessors[static_cast<size_t>(index)].componentType;
  size_t size = 0;
  if (component == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) size = 1;
  if (component == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) size = 2;
  if (component == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) size = 4;
  AccessorSpan span;
  if (size == 0 || !SpanOf(model, index, TINYGLTF_TYPE_SCALAR, component, size, &span)) return false;
  out->resize(span.count);
  for (size_t i = 0; i < span.count; ++i) {
    const uint8_t* p = span.base + i * span.stride;
    uint32_t value = 0;
    if (size == 1) value = p[0];
    if (size == 2) value = static_cast<uint32_t>(p[0] | p[1] << 8);
    if (size == 4) memcpy(&value, p, 4);
    if (value >= vertex_count) return false;
    (*out)[i] = value;
  }
  return true;
}

int TextureImage(const tinygltf::Model& model, int texture) {
  if (texture < 0 || static_cast<size_t>(texture) >= model.textures.size()) return kGltfNoTexture;
  const int source = model.textures[static_cast<size_t>(texture)].source;
  if (source < 0 || static_cast<size_t>(source) >= model.images.size()) return kGltfNoTexture;
  return source;
}

void ApplyMaterial(const tinygltf::Model& model, int index, GLTFRenderBatch* batch) {
  if (index < 0 || static_cast<size_t>(index) >= model.materials.size()) return;
  const tinygltf::Material& material = model.materials[static_cast<size_t>(index)];
  const tinygltf::PbrMetallicRoughness& pbr = material.pbrMetallicRoughness;
  for (size_t i = 0; i < 4 && i < pbr.baseColorFactor.size(); ++i) {
    batch->base_color[i] = static_cast<float>(pbr.baseColorFactor[i]);
  }
  batch->metallic = static_cast<float>(pbr.metallicFactor);
  batch->roughness = static_cast<float>(pbr.roughnessFactor);
  batch->base_color_texture = TextureImage(model, pbr.baseColorTexture.index);
  for (size_t i = 0; i < 3 && i < material.emissiveFactor.size(); ++i) {
    batch->emissive[i] = static_cast<float>(material.emissiveFactor[i]);
  }
  batch->emissive_texture = TextureImage(model, material.emissiveTexture.index);
  batch->emissive_flag =
      batch->emissive_texture != kGltfNoTexture || batch->emissive[0] + batch->emissive[1] + batch->emissive[2] > 0.0f;
  if (material.alphaMode == "MASK") batch->alpha_mode = kGltfAlphaMask;
  if (material.alphaMode == "BLEND") batch->alpha_mode = kGltfAlphaBlend;
  for (int i = 0; i < 4; ++i) batch->material_block[i] = batch->base_color[i];
  batch->material_block[4] = batch->metallic;
  batch->material_block[5] = batch->roughness;
}

class BatchBuilder {
 public:
  BatchBuilder(const tinygltf::Model& model, GLTFResource* resource) : model_(model), resource_(resource) {}

  // Walks the node and its children; false for a node seen before (a cycle
  // or a shared child), a depth beyond the limit, a transform that is not
  // finite in single precision (its own or the product down to it) or a bad
  // primitive.
  bool Walk(int node_index, const Matrix& parent, int32_t depth) {
    if (depth >= kGltfMaxNodeDepth) return false;
    if (node_index < 0 || static_cast<size_t>(node_index) >= model_.nodes.size()) return false;
    if (!seen_.insert(node_index).second) return false;
    const tinygltf::Node& node = model_.nodes[static_cast<size_t>(node_index)];
    const Matrix local = LocalMatrix(node);
    if (!FiniteAsFloat(local)) return false;
    const Matrix world = Multiply(parent, local);
    if (!FiniteAsFloat(world)) return false;
    if (node.mesh >= 0) {
      if (static_cast<size_t>(node.mesh) >= model_.meshes.size()) return false;
      for (const tinygltf::Primitive& primitive : model_.meshes[static_cast<size_t>(node.mesh)].primitives) {
        if (!AddPrimitive(primitive, world)) return false;
      }
    }
    for (int child : node.children) {
      if (!Walk(child, world, depth + 1)) return false;
    }
    return true;
  }

  bool any = false;
  float min[3] = {3.4e38f, 3.4e38f, 3.4e38f};
  float max[3] = {-3.4e38f, -3.4e38f, -3.4e38f};

 private:
  bool AddPrimitive(const tinygltf::Primitive& primitive, const Matrix& world) {
    if (primitive.mode != TINYGLTF_MODE_TRIANGLES) return true;
    auto attribute = [&](const char* name) {
      auto found = primitive.attributes.find(name);
      return found == primitive.attributes.end() ? -1 : found->second;
    };
    AccessorSpan positions;
    if (!SpanOf(model_, attribute("POSITION"), TINYGLTF_TYPE_VEC3, TINYGLTF_COMPONENT_TYPE_FLOAT,
                kPositionFloats * sizeof(float), &positions)) {
      return false;
    }
    AccessorSpan normals;
    AccessorSpan texcoords;
    const bool has_normals = attribute("NORMAL") >= 0;
    const bool has_texcoords = attribute("TEXCOORD_0") >= 0;
    if (has_normals && (!SpanOf(model_, attribute("NORMAL"), TINYGLTF_TYPE_VEC3, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                kNormalFloats * sizeof(float), &normals) ||
                        normals.count != positions.count)) {
      return false;
    }
    if (has_texcoords && (!SpanOf(model_, attribute("TEXCOORD_0"), TINYGLTF_TYPE_VEC2, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                  kTexcoordFloats * sizeof(float), &texcoords) ||
                          texcoords.count != positions.count)) {
      return false;
    }
    GLTFRenderBatch batch;
    batch.semantics = kGltfSemanticPosition;
    batch.elements.push_back({kGltfSemanticPosition, kGltfFormatFloat3, 0});
    size_t floats = kPositionFloats;
    if (has_normals) {
      batch.semantics |= kGltfSemanticNormal;
      batch.elements.push_back({kGltfSemanticNormal, kGltfFormatFloat3, static_cast<uint32_t>(floats * sizeof(float))});
      floats += kNormalFloats;
    }
    if (has_texcoords) {
      batch.semantics |= kGltfSemanticTexcoord;
      batch.elements.push_back(
          {kGltfSemanticTexcoord, kGltfFormatFloat2, static_cast<uint32_t>(floats * sizeof(float))});
      floats += kTexcoordFloats;
    }
    batch.stride = static_cast<uint32_t>(floats * sizeof(float));
    batch.vertex_count = static_cast<uint32_t>(positions.count);
    batch.vertex_data.resize(positions.count * batch.stride);
    for (size_t v = 0; v < positions.count; ++v) {
      uint8_t* out = batch.vertex_data.data() + v * batch.stride;
      float p[3];
      memcpy(p, positions.base + v * positions.stride, sizeof p);
      memcpy(out, p, sizeof p);
      size_t at = sizeof p;
      if (has_normals) {
        memcpy(out + at, normals.base + v * normals.stride, kNormalFloats * sizeof(float));
        at += kNormalFloats * sizeof(float);
      }
      if (has_texcoords) memcpy(out + at, texcoords.base + v * texcoords.stride, kTexcoordFloats * sizeof(float));
      for (int i = 0; i < 3; ++i) {
        const double w = world[static_cast<size_t>(i)] * p[0] + world[static_cast<size_t>(4 + i)] * p[1] +
                         world[static_cast<size_t>(8 + i)] * p[2] + world[static_cast<size_t>(12 + i)];
        // A position that is not finite, or that the transform carries out
        // of single precision, would make the bounds infinite.
        if (!FiniteAsFloat(w)) return false;
        min[i] = std::min(min[i], static_cast<float>(w));
        max[i] = std::max(max[i], static_cast<float>(w));
      }
    }
    if (!ReadIndexes(model_, primitive.indices, positions.count, &batch.indexes)) return false;
    batch.index_count = static_cast<uint32_t>(batch.indexes.size());
    ApplyMaterial(model_, primitive.material, &batch);
    for (int i = 0; i < 16; ++i) batch.world_matrix[i] = static_cast<float>(world[static_cast<size_t>(i)]);
    resource_->GetBatches().push_back(std::move(batch));
    any = true;
    return true;
  }

  const tinygltf::Model& model_;
  GLTFResource* resource_;
  std::set<int> seen_;
};

}  // namespace

GLTFParser::~GLTFParser() = default;

void* GLTFParser::DoParse(vitrel::ParserParameter* param) {
  if (param == nullptr || param->bytes == nullptr || param->byte_count <= 0) return nullptr;
  auto* resource = dynamic_cast<GLTFResource*>(param->resource);
  if (resource == nullptr) return nullptr;
  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(DecodeGltfImage, nullptr);
  tinygltf::FsCallbacks fs{RefuseFileExists, KeepFilePath, RefuseReadFile, RefuseWriteFile, nullptr};
  loader.SetFsCallbacks(fs);
  tinygltf::Model model;
  std::string err;
  std::string warn;
  const auto* bytes = reinterpret_cast<const unsigned char*>(param->bytes);
  const auto count = static_cast<unsigned int>(param->byte_count);
  const bool binary = count >= kGlbMagicBytes && memcmp(bytes, kGlbMagic, kGlbMagicBytes) == 0;
  // tinygltf throws on some malformed assets (std::out_of_range for a
  // binary chunk with a buffer of length 0, std::bad_alloc, ...): nothing it
  // throws leaves the parser; it is a parse failure like any other.
  bool loaded = false;
  try {
    loaded = binary ? loader.LoadBinaryFromMemory(&model, &err, &warn, bytes, count, "")
                    : loader.LoadASCIIFromString(&model, &err, &warn, reinterpret_cast<const char*>(bytes), count, "");
  } catch (const std::exception& e) {
    err = std::string("exception: ") + e.what();
    loaded = false;
  } catch (...) {
    err = "exception";
    loaded = false;
  }
  if (!loaded) {
    MD_REPORT(kModelLogModule, kModelLogTagGltf, "[this=%p]glTF parse failed: %s", static_cast<void*>(this),
              err.c_str());
    return nullptr;
  }
  std::vector<int> roots;
  if (!model.scenes.empty()) {
    const size_t scene = model.defaultScene >= 0 && static_cast<size_t>(model.defaultScene) < model.scenes.size()
                             ? static_cast<size_t>(model.defaultScene)
                             : 0;
    roots = model.scenes[scene].nodes;
  }
  resource->GetBatches().clear();
  resource->GetImages().clear();
  BatchBuilder builder(model, resource);
  for (int root : roots) {
    if (!builder.Walk(root, Identity(), 0)) {
      MD_REPORT(kModelLogModule, kModelLogTagGltf, "[this=%p]glTF node hierarchy refused", static_cast<void*>(this));
      resource->GetBatches().clear();
      return nullptr;
    }
  }
  if (!builder.any) return nullptr;
  uint32_t semantics = ~0u;
  for (const GLTFRenderBatch& batch : resource->GetBatches()) semantics &= batch.semantics;
  resource->SetVertexSemantics(semantics);
  resource->SetBounds(builder.min, builder.max);
  for (tinygltf::Image& source : model.images) {
    GLTFImage image;
    if (source.component == kRgbaComponents && source.bits == kByteBits && !source.image.empty() &&
        source.image.size() == static_cast<size_t>(source.width) * static_cast<size_t>(source.height) * 4) {
      image.width = source.width;
      image.height = source.height;
      image.pixels.swap(source.image);
    }
    resource->GetImages().push_back(std::move(image));
  }
  return resource;
}

}  // namespace md
