// The one compilation unit that holds tinygltf's implementation. Its own
// image loading (stb_image) and file system access are left out: images go
// through the application layer's decoder, and outside files are never read.
#include <float.h>

#include <fstream>

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
#define TINYGLTF_NOEXCEPTION
#include <meshoptimizer.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "app/image_decoder.h"
#include "model/gltf_document.h"
#include "model/gltf_parser.h"
#include "model/gltf_resource.h"
#include "model/model_log.h"
#include "model/model_names.h"
#include "model/model_parser_param.h"
#include "qtk/codec/image_decoder.h"
#include "qtk/codec/pixel_format.h"
#include "render/base/log.h"
#include "render/framework/scenes/parser_parameter.h"
#include "render/math/math.h"

namespace md {

namespace {

constexpr char kGlbMagic[] = "glTF";
constexpr size_t kGlbMagicBytes = 4;
constexpr int kRgbaComponents = 4;
constexpr size_t kPositionFloats = 3;
constexpr size_t kNormalFloats = 3;
constexpr size_t kTexcoordFloats = 2;
constexpr size_t kMatrixFloats = 16;
// The three rows of a placed joint matrix that move a position.
constexpr size_t kPlacedRowFloats = 12;
// The same joint as four columns of four floats.
constexpr size_t kPlacedColumnFloats = 16;
constexpr size_t kThreadNameBytes = 16;

// Image loader: keeps the encoded bytes of every image (data URIs and
// buffer views alike); they are decoded after the load, once per image
// that a texture uses, on the decode threads or the parsing thread.
struct ImageStash {
  std::vector<std::vector<uint8_t>> bytes;  // by glTF image index
};

bool StashGltfImage(tinygltf::Image*, const int index, std::string*, std::string*, int, int, const unsigned char* bytes,
                    int size, void* user) {
  auto* stash = static_cast<ImageStash*>(user);
  if (stash == nullptr || index < 0 || bytes == nullptr || size <= 0) return true;
  if (static_cast<size_t>(index) >= stash->bytes.size()) stash->bytes.resize(static_cast<size_t>(index) + 1);
  stash->bytes[static_cast<size_t>(index)].assign(bytes, bytes + size);
  return true;
}

struct DecodedImage {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t format = vitrel::TextureDesc::kDefaultFormat;
  uint16_t levels = 0;
  std::vector<uint8_t> pixels;
  int32_t thread = -1;
};

// The application layer's RGBA decoder (the document entry's images); an
// undecodable image stays empty.
void DecodeRgbaBytes(const std::vector<uint8_t>& bytes, bool keep_compressed, DecodedImage* out) {
  (void)keep_compressed;
  if (bytes.empty()) return;
  std::unique_ptr<orvo_app::IDecodedImage> decoded(
      orvo_app::GetDefaultImageDecoder()->decodeFromBuffer(bytes.data(), bytes.size()));
  if (!decoded || decoded->pixels() == nullptr || decoded->width() <= 0 || decoded->height() <= 0) return;
  const size_t expected = static_cast<size_t>(decoded->width()) * static_cast<size_t>(decoded->height()) *
                          static_cast<size_t>(kRgbaComponents);
  if (decoded->byteSize() != expected) return;
  out->width = decoded->width();
  out->height = decoded->height();
  out->pixels.assign(decoded->pixels(), decoded->pixels() + decoded->byteSize());
}

// Levels above the base a texture of the extents can have: floor(log2 of
// the larger side).
uint32_t MaxExtraLevels(uint32_t width, uint32_t height) {
  uint32_t side = std::max(width, height);
  uint32_t levels = 0;
  while (side > 1) {
    side >>= 1;
    ++levels;
  }
  return levels;
}

// The render engine's decoder (the model's images): PNG and JPEG become
// RGBA (grey and RGB are widened), texture containers keep their ETC2
// blocks and levels unless `keep_compressed` is false (then their base
// level is expanded to RGBA). The pixels are checked against the extents,
// format and levels they claim before anything is kept; an image that
// fails a check, or of another format, stays empty.
void DecodeTextureBytes(const std::vector<uint8_t>& bytes, bool keep_compressed, DecodedImage* out) {
  if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return;
  vitrel::ImageDecoder decoder(vitrel::kDataBlockTakeOver);
  decoder.keep_compressed = keep_compressed ? 1 : 0;
  if (!decoder.CreateFromData(bytes.data(), static_cast<uint32_t>(bytes.size()))) return;
  const auto* data = static_cast<const uint8_t*>(decoder.pixels.data());
  const size_t size = decoder.pixels.size();
  const uint32_t width = decoder.width;
  const uint32_t height = decoder.height;
  if (data == nullptr || width == 0 || height == 0 || decoder.extra_levels < 0) return;
  const size_t pixels = static_cast<size_t>(width) * height;
  const int32_t code = vitrel::GetGLFormatCode(decoder.format);
  if (code >= 0 && vitrel::IsBlockCompressed(static_cast<uint32_t>(code))) {
    const auto levels = static_cast<uint32_t>(decoder.extra_levels);
    if (levels > MaxExtraLevels(width, height)) return;
    uint64_t expected = 0;
    for (uint32_t level = 0; level <= levels; ++level) {
      expected += vitrel::CalcImageSize2D(static_cast<uint32_t>(code), width, height, level);
    }
    if (expected == 0 || size < expected) return;
    out->pixels.assign(data, data + expected);
    out->format = static_cast<uint32_t>(code);
    out->levels = static_cast<uint16_t>(levels);
  } else {
    // One uncompressed level, widened to RGBA.
    size_t channels = 0;
    switch (decoder.format) {
      case vitrel::kPixelFormatRGBA8:
        channels = 4;
        break;
      case vitrel::kPixelFormatRGB8:
        channels = 3;
        break;
      case vitrel::kPixelFormatLuminanceAlpha8:
        channels = 2;
        break;
      case vitrel::kPixelFormatLuminance8:
        channels = 1;
        break;
      default:
        return;
    }
    if (size < pixels * channels) return;
    out->pixels.resize(pixels * kRgbaComponents);
    uint8_t* rgba = out->pixels.data();
    if (channels == 4) {
      memcpy(rgba, data, pixels * kRgbaComponents);
    } else {
      for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* in = data + i * channels;
        uint8_t* px = rgba + i * kRgbaComponents;
        if (channels == 3) {
          px[0] = in[0];
          px[1] = in[1];
          px[2] = in[2];
          px[3] = UINT8_MAX;
        } else {
          px[0] = px[1] = px[2] = in[0];
          px[3] = channels == 2 ? in[1] : UINT8_MAX;
        }
      }
    }
    out->format = vitrel::TextureDesc::kDefaultFormat;
    out->levels = 0;
  }
  out->width = static_cast<int32_t>(width);
  out->height = static_cast<int32_t>(height);
}

using ImageDecodeFunction = void (*)(const std::vector<uint8_t>&, bool, DecodedImage*);

// Decodes the images `sources` names (glTF image indexes) once each: in
// place without threads, else task i goes to thread (i mod the threads
// made so far), a new thread being made while fewer exist than the limit
// (with 2 threads: 0, 1, 0, 1, ...). The threads are named
// "GLTFParserThread" and their number; all are joined before this returns.
std::map<int, DecodedImage> DecodeImages(const ImageStash& stash, const std::vector<int>& sources, int32_t threads,
                                         ImageDecodeFunction decode, bool keep_compressed) {
  std::map<int, DecodedImage> decoded;
  for (int source : sources) decoded[source];
  static const std::vector<uint8_t> kNone;
  auto bytes_of = [&](int source) -> const std::vector<uint8_t>& {
    return source >= 0 && static_cast<size_t>(source) < stash.bytes.size() ? stash.bytes[static_cast<size_t>(source)]
                                                                           : kNone;
  };
  if (threads <= 0) {
    for (int source : sources) decode(bytes_of(source), keep_compressed, &decoded[source]);
    return decoded;
  }
  std::vector<std::vector<int>> queues;
  uint8_t counter = 0;
  for (int source : sources) {
    if (static_cast<int32_t>(queues.size()) < threads) queues.emplace_back();
    queues[counter % queues.size()].push_back(source);
    ++counter;
  }
  std::vector<std::thread> workers;
  for (size_t t = 0; t < queues.size(); ++t) {
    // Each task writes only its own entry, made above: no lock needed.
    workers.emplace_back([&, t] {
      // The system keeps kThreadNameBytes - 1 characters of a name: the
      // base is cut so that the thread's number stays.
      const std::string number = std::to_string(t);
      std::string name = kGltfDecodeThreadName;
      const size_t room = kThreadNameBytes - 1 - number.size();
      if (name.size() > room) name.resize(room);
      name += number;
      pthread_setname_np(pthread_self(), name.c_str());
      for (int source : queues[t]) {
        DecodedImage& image = decoded.at(source);
        decode(bytes_of(source), keep_compressed, &image);
        image.thread = static_cast<int32_t>(t);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  return decoded;
}

int32_t FilterCode(int mag, int min) {
  struct Entry {
    int mag;
    int min;
    int32_t code;
  };
  constexpr int kNearest = TINYGLTF_TEXTURE_FILTER_NEAREST;
  constexpr int kLinear = TINYGLTF_TEXTURE_FILTER_LINEAR;
  static constexpr Entry kTable[] = {
      {kNearest, TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST, 0},
      {kNearest, TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR, 1},
      {kLinear, TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST, 2},
      {kLinear, TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR, 3},
      {kNearest, TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST, 4},
      {kNearest, TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR, 5},
      {kLinear, TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST, 6},
      {kLinear, TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR, 7},
      {kNearest, kNearest, 8},
      {kLinear, kNearest, 9},
      {kNearest, kLinear, 10},
      {kLinear, kLinear, 11},
  };
  for (const Entry& e : kTable) {
    if (e.mag == mag && e.min == min) return e.code;
  }
  return kGltfFilterNearest;
}

int32_t WrapCode(int wrap) {
  if (wrap == TINYGLTF_TEXTURE_WRAP_REPEAT) return kGltfWrapRepeat;
  if (wrap == TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT) return kGltfWrapMirrored;
  if (wrap == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE) return kGltfWrapClamp;
  return kGltfWrapOther;
}

// The images the materials' textures use, one image slot per glTF image in
// the order the materials first name it (decoded once), and each texture
// slot's sampler.
class TextureSlots {
 public:
  TextureSlots(const tinygltf::Model& model, GLTFResource* resource) : model_(model), resource_(resource) {}

  // The slot of `texture` read with texture-coordinate set `texcoord`: no
  // image for no texture, a texture of the basisu extension or one without
  // a source image.
  GLTFTextureSlot Slot(int texture, int texcoord) {
    GLTFTextureSlot slot;
    slot.texcoord = static_cast<uint8_t>(std::clamp(texcoord, 0, static_cast<int>(UINT8_MAX)));
    if (texture < 0 || static_cast<size_t>(texture) >= model_.textures.size()) return slot;
    const tinygltf::Texture& t = model_.textures[static_cast<size_t>(texture)];
    if (t.extensions.count(kGltfExtBasisu) != 0) return slot;
    if (t.source < 0 || static_cast<size_t>(t.source) >= model_.images.size()) return slot;
    if (t.sampler >= 0 && static_cast<size_t>(t.sampler) < model_.samplers.size()) {
      const tinygltf::Sampler& sampler = model_.samplers[static_cast<size_t>(t.sampler)];
      slot.sampler.filter = static_cast<uint32_t>(FilterCode(sampler.magFilter, sampler.minFilter));
      slot.sampler.wrap_s = static_cast<uint32_t>(WrapCode(sampler.wrapS));
      slot.sampler.wrap_t = static_cast<uint32_t>(WrapCode(sampler.wrapT));
    }
    auto found = image_slots_.find(t.source);
    if (found == image_slots_.end()) {
      std::vector<GLTFImage>& images = resource_->GetImages();
      GLTFImage image;
      image.source = t.source;
      images.push_back(std::move(image));
      found = image_slots_.emplace(t.source, static_cast<int32_t>(images.size() - 1)).first;
    }
    slot.image = found->second;
    return slot;
  }

 private:
  const tinygltf::Model& model_;
  GLTFResource* resource_;
  std::map<int, int32_t> image_slots_;  // glTF image -> image slot
};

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

GLTFNodeRest NodeRest(const tinygltf::Node& node) {
  GLTFNodeRest rest;
  if (node.matrix.size() == 16) return rest;
  if (node.translation.size() == 3) {
    for (int i = 0; i < 3; ++i) rest.translation[i] = static_cast<float>(node.translation[i]);
  }
  if (node.rotation.size() == 4) {
    for (int i = 0; i < 4; ++i) rest.rotation[i] = static_cast<float>(node.rotation[i]);
  }
  if (node.scale.size() == 3) {
    for (int i = 0; i < 3; ++i) rest.scale[i] = static_cast<float>(node.scale[i]);
  }
  return rest;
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
// element i starts at base + i * stride and has `element` bytes, and
// offset + (count - 1) * stride + element lies within the view.
struct AccessorSpan {
  const uint8_t* base = nullptr;
  size_t stride = 0;
  size_t count = 0;
};

bool CheckedSpan(const tinygltf::Model& model, const tinygltf::Accessor& accessor, size_t element, AccessorSpan* out) {
  if (accessor.sparse.isSparse) return false;
  if (accessor.bufferView < 0 || static_cast<size_t>(accessor.bufferView) >= model.bufferViews.size()) return false;
  const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(accessor.bufferView)];
  if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size()) return false;
  const std::vector<unsigned char>& data = model.buffers[static_cast<size_t>(view.buffer)].data;
  if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset) return false;
  const size_t stride = view.byteStride != 0 ? view.byteStride : element;
  if (element == 0 || stride < element || accessor.count == 0) return false;
  if (accessor.byteOffset > view.byteLength) return false;
  const size_t room = view.byteLength - accessor.byteOffset;
  if (room < element || (accessor.count - 1) > (room - element) / stride) return false;
  out->base = data.data() + view.byteOffset + accessor.byteOffset;
  out->stride = stride;
  out->count = accessor.count;
  return true;
}

const tinygltf::Accessor* AccessorAt(const tinygltf::Model& model, int index) {
  if (index < 0 || static_cast<size_t>(index) >= model.accessors.size()) return nullptr;
  return &model.accessors[static_cast<size_t>(index)];
}

bool SpanOf(const tinygltf::Model& model, int index, int type, int component, size_t element, AccessorSpan* out) {
  const tinygltf::Accessor* accessor = AccessorAt(model, index);
  if (accessor == nullptr || accessor->type != type || accessor->componentType != component) return false;
  return CheckedSpan(model, *accessor, element, out);
}

size_t ComponentBytes(int component) {
  switch (component) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
      return 4;
    default:
      return 0;
  }
}

size_t TypeComponents(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR:
      return 1;
    case TINYGLTF_TYPE_VEC2:
      return 2;
    case TINYGLTF_TYPE_VEC3:
      return 3;
    case TINYGLTF_TYPE_VEC4:
      return 4;
    default:
      return 0;
  }
}

bool IsSmallInteger(int component) {
  return component == TINYGLTF_COMPONENT_TYPE_BYTE || component == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
         component == TINYGLTF_COMPONENT_TYPE_SHORT || component == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
}

// A float attribute of `components` components, stored as floats or (with
// mesh quantisation) as 8- or 16-bit integers, checked against its view.
// `values` holds the unpacked floats (`components` per element) once
// ReadFloatAttribute has run; the batch builder unpacks straight into the
// interleaved vertex data instead. 32-bit integers and other types are
// refused.
struct FloatAttribute {
  std::vector<float> values;
  size_t count = 0;
  size_t components = 0;
  const tinygltf::Accessor* accessor = nullptr;
  AccessorSpan span;
};

bool CheckFloatAttribute(const tinygltf::Model& model, int index, int type, FloatAttribute* out) {
  const tinygltf::Accessor* accessor = AccessorAt(model, index);
  if (accessor == nullptr || accessor->type != type) return false;
  const int component = accessor->componentType;
  if (component != TINYGLTF_COMPONENT_TYPE_FLOAT && !IsSmallInteger(component)) return false;
  const size_t components = TypeComponents(type);
  if (components == 0) return false;
  if (!CheckedSpan(model, *accessor, components * ComponentBytes(component), &out->span)) return false;
  out->accessor = accessor;
  out->count = out->span.count;
  out->components = components;
  return true;
}

// One stored component as a float: integers are normalised to 0..1
// (unsigned) or -1..1 (signed) when the accessor says so, else taken as they
// are.
template <typename T>
float StoredFloat(T value, bool normalized) {
  if constexpr (std::is_same_v<T, float>) {
    (void)normalized;
    return value;
  } else if constexpr (std::is_signed_v<T>) {
    const auto f = static_cast<float>(value);
    return normalized ? std::max(f / static_cast<float>(std::numeric_limits<T>::max()), -1.0f) : f;
  } else {
    const auto f = static_cast<float>(value);
    return normalized ? f / static_cast<float>(std::numeric_limits<T>::max()) : f;
  }
}

// Element i of `span` (N components of type T) as N floats at
// out + i * out_stride. Floats in a packed view are one copy.
template <typename T, size_t N>
void UnpackElements(const AccessorSpan& span, bool normalized, uint8_t* out, size_t out_stride) {
  if constexpr (std::is_same_v<T, float>) {
    if (span.stride == sizeof(float) * N && out_stride == sizeof(float) * N) {
      memcpy(out, span.base, span.count * sizeof(float) * N);
      return;
    }
  }
  for (size_t i = 0; i < span.count; ++i) {
    T stored[N];
    memcpy(stored, span.base + i * span.stride, sizeof stored);
    float unpacked[N];
    for (size_t c = 0; c < N; ++c) unpacked[c] = StoredFloat<T>(stored[c], normalized);
    memcpy(out + i * out_stride, unpacked, sizeof unpacked);
  }
}

template <size_t N>
void UnpackComponents(const FloatAttribute& attribute, uint8_t* out, size_t out_stride) {
  const bool normalized = attribute.accessor->normalized;
  switch (attribute.accessor->componentType) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
      UnpackElements<float, N>(attribute.span, normalized, out, out_stride);
      break;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      UnpackElements<uint8_t, N>(attribute.span, normalized, out, out_stride);
      break;
    case TINYGLTF_COMPONENT_TYPE_BYTE:
      UnpackElements<int8_t, N>(attribute.span, normalized, out, out_stride);
      break;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      UnpackElements<uint16_t, N>(attribute.span, normalized, out, out_stride);
      break;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
      UnpackElements<int16_t, N>(attribute.span, normalized, out, out_stride);
      break;
    default:
      break;
  }
}

// Every element of a checked attribute as floats, element i at
// out + i * out_stride.
void UnpackFloats(const FloatAttribute& attribute, uint8_t* out, size_t out_stride) {
  switch (attribute.components) {
    case 1:
      UnpackComponents<1>(attribute, out, out_stride);
      break;
    case 2:
      UnpackComponents<2>(attribute, out, out_stride);
      break;
    case 3:
      UnpackComponents<3>(attribute, out, out_stride);
      break;
    case 4:
      UnpackComponents<4>(attribute, out, out_stride);
      break;
    default:
      break;
  }
}

// The span's elements as a typed array when they lie packed and aligned
// for T (a conforming asset's are), else null.
template <typename T>
const T* PackedElements(const AccessorSpan& span, size_t components) {
  if (span.stride != sizeof(T) * components || reinterpret_cast<uintptr_t>(span.base) % alignof(T) != 0) {
    return nullptr;
  }
  return reinterpret_cast<const T*>(span.base);
}

bool ReadFloatAttribute(const tinygltf::Model& model, int index, int type, FloatAttribute* out) {
  if (!CheckFloatAttribute(model, index, type, out)) return false;
  const size_t floats = out->count * out->components;
  if (out->accessor->componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) {
    // Packed floats are copied as they are, into storage not filled first.
    if (const float* packed = PackedElements<float>(out->span, out->components)) {
      out->values.assign(packed, packed + floats);
      return true;
    }
  }
  out->values.resize(floats);
  UnpackFloats(*out, reinterpret_cast<uint8_t*>(out->values.data()), out->components * sizeof(float));
  return true;
}

// Stored integer elements packed for the GPU: each element's bytes, padded
// to a multiple of four (a three-component 16-bit position takes 8 bytes).
void StoreAttribute(const FloatAttribute& attribute, size_t components, GLTFStoredAttribute* out) {
  const size_t bytes = ComponentBytes(attribute.accessor->componentType);
  const size_t element = components * bytes;
  const size_t stride = (element + kGltfStoredAlignment - 1) / kGltfStoredAlignment * kGltfStoredAlignment;
  out->component_type = attribute.accessor->componentType;
  out->components = static_cast<uint32_t>(components);
  out->normalized = attribute.accessor->normalized;
  out->stride = static_cast<uint32_t>(stride);
  out->data.assign(attribute.count * stride, 0);
  for (size_t i = 0; i < attribute.count; ++i) {
    memcpy(out->data.data() + i * stride, attribute.span.base + i * attribute.span.stride, element);
  }
}

// The index accessor's size in bytes (1, 2 or 4), 0 for a bad accessor.
size_t IndexComponentSize(const tinygltf::Model& model, int index) {
  const tinygltf::Accessor* accessor = AccessorAt(model, index);
  if (accessor == nullptr) return 0;
  const int component = accessor->componentType;
  if (component == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE || component == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ||
      component == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
    return ComponentBytes(component);
  }
  return 0;
}

// Copies `count` values to `out`, widened to U, and returns the largest
// (0 for none). One pass; the running value is kept by value, not through
// std::max's reference, and the function stays out of line: inlined into
// the batch builder the compiler leaves both loops scalar.
template <typename T, typename U>
__attribute__((noinline)) T WidenFindingLargest(const T* values, size_t count, U* out) {
  T largest = 0;
  for (size_t i = 0; i < count; ++i) {
    const T value = values[i];
    out[i] = value;
    largest = value > largest ? value : largest;
  }
  return largest;
}

// The span's values widened to 32 bits into `out`; false when one is not
// below `limit`.
template <typename T>
bool WidenIndexes(const AccessorSpan& span, size_t limit, std::vector<uint32_t>* widened) {
  if (const T* packed = PackedElements<T>(span, 1)) {
    // Packed and aligned: widened in one pass that also finds the largest
    // of the narrower stored values.
    widened->resize(span.count);
    return span.count == 0 || WidenFindingLargest(packed, span.count, widened->data()) < limit;
  }
  widened->resize(span.count);
  uint32_t* out = widened->data();
  uint32_t largest = 0;
  if (span.stride == sizeof(T)) {
    // Packed: one pass the compiler can widen in vectors.
    for (size_t i = 0; i < span.count; ++i) {
      T value;
      memcpy(&value, span.base + i * sizeof(T), sizeof value);
      out[i] = value;
      largest = std::max<uint32_t>(largest, value);
    }
    return span.count == 0 || largest < limit;
  }
  for (size_t i = 0; i < span.count; ++i) {
    T value;
    memcpy(&value, span.base + i * span.stride, sizeof value);
    out[i] = value;
    largest = std::max<uint32_t>(largest, value);
  }
  return span.count == 0 || largest < limit;
}

// The primitive's indexes widened to 32 bits (none for a primitive
// without an index accessor); false for a bad accessor or an index not
// below `vertex_count`.
bool ReadIndexes(const tinygltf::Model& model, int index, size_t vertex_count, std::vector<uint32_t>* out) {
  out->clear();
  if (index < 0) return true;
  const size_t size = IndexComponentSize(model, index);
  AccessorSpan span;
  if (size == 0 || !SpanOf(model, index, TINYGLTF_TYPE_SCALAR,
                           model.accessors[static_cast<size_t>(index)].componentType, size, &span)) {
    return false;
  }
  if (size == 1) return WidenIndexes<uint8_t>(span, vertex_count, out);
  if (size == 2) return WidenIndexes<uint16_t>(span, vertex_count, out);
  return WidenIndexes<uint32_t>(span, vertex_count, out);
}

// Generated tangents of one primitive from its interleaved positions (at
// offset 0) and texture coordinates (at `texcoord_at`): per triangle (three
// consecutive indexes, or three consecutive vertices without indexes), with
// e1 = p1 - p0, e2 = p2 - p0, (du1, dv1) = t1 - t0, (du2, dv2) = t2 - t0 and
// d = du1 dv2 - du2 dv1, the tangent (dv2 e1 - dv1 e2) r with r = 1 / d, or
// 1 when |d| <= 1e-8, normalised. With indexes each vertex sums the
// tangents of its triangles and is normalised at the end; without, each
// vertex takes its triangle's. A tangent that has no length (a triangle of
// no area, a vertex no triangle uses) is +x. Four floats a vertex, w 1.
// The indexes were checked against the vertex count when they were read.
__attribute__((noinline)) void GenerateTangentValues(const GLTFRenderBatch& batch, size_t texcoord_at,
                                                     std::vector<float>* out) {
  constexpr float kDegenerate = 1e-8f;
  const size_t n = batch.vertex_count;
  // The sums go straight into the result (x, y, z; w set at the end).
  out->assign(n * 4, 0.0f);
  float* sums = out->data();
  const uint8_t* data = batch.vertex_data.data();
  const size_t stride = batch.stride;
  const bool indexed = !batch.indexes.empty();
  const size_t corners = indexed ? batch.indexes.size() : n;
  const uint32_t* indexes = batch.indexes.data();
  for (size_t k = 0; k + 2 < corners; k += 3) {
    uint32_t v[3];
    float p[3][3];
    float t[3][2];
    for (size_t c = 0; c < 3; ++c) {
      v[c] = indexed ? indexes[k + c] : static_cast<uint32_t>(k + c);
      const uint8_t* vertex = data + static_cast<size_t>(v[c]) * stride;
      memcpy(p[c], vertex, sizeof p[c]);
      memcpy(t[c], vertex + texcoord_at, sizeof t[c]);
    }
    const float du1 = t[1][0] - t[0][0];
    const float dv1 = t[1][1] - t[0][1];
    const float du2 = t[2][0] - t[0][0];
    const float dv2 = t[2][1] - t[0][1];
    const float d = du1 * dv2 - du2 * dv1;
    const float r = std::fabs(d) <= kDegenerate ? 1.0f : 1.0f / d;
    float tangent[3];
    for (int i = 0; i < 3; ++i) tangent[i] = (dv2 * (p[1][i] - p[0][i]) - dv1 * (p[2][i] - p[0][i])) * r;
    const float length_squared = tangent[0] * tangent[0] + tangent[1] * tangent[1] + tangent[2] * tangent[2];
    if (!(length_squared > 0.0f) || !std::isfinite(length_squared)) continue;
    const float scale = 1.0f / std::sqrt(length_squared);
    for (size_t c = 0; c < 3; ++c) {
      float* sum = sums + static_cast<size_t>(v[c]) * 4;
      for (int i = 0; i < 3; ++i) sum[i] = indexed ? sum[i] + tangent[i] * scale : tangent[i] * scale;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    float* tangent = sums + i * 4;
    const float length_squared = tangent[0] * tangent[0] + tangent[1] * tangent[1] + tangent[2] * tangent[2];
    if (length_squared > 0.0f && std::isfinite(length_squared)) {
      const float scale = 1.0f / std::sqrt(length_squared);
      for (int c = 0; c < 3; ++c) tangent[c] *= scale;
    } else {
      tangent[0] = 1.0f;
      tangent[1] = tangent[2] = 0.0f;
    }
    tangent[3] = 1.0f;
  }
}

// A number member of an extension object of `values`, or `fallback`.
double ExtensionNumber(const tinygltf::ExtensionMap& values, const char* extension, const char* key, double fallback) {
  auto found = values.find(extension);
  if (found == values.end() || !found->second.IsObject() || !found->second.Has(key)) return fallback;
  const tinygltf::Value& value = found->second.Get(key);
  if (!value.IsNumber()) return fallback;
  const double number = value.GetNumberAsDouble();
  return FiniteAsFloat(number) ? number : fallback;
}

// Two numbers of an array member of an extension object, kept when both
// are finite.
void ExtensionPair(const tinygltf::Value& object, const char* key, float out[2]) {
  if (!object.Has(key) || !object.Get(key).IsArray() || object.Get(key).ArrayLen() != 2) return;
  const tinygltf::Value& pair = object.Get(key);
  if (!pair.Get(0).IsNumber() || !pair.Get(1).IsNumber()) return;
  const double a = pair.Get(0).GetNumberAsDouble();
  const double b = pair.Get(1).GetNumberAsDouble();
  if (!FiniteAsFloat(a) || !FiniteAsFloat(b)) return;
  out[0] = static_cast<float>(a);
  out[1] = static_cast<float>(b);
}

// The base-colour texture's transform (column-major 4 x 4 acting on (u, v,
// 0, 1)): its scale, then its rotation, then its offset.
void TextureTransform(const tinygltf::ExtensionMap& extensions, float out[16]) {
  auto found = extensions.find(kGltfExtTextureTransform);
  if (found == extensions.end() || !found->second.IsObject()) return;
  float offset[2] = {0.0f, 0.0f};
  float scale[2] = {1.0f, 1.0f};
  ExtensionPair(found->second, "offset", offset);
  ExtensionPair(found->second, "scale", scale);
  const auto rotation = static_cast<float>(ExtensionNumber(extensions, kGltfExtTextureTransform, "rotation", 0.0));
  const float c = cosf(rotation);
  const float s = sinf(rotation);
  // T x R x S with R = [c s; -s c] (rows), as the extension writes it.
  out[0] = c * scale[0];
  out[1] = -s * scale[0];
  out[4] = s * scale[1];
  out[5] = c * scale[1];
  out[12] = offset[0];
  out[13] = offset[1];
}

void ApplyMaterial(const tinygltf::Model& model, int index, TextureSlots* slots, GLTFRenderBatch* batch) {
  if (index < 0 || static_cast<size_t>(index) >= model.materials.size()) return;
  const tinygltf::Material& material = model.materials[static_cast<size_t>(index)];
  const tinygltf::PbrMetallicRoughness& pbr = material.pbrMetallicRoughness;
  for (size_t i = 0; i < 4 && i < pbr.baseColorFactor.size(); ++i) {
    batch->base_color[i] = static_cast<float>(pbr.baseColorFactor[i]);
  }
  batch->metallic = static_cast<float>(pbr.metallicFactor);
  batch->roughness = static_cast<float>(pbr.roughnessFactor);
  GLTFTextureSlot* textures = batch->textures;
  textures[kGltfSlotBaseColor] = slots->Slot(pbr.baseColorTexture.index, pbr.baseColorTexture.texCoord);
  textures[kGltfSlotMetallicRoughness] =
      slots->Slot(pbr.metallicRoughnessTexture.index, pbr.metallicRoughnessTexture.texCoord);
  textures[kGltfSlotNormal] = slots->Slot(material.normalTexture.index, material.normalTexture.texCoord);
  textures[kGltfSlotOcclusion] = slots->Slot(material.occlusionTexture.index, material.occlusionTexture.texCoord);
  textures[kGltfSlotEmissive] = slots->Slot(material.emissiveTexture.index, material.emissiveTexture.texCoord);
  TextureTransform(pbr.baseColorTexture.extensions, batch->texture_transform);
  for (size_t i = 0; i < 3 && i < material.emissiveFactor.size(); ++i) {
    batch->emissive[i] = static_cast<float>(material.emissiveFactor[i]);
  }
  batch->emissive_strength =
      static_cast<float>(ExtensionNumber(material.extensions, kGltfExtEmissiveStrength, "emissiveStrength", 1.0));
  batch->clearcoat =
      static_cast<float>(ExtensionNumber(material.extensions, kGltfExtClearcoat, "clearcoatFactor", 0.0));
  batch->emissive_flag = textures[kGltfSlotEmissive].image != kGltfNoTexture ||
                         batch->emissive[0] + batch->emissive[1] + batch->emissive[2] > 0.0f;
  if (material.alphaMode == "MASK") batch->alpha_mode = kGltfAlphaMask;
  if (material.alphaMode == "BLEND") batch->alpha_mode = kGltfAlphaBlend;
  if (FiniteAsFloat(material.alphaCutoff)) batch->alpha_cutoff = static_cast<float>(material.alphaCutoff);
  batch->double_sided = material.doubleSided;
  batch->unlit = material.extensions.count(kGltfExtUnlit) != 0;
  batch->normal_scale =
      FiniteAsFloat(material.normalTexture.scale) ? static_cast<float>(material.normalTexture.scale) : 1.0f;
  batch->occlusion_strength =
      FiniteAsFloat(material.occlusionTexture.strength) ? static_cast<float>(material.occlusionTexture.strength) : 1.0f;
  for (int i = 0; i < 4; ++i) batch->material_block[i] = batch->base_color[i];
  batch->material_block[4] = batch->metallic;
  batch->material_block[5] = batch->roughness;
}

// An unsigned whole number member of an extension object.
bool ExtensionUnsigned(const tinygltf::Value& object, const char* key, bool required, uint64_t* out) {
  if (!object.Has(key)) return !required;
  const tinygltf::Value& value = object.Get(key);
  if (!value.IsNumber()) return false;
  const double number = value.GetNumberAsDouble();
  if (!(number >= 0.0) || number > static_cast<double>(UINT32_MAX) || std::floor(number) != number) return false;
  *out = static_cast<uint64_t>(number);
  return true;
}

std::string ExtensionString(const tinygltf::Value& object, const char* key, const char* fallback) {
  if (!object.Has(key) || !object.Get(key).IsString()) return fallback;
  return object.Get(key).Get<std::string>();
}

// Decodes every buffer view compressed with EXT_meshopt_compression into a
// buffer of its own and points the view at it. The compressed range must
// lie within its source buffer, count x stride must fit the view's declared
// length and the decode cap before anything is allocated, and the stride
// and filter must be ones the decoders accept. 0 or a failure code.
int DecompressMeshopt(tinygltf::Model* model) {
  size_t decoded_total = 0;
  for (tinygltf::BufferView& view : model->bufferViews) {
    auto found = view.extensions.find(kGltfExtMeshopt);
    if (found == view.extensions.end()) continue;
    const tinygltf::Value& ext = found->second;
    if (!ext.IsObject()) return kMeshoptBadExtension;
    uint64_t buffer = 0, offset = 0, length = 0, stride = 0, count = 0;
    if (!ExtensionUnsigned(ext, "buffer", true, &buffer) || !ExtensionUnsigned(ext, "byteOffset", false, &offset) ||
        !ExtensionUnsigned(ext, "byteLength", true, &length) || !ExtensionUnsigned(ext, "byteStride", true, &stride) ||
        !ExtensionUnsigned(ext, "count", true, &count)) {
      return kMeshoptBadExtension;
    }
    if (buffer >= model->buffers.size() || model->buffers[buffer].data.empty()) return kMeshoptNoSource;
    const std::vector<unsigned char>& source = model->buffers[buffer].data;
    if (offset > source.size() || length > source.size() - offset) return kMeshoptBadRange;
    if (count == 0 || stride == 0 || count > kGltfMaxMeshoptBytes / stride) return kMeshoptBadSize;
    const size_t size = static_cast<size_t>(count * stride);
    if (size > view.byteLength || size > kGltfMaxMeshoptBytes - decoded_total) return kMeshoptBadSize;
    const std::string mode = ExtensionString(ext, "mode", "");
    const std::string filter = ExtensionString(ext, "filter", "NONE");
    const bool attributes = mode == "ATTRIBUTES";
    if (attributes) {
      if (stride % kGltfStoredAlignment != 0 || stride > kGltfMaxMeshoptVertexStride) return kMeshoptBadSize;
    } else if (mode == "TRIANGLES" || mode == "INDICES") {
      if (stride != kGltfIndexSize16 && stride != kGltfIndexSize32) return kMeshoptBadSize;
      if (mode == "TRIANGLES" && count % 3 != 0) return kMeshoptBadSize;
    } else {
      return kMeshoptBadMode;
    }
    if (filter != "NONE") {
      const bool fits = attributes && ((filter == "OCTAHEDRAL" && (stride == 4 || stride == 8)) ||
                                       (filter == "QUATERNION" && stride == 8) || filter == "EXPONENTIAL");
      if (!fits) return kMeshoptBadFilter;
    }
    tinygltf::Buffer decoded;
    decoded.data.resize(size);
    const unsigned char* bytes = source.data() + offset;
    int result = -1;
    if (attributes) {
      result = meshopt_decodeVertexBuffer(decoded.data.data(), count, stride, bytes, length);
    } else if (mode == "TRIANGLES") {
      result = meshopt_decodeIndexBuffer(decoded.data.data(), count, stride, bytes, length);
    } else {
      result = meshopt_decodeIndexSequence(decoded.data.data(), count, stride, bytes, length);
    }
    if (result != 0) return kMeshoptDecodeFailed;
    if (filter == "OCTAHEDRAL") meshopt_decodeFilterOct(decoded.data.data(), count, stride);
    if (filter == "QUATERNION") meshopt_decodeFilterQuat(decoded.data.data(), count, stride);
    if (filter == "EXPONENTIAL") meshopt_decodeFilterExp(decoded.data.data(), count, stride);
    decoded_total += size;
    model->buffers.push_back(std::move(decoded));
    view.buffer = static_cast<int>(model->buffers.size() - 1);
    view.byteOffset = 0;
    view.byteLength = size;
  }
  return kMeshoptOk;
}

// The skins: joints must name nodes; inverse bind matrices (when given) are
// a checked MAT4 float accessor with at least one matrix per joint.
bool ReadSkins(const tinygltf::Model& model, std::vector<GLTFSkin>* skins) {
  for (const tinygltf::Skin& source : model.skins) {
    GLTFSkin skin;
    skin.name = source.name;
    for (int joint : source.joints) {
      if (joint < 0 || static_cast<size_t>(joint) >= model.nodes.size()) return false;
      skin.joints.push_back(joint);
    }
    skin.inverse_bind.resize(skin.joints.size() * kMatrixFloats);
    for (size_t j = 0; j < skin.joints.size(); ++j) {
      const Matrix identity = Identity();
      for (size_t k = 0; k < kMatrixFloats; ++k)
        skin.inverse_bind[j * kMatrixFloats + k] = static_cast<float>(identity[k]);
    }
    if (source.inverseBindMatrices >= 0) {
      AccessorSpan span;
      if (!SpanOf(model, source.inverseBindMatrices, TINYGLTF_TYPE_MAT4, TINYGLTF_COMPONENT_TYPE_FLOAT,
                  kMatrixFloats * sizeof(float), &span) ||
          span.count < skin.joints.size()) {
        return false;
      }
      for (size_t j = 0; j < skin.joints.size(); ++j) {
        memcpy(skin.inverse_bind.data() + j * kMatrixFloats, span.base + j * span.stride,
               kMatrixFloats * sizeof(float));
      }
      for (float v : skin.inverse_bind) {
        if (!std::isfinite(v)) return false;
      }
    }
    skins->push_back(std::move(skin));
  }
  return true;
}

// The animations: every sampler's input is a checked scalar float accessor
// of ascending finite times, its output a checked accessor of one value (or
// three for a cubic spline) per key, unpacked to floats; every channel names
// one of its animation's samplers and a node of the model. Morph-weight
// channels are kept as they are (their values are not sampled).
bool ReadAnimations(const tinygltf::Model& model, std::vector<GLTFAnimation>* animations) {
  for (const tinygltf::Animation& source : model.animations) {
    GLTFAnimation animation;
    animation.name = source.name;
    std::vector<int32_t> paths(source.samplers.size(), -1);
    for (const tinygltf::AnimationChannel& channel : source.channels) {
      if (channel.sampler < 0 || static_cast<size_t>(channel.sampler) >= source.samplers.size()) return false;
      if (channel.target_node < 0 || static_cast<size_t>(channel.target_node) >= model.nodes.size()) return false;
      GLTFAnimationChannel out;
      out.sampler = static_cast<uint32_t>(channel.sampler);
      out.node = channel.target_node;
      if (channel.target_path == "translation") {
        out.path = kGltfPathTranslation;
      } else if (channel.target_path == "rotation") {
        out.path = kGltfPathRotation;
      } else if (channel.target_path == "scale") {
        out.path = kGltfPathScale;
      } else if (channel.target_path == "weights") {
        out.path = kGltfPathWeights;
      } else {
        return false;
      }
      // One sampler drives values of one shape.
      int32_t& shape = paths[out.sampler];
      const int32_t components = out.path == kGltfPathRotation ? 4 : (out.path == kGltfPathWeights ? 1 : 3);
      if (shape != -1 && shape != components) return false;
      shape = components;
      animation.channels.push_back(out);
    }
    for (size_t i = 0; i < source.samplers.size(); ++i) {
      const tinygltf::AnimationSampler& sampler = source.samplers[i];
      GLTFAnimationSampler out;
      if (sampler.interpolation == "STEP") out.interpolation = kGltfInterpolationStep;
      if (sampler.interpolation == "CUBICSPLINE") out.interpolation = kGltfInterpolationCubic;
      AccessorSpan times;
      if (!SpanOf(model, sampler.input, TINYGLTF_TYPE_SCALAR, TINYGLTF_COMPONENT_TYPE_FLOAT, sizeof(float), &times)) {
        return false;
      }
      out.times.resize(times.count);
      for (size_t k = 0; k < times.count; ++k) {
        memcpy(&out.times[k], times.base + k * times.stride, sizeof(float));
        if (!std::isfinite(out.times[k]) || (k > 0 && out.times[k] < out.times[k - 1])) return false;
      }
      const int32_t components = paths[i] == -1 ? 3 : paths[i];
      const int type =
          components == 4 ? TINYGLTF_TYPE_VEC4 : (components == 1 ? TINYGLTF_TYPE_SCALAR : TINYGLTF_TYPE_VEC3);
      FloatAttribute values;
      if (!ReadFloatAttribute(model, sampler.output, type, &values)) return false;
      const size_t per_key = out.interpolation == kGltfInterpolationCubic ? kGltfCubicValuesPerKey : 1;
      // Morph weights carry one value per target and key: any whole
      // multiple of the key count.
      if (components == 1 ? values.count % times.count != 0 : values.count != times.count * per_key) return false;
      out.components = static_cast<uint32_t>(components);
      out.values = std::move(values.values);
      if (out.times.size() > 1) animation.duration = std::max(animation.duration, out.times.back());
      animation.samplers.push_back(std::move(out));
    }
    animations->push_back(std::move(animation));
  }
  return true;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Fallback buffers of meshopt-compressed assets carry no data (no uri, and
// in a binary container not the BIN chunk); tinygltf would look for an
// outside file or copy the BIN chunk into them. Before loading, each such
// buffer is patched in the document's text to one byte: in a binary
// container with a BIN chunk its byteLength becomes 1 padded with spaces
// (the chunk keeps its length, tinygltf copies the chunk's first byte),
// otherwise it also gets a one-byte embedded uri. Views that are decoded get
// buffers of their own, and any that are read through the fallback fail the
// accessor checks.
constexpr char kOneByteBufferUriMember[] = "\"uri\":\"data:application/octet-stream;base64,AA==\",";
constexpr uint32_t kGlbJsonChunk = 0x4E4F534Au;  // "JSON"
constexpr uint32_t kGlbBinChunk = 0x004E4942u;   // "BIN\0"
constexpr size_t kGlbHeaderBytes = 12;
constexpr size_t kGlbChunkHeaderBytes = 8;
constexpr size_t kGlbLengthAt = 8;
constexpr int kJsonScanMaxDepth = 64;

// A buffer to patch: where its object opens and where each of its
// byteLength values lies in the document's text.
struct FallbackBuffer {
  size_t open = 0;
  std::vector<std::pair<size_t, size_t>> lengths;  // offset, size
};

// A bounded scan of a JSON document's text for the fallback buffers. It
// reads only the structure it needs (the top-level "buffers" array, each
// buffer's members and its extensions' names) and skips every other value;
// false when the text is not of the form it reads (an unterminated string, a
// nesting beyond the limit, an escaped member name where one is compared):
// the document is then loaded as it is and tinygltf reports it.
class FallbackScan {
 public:
  explicit FallbackScan(std::string_view text) : text_(text) {}

  bool Run(std::vector<FallbackBuffer>* out) {
    SkipSpace();
    if (!Take('{')) return false;
    return Members([&](std::string_view key) {
      if (key != "buffers" || Peek() != '[') return SkipValue(0);
      ++at_;
      return Elements([&] {
        if (Peek() != '{') return SkipValue(1);
        return Buffer(out);
      });
    });
  }

 private:
  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++at_;
    SkipSpace();
    return true;
  }
  void SkipSpace() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  // A string at the cursor; `raw` its text between the quotes, `escaped`
  // whether it holds an escape.
  bool String(std::string_view* raw, bool* escaped) {
    if (Peek() != '"') return false;
    const size_t start = ++at_;
    *escaped = false;
    while (at_ < text_.size() && text_[at_] != '"') {
      if (text_[at_] == '\\') {
        *escaped = true;
        ++at_;
      }
      ++at_;
    }
    if (at_ >= text_.size()) return false;
    *raw = text_.substr(start, at_ - start);
    ++at_;
    SkipSpace();
    return true;
  }
  // An object's members after its '{': `member(key)` reads each value.
  template <typename Member>
  bool Members(const Member& member) {
    if (Take('}')) return true;
    for (;;) {
      std::string_view key;
      bool escaped = false;
      if (!String(&key, &escaped) || escaped || !Take(':')) return false;
      if (!member(key)) return false;
      if (Take('}')) return true;
      if (!Take(',')) return false;
    }
  }
  // An array's elements after its '['.
  template <typename Element>
  bool Elements(const Element& element) {
    SkipSpace();
    if (Take(']')) return true;
    for (;;) {
      if (!element()) return false;
      if (Take(']')) return true;
      if (!Take(',')) return false;
    }
  }
  // A number, true, false or null: its extent.
  bool Scalar(size_t* start, size_t* size) {
    *start = at_;
    while (at_ < text_.size() && strchr(",]} \t\n\r", text_[at_]) == nullptr) ++at_;
    *size = at_ - *start;
    SkipSpace();
    return *size != 0;
  }
  bool SkipValue(int depth) {
    if (depth > kJsonScanMaxDepth) return false;
    std::string_view raw;
    bool escaped = false;
    size_t start = 0;
    size_t size = 0;
    switch (Peek()) {
      case '"':
        return String(&raw, &escaped);
      case '{':
        ++at_;
        SkipSpace();
        return Members([&](std::string_view) { return SkipValue(depth + 1); });
      case '[':
        ++at_;
        return Elements([&] { return SkipValue(depth + 1); });
      default:
        return Scalar(&start, &size);
    }
  }
  // A buffer object at the cursor; added to `out` when it names the meshopt
  // extension and has no uri.
  bool Buffer(std::vector<FallbackBuffer>* out) {
    FallbackBuffer buffer;
    buffer.open = at_;
    bool uri = false;
    bool meshopt = false;
    ++at_;
    SkipSpace();
    const bool read = Members([&](std::string_view key) {
      if (key == "uri") uri = true;
      if (key == "byteLength" && Peek() != '"' && Peek() != '{' && Peek() != '[') {
        size_t start = 0;
        size_t size = 0;
        if (!Scalar(&start, &size)) return false;
        buffer.lengths.emplace_back(start, size);
        return true;
      }
      if (key != "extensions" || Peek() != '{') return SkipValue(2);
      ++at_;
      SkipSpace();
      return Members([&](std::string_view name) {
        meshopt = meshopt || name == kGltfExtMeshopt;
        return SkipValue(3);
      });
    });
    if (read && meshopt && !uri && !buffer.lengths.empty()) out->push_back(std::move(buffer));
    return read;
  }

  std::string_view text_;
  size_t at_ = 0;
};

uint32_t LoadU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void StoreU32(std::vector<unsigned char>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// The document text with each fallback buffer given a one-byte embedded uri
// and a byteLength of 1.
std::string WithEmbeddedFallbacks(std::string_view text, const std::vector<FallbackBuffer>& buffers) {
  std::string out;
  out.reserve(text.size() + buffers.size() * sizeof(kOneByteBufferUriMember));
  size_t copied = 0;
  for (const FallbackBuffer& buffer : buffers) {
    out.append(text.substr(copied, buffer.open + 1 - copied));
    out.append(kOneByteBufferUriMember);
    copied = buffer.open + 1;
    for (const auto& [at, size] : buffer.lengths) {
      out.append(text.substr(copied, at - copied));
      out.push_back('1');
      copied = at + size;
    }
  }
  out.append(text.substr(copied));
  return out;
}

// The asset with its meshopt fallback buffers patched (see above), or empty
// when the asset is to be read as it is: it names no meshopt compression, or
// has not the form this needs (tinygltf then reports it).
std::vector<unsigned char> WithoutFallbackData(const unsigned char* bytes, size_t count, bool binary) {
  const std::vector<unsigned char> original;
  size_t json_at = 0;
  size_t json_length = count;
  if (binary) {
    if (count < kGlbHeaderBytes + kGlbChunkHeaderBytes) return original;
    json_length = LoadU32(bytes + kGlbHeaderBytes);
    json_at = kGlbHeaderBytes + kGlbChunkHeaderBytes;
    if (LoadU32(bytes + kGlbHeaderBytes + 4) != kGlbJsonChunk || json_length > count - json_at) return original;
  }
  // Only the document names the extension (the BIN chunk is not searched).
  const std::string_view document_text(reinterpret_cast<const char*>(bytes) + json_at, json_length);
  if (document_text.find(kGltfExtMeshopt) == std::string_view::npos) return original;
  std::vector<FallbackBuffer> buffers;
  if (!FallbackScan(document_text).Run(&buffers) || buffers.empty()) return original;
  const size_t rest_at = json_at + json_length;
  if (binary) {
    // A BIN chunk of at least one byte, whole within the container's stated
    // length: the fallbacks read its first byte and the container keeps its
    // layout.
    const size_t total = LoadU32(bytes + kGlbLengthAt);
    const size_t rest = total <= count && total >= rest_at ? total - rest_at : 0;
    if (rest >= kGlbChunkHeaderBytes && LoadU32(bytes + rest_at + 4) == kGlbBinChunk && LoadU32(bytes + rest_at) >= 1 &&
        LoadU32(bytes + rest_at) <= rest - kGlbChunkHeaderBytes) {
      std::vector<unsigned char> out(bytes, bytes + count);
      for (const FallbackBuffer& buffer : buffers) {
        for (const auto& [at, size] : buffer.lengths) {
          unsigned char* value = out.data() + json_at + at;
          value[0] = '1';
          memset(value + 1, ' ', size - 1);
        }
      }
      return out;
    }
  }
  std::string text = WithEmbeddedFallbacks(document_text, buffers);
  if (!binary) return std::vector<unsigned char>(text.begin(), text.end());
  while (text.size() % 4 != 0) text.push_back(' ');
  std::vector<unsigned char> out(bytes, bytes + kGlbLengthAt);
  StoreU32(&out, 0);  // total length, set below
  StoreU32(&out, static_cast<uint32_t>(text.size()));
  StoreU32(&out, kGlbJsonChunk);
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), bytes + rest_at, bytes + count);
  if (out.size() > UINT32_MAX) return original;
  const auto total = static_cast<uint32_t>(out.size());
  for (int i = 0; i < 4; ++i) out[kGlbLengthAt + static_cast<size_t>(i)] = static_cast<unsigned char>(total >> (8 * i));
  return out;
}

class BatchBuilder {
 public:
  BatchBuilder(const tinygltf::Model& model, const ModelParserParam& options, const void* owner, GLTFResource* resource)
      : model_(model), options_(options), owner_(owner), resource_(resource), slots_(model, resource) {}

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
    worlds_[node_index] = world;
    if (node.skin >= 0 && static_cast<size_t>(node.skin) >= resource_->GetSkins().size()) return false;
    if (node.mesh >= 0) {
      if (static_cast<size_t>(node.mesh) >= model_.meshes.size()) return false;
      for (const tinygltf::Primitive& primitive : model_.meshes[static_cast<size_t>(node.mesh)].primitives) {
        if (!AddPrimitive(primitive, world, node.skin, model_.meshes[static_cast<size_t>(node.mesh)].name))
          return false;
      }
    }
    for (int child : node.children) {
      if (!Walk(child, world, depth + 1)) return false;
    }
    return true;
  }

  // After the walk: every skinned batch gets its rest-pose joint matrices,
  // inverse(world(mesh node)) x world(joint node) x inverse bind matrix (a
  // joint whose node was not walked, or a mesh node without an inverse,
  // keeps the identity), and the bounds take in its skinned rest pose,
  // world(mesh node) x (the weighted sum of its joints' matrices) x
  // position. False when a skinned position is not finite in single
  // precision.
  bool FinishSkins() {
    std::vector<GLTFRenderBatch>& batches = resource_->GetBatches();
    for (size_t b = 0; b < batches.size(); ++b) {
      GLTFRenderBatch& batch = batches[b];
      if (batch.skin < 0 || batch.joints.empty()) continue;
      const GLTFSkin& skin = resource_->GetSkins()[static_cast<size_t>(batch.skin)];
      const Matrix& mesh_world = batch_worlds_[b];
      vitrel::Matrix4x4f mesh_inverse_f;
      vitrel::Matrix4x4f mesh_f;
      for (size_t i = 0; i < kMatrixFloats; ++i) mesh_f.m[i] = static_cast<float>(mesh_world[i]);
      const bool invertible = vitrel::Matrix4x4f::Invert(mesh_inverse_f, mesh_f);
      Matrix mesh_inverse{};
      for (size_t i = 0; i < kMatrixFloats; ++i) mesh_inverse[i] = mesh_inverse_f.m[i];
      std::vector<Matrix> joints(skin.joints.size(), Identity());
      batch.rest_joint_matrices.assign(skin.joints.size() * kMatrixFloats, 0.0f);
      for (size_t j = 0; j < skin.joints.size(); ++j) {
        auto found = worlds_.find(skin.joints[j]);
        if (invertible && found != worlds_.end()) {
          Matrix bind{};
          for (size_t i = 0; i < kMatrixFloats; ++i) bind[i] = skin.inverse_bind[j * kMatrixFloats + i];
          joints[j] = Multiply(mesh_inverse, Multiply(found->second, bind));
          if (!FiniteAsFloat(joints[j])) return false;
        }
        for (size_t i = 0; i < kMatrixFloats; ++i) {
          batch.rest_joint_matrices[j * kMatrixFloats + i] = static_cast<float>(joints[j][i]);
        }
      }
      // world(mesh) x (the weighted sum of the joints) is the weighted sum
      // of world(mesh) x joint: each joint is placed once, not per vertex.
      // Each placed joint's three rows (x, y, z: the factors of the
      // position's three components and the translation).
      std::vector<std::array<double, kPlacedRowFloats>> placed(joints.size());
      for (size_t j = 0; j < joints.size(); ++j) {
        const Matrix m = Multiply(mesh_world, joints[j]);
        for (size_t i = 0; i < 3; ++i) {
          for (size_t c = 0; c < 4; ++c) placed[j][i * 4 + c] = m[c * 4 + i];
        }
      }
      if (!AddSkinnedBounds(batch, placed)) return false;
    }
    return true;
  }

  bool any = false;
  // Largest index size met (starts at 16-bit: 8-bit indexes are widened).
  size_t index_size = kGltfIndexSize16;
  float min[3] = {3.4e38f, 3.4e38f, 3.4e38f};
  float max[3] = {-3.4e38f, -3.4e38f, -3.4e38f};

 private:
  // The bounds take in the batch's skinned rest pose: each position under
  // the weighted sum of its joints' placed rows. The sums run in single
  // precision (the bounds are kept in it) when every placed joint is finite
  // in it, in double precision otherwise. False when a skinned position is
  // not finite in single precision.
  bool AddSkinnedBounds(const GLTFRenderBatch& batch, const std::vector<std::array<double, kPlacedRowFloats>>& placed) {
    // Each joint as four columns of (x, y, z, 0): the factors of the
    // position's components and the translation.
    std::vector<std::array<float, kPlacedColumnFloats>> columns(placed.size());
    bool single = true;
    for (size_t j = 0; j < placed.size() && single; ++j) {
      for (size_t c = 0; c < 4; ++c) {
        for (size_t i = 0; i < 3; ++i) {
          const double value = placed[j][i * 4 + c];
          single = single && FiniteAsFloat(value);
          columns[j][c * 4 + i] = static_cast<float>(value);
        }
        columns[j][c * 4 + 3] = 0.0f;
      }
    }
    return single ? SkinnedBoundsInFloat(batch, columns) : SkinnedBoundsInDouble(batch, placed);
  }

  // The skinned bounds in single precision, four lanes at a time: each
  // joint as four columns of (x, y, z, 0). Min and max pass NaN by, so each
  // lane also sums its values times zero, which stays zero only while every
  // value is finite (a NaN or an infinity refuses the model either way).
  bool SkinnedBoundsInFloat(const GLTFRenderBatch& batch,
                            const std::vector<std::array<float, kPlacedColumnFloats>>& joint) {
    typedef float Float4 __attribute__((vector_size(16)));
    typedef int32_t Mask4 __attribute__((vector_size(16)));
    const uint8_t* data = batch.vertex_data.data();
    const float* weights = batch.weights.data();
    const uint16_t* joints = batch.joints.data();
    Float4 lo = {min[0], min[1], min[2], 0.0f};
    Float4 hi = {max[0], max[1], max[2], 0.0f};
    Float4 probe = {0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t v = 0; v < batch.vertex_count; ++v) {
      float p[3];
      memcpy(p, data + static_cast<size_t>(v) * batch.stride, sizeof p);
      Float4 skinned = {0.0f, 0.0f, 0.0f, 0.0f};
      for (size_t k = 0; k < kGltfJointsPerVertex; ++k) {
        const size_t at = static_cast<size_t>(v) * kGltfJointsPerVertex + k;
        const float weight = weights[at];
        if (weight == 0) continue;
        Float4 c[4];
        memcpy(c, joint[joints[at]].data(), sizeof c);
        skinned += weight * (c[0] * p[0] + c[1] * p[1] + c[2] * p[2] + c[3]);
      }
      probe += skinned * 0.0f;
      const Mask4 below = skinned < lo;
      const Mask4 above = skinned > hi;
      lo =
          reinterpret_cast<Float4>((reinterpret_cast<Mask4>(skinned) & below) | (reinterpret_cast<Mask4>(lo) & ~below));
      hi =
          reinterpret_cast<Float4>((reinterpret_cast<Mask4>(skinned) & above) | (reinterpret_cast<Mask4>(hi) & ~above));
    }
    for (int i = 0; i < 3; ++i) {
      if (probe[i] != 0.0f || !std::isfinite(lo[i]) || !std::isfinite(hi[i])) return false;
    }
    for (int i = 0; i < 3; ++i) {
      min[i] = lo[i];
      max[i] = hi[i];
    }
    return true;
  }

  // The skinned bounds with the sums in double precision: each joint as
  // three rows of four. A value that is not finite or beyond single
  // precision refuses the model.
  bool SkinnedBoundsInDouble(const GLTFRenderBatch& batch,
                             const std::vector<std::array<double, kPlacedRowFloats>>& joint) {
    constexpr double kFloatMax = static_cast<double>(std::numeric_limits<float>::max());
    const uint8_t* data = batch.vertex_data.data();
    const float* weights = batch.weights.data();
    const uint16_t* joints = batch.joints.data();
    float lo[3] = {min[0], min[1], min[2]};
    float hi[3] = {max[0], max[1], max[2]};
    uint32_t out_of_range = 0;
    for (uint32_t v = 0; v < batch.vertex_count; ++v) {
      float p[3];
      memcpy(p, data + static_cast<size_t>(v) * batch.stride, sizeof p);
      double skinned[3] = {0, 0, 0};
      for (size_t k = 0; k < kGltfJointsPerVertex; ++k) {
        const size_t at = static_cast<size_t>(v) * kGltfJointsPerVertex + k;
        const double weight = weights[at];
        if (weight == 0) continue;
        const double* m = joint[joints[at]].data();
        for (size_t i = 0; i < 3; ++i) {
          skinned[i] += weight * (m[i * 4] * static_cast<double>(p[0]) + m[i * 4 + 1] * static_cast<double>(p[1]) +
                                  m[i * 4 + 2] * static_cast<double>(p[2]) + m[i * 4 + 3]);
        }
      }
      for (size_t i = 0; i < 3; ++i) {
        // Not finite, or beyond single precision (NaN fails the test too).
        out_of_range |= static_cast<uint32_t>(!(std::fabs(skinned[i]) <= kFloatMax));
        const auto f = static_cast<float>(skinned[i]);
        lo[i] = std::min(lo[i], f);
        hi[i] = std::max(hi[i], f);
      }
    }
    for (size_t i = 0; i < 3; ++i) {
      out_of_range |= static_cast<uint32_t>(!std::isfinite(lo[i]) || !std::isfinite(hi[i]));
    }
    if (out_of_range != 0) return false;
    for (size_t i = 0; i < 3; ++i) {
      min[i] = lo[i];
      max[i] = hi[i];
    }
    return true;
  }

  int Attribute(const tinygltf::Primitive& primitive, const char* name) const {
    auto found = primitive.attributes.find(name);
    return found == primitive.attributes.end() ? -1 : found->second;
  }

  void WarnExtraSets(const tinygltf::Primitive& primitive) const {
    for (const auto& [name, accessor] : primitive.attributes) {
      (void)accessor;
      if (StartsWith(name, "JOINTS_") && name != "JOINTS_0") {
        ModelLog(vitrel::kLogLevelWarn, kModelLogModule, kModelLogTagGltf, __PRETTY_FUNCTION__, __LINE__,
                 "[this=%p]too many joints!", owner_);
      } else if (StartsWith(name, "WEIGHTS_") && name != "WEIGHTS_0") {
        ModelLog(vitrel::kLogLevelWarn, kModelLogModule, kModelLogTagGltf, __PRETTY_FUNCTION__, __LINE__,
                 "[this=%p]too many weights!", owner_);
      }
    }
  }

  // The four joints of every vertex of `span` widened to 16 bits; false
  // when one is not below `joint_count`.
  template <typename T>
  static bool CopyJoints(const AccessorSpan& span, size_t joint_count, std::vector<uint16_t>* copied) {
    if (const T* packed = PackedElements<T>(span, kGltfJointsPerVertex)) {
      // Packed and aligned: one pass over every component.
      const size_t components = span.count * kGltfJointsPerVertex;
      copied->resize(components);
      return span.count == 0 || WidenFindingLargest(packed, components, copied->data()) < joint_count;
    }
    copied->resize(span.count * kGltfJointsPerVertex);
    uint16_t* out = copied->data();
    uint16_t largest = 0;
    for (size_t v = 0; v < span.count; ++v) {
      T stored[kGltfJointsPerVertex];
      memcpy(stored, span.base + v * span.stride, sizeof stored);
      for (size_t j = 0; j < kGltfJointsPerVertex; ++j) {
        out[v * kGltfJointsPerVertex + j] = stored[j];
        largest = std::max<uint16_t>(largest, stored[j]);
      }
    }
    return span.count == 0 || largest < joint_count;
  }

  // JOINTS_0 and WEIGHTS_0 of a skinned node: four joints (8- or 16-bit,
  // each below the skin's joint count) and four weights per vertex.
  bool AddSkinning(const tinygltf::Primitive& primitive, size_t vertex_count, int skin, GLTFRenderBatch* batch) {
    const int joints_index = Attribute(primitive, "JOINTS_0");
    const int weights_index = Attribute(primitive, "WEIGHTS_0");
    if (skin < 0 || joints_index < 0 || weights_index < 0) return true;
    const tinygltf::Accessor* joints = AccessorAt(model_, joints_index);
    if (joints == nullptr || joints->type != TINYGLTF_TYPE_VEC4 ||
        (joints->componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
         joints->componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT)) {
      return false;
    }
    const size_t bytes = ComponentBytes(joints->componentType);
    AccessorSpan span;
    if (!CheckedSpan(model_, *joints, kGltfJointsPerVertex * bytes, &span) || span.count != vertex_count) return false;
    FloatAttribute weights;
    if (!ReadFloatAttribute(model_, weights_index, TINYGLTF_TYPE_VEC4, &weights) || weights.count != vertex_count) {
      return false;
    }
    const size_t joint_count = resource_->GetSkins()[static_cast<size_t>(skin)].joints.size();
    const bool joints_fit = bytes == 1 ? CopyJoints<uint8_t>(span, joint_count, &batch->joints)
                                       : CopyJoints<uint16_t>(span, joint_count, &batch->joints);
    if (!joints_fit) return false;
    batch->weights = std::move(weights.values);
    batch->skin = skin;
    return true;
  }

  // The tangents of a primitive: the asset's TANGENT (four components a
  // vertex, one per position; values that are not finite refuse it), else,
  // with generate_tangents and texture coordinates of set 0, generated
  // ones. Primitives naming the same TANGENT accessor, or the same POSITION
  // and TEXCOORD_0 accessors, share one tangent record.
  bool AddTangents(const tinygltf::Primitive& primitive, size_t vertex_count, bool has_texcoords, size_t texcoord_at,
                   GLTFRenderBatch* batch) {
    std::vector<GLTFTangents>& list = resource_->GetTangents();
    const int asset = Attribute(primitive, "TANGENT");
    int32_t found = -1;
    if (asset >= 0) {
      auto known = asset_tangents_.find(asset);
      if (known != asset_tangents_.end()) {
        found = known->second;
      } else {
        FloatAttribute tangents;
        if (!ReadFloatAttribute(model_, asset, TINYGLTF_TYPE_VEC4, &tangents) || tangents.count != vertex_count) {
          return false;
        }
        if (!std::all_of(tangents.values.begin(), tangents.values.end(), [](float v) { return std::isfinite(v); })) {
          return false;
        }
        GLTFTangents record;
        record.values = std::move(tangents.values);
        record.vertex_count = static_cast<uint32_t>(vertex_count);
        list.push_back(std::move(record));
        found = static_cast<int32_t>(list.size() - 1);
        asset_tangents_.emplace(asset, found);
      }
    } else if (options_.generate_tangents && has_texcoords) {
      const std::pair<int, int> key(Attribute(primitive, "POSITION"), Attribute(primitive, "TEXCOORD_0"));
      auto known = generated_tangents_.find(key);
      if (known != generated_tangents_.end()) {
        found = known->second;
      } else {
        GLTFTangents record;
        GenerateTangentValues(*batch, texcoord_at, &record.values);
        record.vertex_count = static_cast<uint32_t>(vertex_count);
        record.generated = true;
        list.push_back(std::move(record));
        found = static_cast<int32_t>(list.size() - 1);
        generated_tangents_.emplace(key, found);
      }
    }
    if (found < 0) return true;
    if (list[static_cast<size_t>(found)].vertex_count != vertex_count) return false;
    batch->tangents = found;
    batch->semantics |= kGltfSemanticTangent;
    return true;
  }

  bool AddPrimitive(const tinygltf::Primitive& primitive, const Matrix& world, int skin, const std::string& mesh_name) {
    if (primitive.mode != TINYGLTF_MODE_TRIANGLES) return true;
    WarnExtraSets(primitive);
    FloatAttribute positions;
    if (!CheckFloatAttribute(model_, Attribute(primitive, "POSITION"), TINYGLTF_TYPE_VEC3, &positions)) return false;
    FloatAttribute normals;
    FloatAttribute texcoords;
    const bool has_normals = Attribute(primitive, "NORMAL") >= 0;
    const bool has_texcoords = Attribute(primitive, "TEXCOORD_0") >= 0;
    if (has_normals && (!CheckFloatAttribute(model_, Attribute(primitive, "NORMAL"), TINYGLTF_TYPE_VEC3, &normals) ||
                        normals.count != positions.count)) {
      return false;
    }
    if (has_texcoords &&
        (!CheckFloatAttribute(model_, Attribute(primitive, "TEXCOORD_0"), TINYGLTF_TYPE_VEC2, &texcoords) ||
         texcoords.count != positions.count)) {
      return false;
    }
    GLTFRenderBatch batch;
    batch.semantics = kGltfSemanticPosition;
    batch.elements.push_back({kGltfSemanticPosition, kGltfFormatFloat3, 0});
    size_t floats = kPositionFloats;
    size_t normal_at = 0;
    size_t texcoord_at = 0;
    if (has_normals) {
      batch.semantics |= kGltfSemanticNormal;
      normal_at = floats * sizeof(float);
      batch.elements.push_back({kGltfSemanticNormal, kGltfFormatFloat3, static_cast<uint32_t>(normal_at)});
      floats += kNormalFloats;
    }
    if (has_texcoords) {
      batch.semantics |= kGltfSemanticTexcoord;
      texcoord_at = floats * sizeof(float);
      batch.elements.push_back({kGltfSemanticTexcoord, kGltfFormatFloat2, static_cast<uint32_t>(texcoord_at)});
      floats += kTexcoordFloats;
    }
    // A quantised position stays as stored for a GPU that dequantises
    // three-component integers; the interleaved data keeps its float copy.
    if (options_.gpu_dequant && options_.gpu_support_integer3 && IsSmallInteger(positions.accessor->componentType)) {
      StoreAttribute(positions, kPositionFloats, &batch.stored_position);
    }
    batch.stride = static_cast<uint32_t>(floats * sizeof(float));
    batch.vertex_count = static_cast<uint32_t>(positions.count);
    batch.vertex_data.resize(positions.count * batch.stride);
    // The attributes unpack straight into their places in the interleaved
    // data.
    uint8_t* data = batch.vertex_data.data();
    float local_min[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float local_max[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    // A position that is not finite, or that the transform carries out of
    // single precision, would make the bounds infinite. Float positions
    // take in their box as they are copied; others are boxed once unpacked.
    const bool float_positions = positions.accessor->componentType == TINYGLTF_COMPONENT_TYPE_FLOAT;
    if (float_positions) {
      if (!CopyPositionsAndBox(positions.span, data, batch.stride, local_min, local_max)) return false;
    } else {
      UnpackFloats(positions, data, batch.stride);
    }
    if (has_normals) UnpackFloats(normals, data + normal_at, batch.stride);
    if (has_texcoords) UnpackFloats(texcoords, data + texcoord_at, batch.stride);
    if (!float_positions && !LocalBounds(batch, local_min, local_max)) return false;
    if (!AddWorldBounds(batch, world, local_min, local_max)) return false;
    // Every index is checked against the vertex count here, before the
    // tangents and the bounds read vertices through it.
    if (!ReadIndexes(model_, primitive.indices, positions.count, &batch.indexes)) {
      MD_REPORT(kModelLogModule, kModelLogTagGltf, "[this=%p]glTF index accessor %d refused (%zu vertices)", owner_,
                primitive.indices, positions.count);
      return false;
    }
    // An indexed primitive draws its index count, one without indexes its
    // vertices.
    if (primitive.indices >= 0) index_size = std::max(index_size, IndexComponentSize(model_, primitive.indices));
    batch.index_count = static_cast<uint32_t>(batch.indexes.size());
    if (!AddSkinning(primitive, positions.count, skin, &batch)) return false;
    if (!AddTangents(primitive, positions.count, has_texcoords, texcoord_at, &batch)) return false;
    ApplyMaterial(model_, primitive.material, &slots_, &batch);
    batch.mesh_name = mesh_name;
    if (primitive.material >= 0 && static_cast<size_t>(primitive.material) < model_.materials.size()) {
      batch.material = primitive.material;
      batch.material_name = model_.materials[static_cast<size_t>(primitive.material)].name;
    }
    if (positions.count != 0) {
      for (int i = 0; i < 3; ++i) {
        batch.centre[i] =
            static_cast<float>((static_cast<double>(local_min[i]) + static_cast<double>(local_max[i])) / 2.0);
      }
    }
    for (int i = 0; i < 16; ++i) batch.world_matrix[i] = static_cast<float>(world[static_cast<size_t>(i)]);
    resource_->GetBatches().push_back(std::move(batch));
    batch_worlds_.push_back(world);
    any = true;
    return true;
  }

  // The box of `count` positions, the first three floats at base + i *
  // stride, grown from min_out / max_out; `each(i, p)` sees every position
  // as read. False when one is not finite. Four lanes at a time (the fourth
  // is zero): min and max pass NaN by, so each lane also sums its values
  // times zero, which stays zero only while every value is finite.
  template <typename Each>
  static bool BoxPositions(const uint8_t* base, size_t count, size_t stride, float* min_out, float* max_out,
                           Each each) {
    typedef float Float4 __attribute__((vector_size(16)));
    typedef int32_t Mask4 __attribute__((vector_size(16)));
    Float4 lo = {min_out[0], min_out[1], min_out[2], 0.0f};
    Float4 hi = {max_out[0], max_out[1], max_out[2], 0.0f};
    Float4 probe = {0.0f, 0.0f, 0.0f, 0.0f};
    for (size_t v = 0; v < count; ++v) {
      Float4 p = {0.0f, 0.0f, 0.0f, 0.0f};
      memcpy(&p, base + v * stride, kPositionFloats * sizeof(float));
      each(v, &p);
      probe += p * 0.0f;
      const Mask4 below = p < lo;
      const Mask4 above = p > hi;
      lo = reinterpret_cast<Float4>((reinterpret_cast<Mask4>(p) & below) | (reinterpret_cast<Mask4>(lo) & ~below));
      hi = reinterpret_cast<Float4>((reinterpret_cast<Mask4>(p) & above) | (reinterpret_cast<Mask4>(hi) & ~above));
    }
    for (int i = 0; i < 3; ++i) {
      if (probe[i] != 0.0f) return false;
    }
    for (int i = 0; i < 3; ++i) {
      min_out[i] = lo[i];
      max_out[i] = hi[i];
    }
    return true;
  }

  // The box of the batch's positions (its first three floats a vertex);
  // false when one is not finite.
  static bool LocalBounds(const GLTFRenderBatch& batch, float* min_out, float* max_out) {
    return BoxPositions(batch.vertex_data.data(), batch.vertex_count, batch.stride, min_out, max_out,
                        [](size_t, const void*) {});
  }

  // Copies the float positions of `span` to out + i * out_stride and takes
  // them into the box, as LocalBounds does; false when one is not finite.
  static bool CopyPositionsAndBox(const AccessorSpan& span, uint8_t* out, size_t out_stride, float* min_out,
                                  float* max_out) {
    return BoxPositions(span.base, span.count, span.stride, min_out, max_out,
                        [out, out_stride](size_t v, const void* p) {
                          memcpy(out + v * out_stride, p, kPositionFloats * sizeof(float));
                        });
  }

  // The builder's bounds take in the batch's positions under `world`. A
  // world without turn or shear maps each axis on its own and in order, so
  // the positions' extremes give the bounds' (the same values the
  // per-vertex sums give); any other world is applied to every vertex.
  // False when a placed position is not finite in single precision.
  bool AddWorldBounds(const GLTFRenderBatch& batch, const Matrix& world, const float* local_min,
                      const float* local_max) {
    if (batch.vertex_count == 0) return true;
    const bool axis_aligned =
        world[1] == 0.0 && world[2] == 0.0 && world[4] == 0.0 && world[6] == 0.0 && world[8] == 0.0 && world[9] == 0.0;
    if (axis_aligned) {
      for (size_t i = 0; i < 3; ++i) {
        const double scale = world[i * 5];
        const double a = scale * static_cast<double>(local_min[i]) + world[12 + i];
        const double b = scale * static_cast<double>(local_max[i]) + world[12 + i];
        if (!FiniteAsFloat(a) || !FiniteAsFloat(b)) return false;
        min[i] = std::min(min[i], static_cast<float>(std::min(a, b)));
        max[i] = std::max(max[i], static_cast<float>(std::max(a, b)));
      }
      return true;
    }
    const uint8_t* data = batch.vertex_data.data();
    for (uint32_t v = 0; v < batch.vertex_count; ++v) {
      float p[3];
      memcpy(p, data + static_cast<size_t>(v) * batch.stride, sizeof p);
      for (size_t i = 0; i < 3; ++i) {
        const double w = world[i] * p[0] + world[4 + i] * p[1] + world[8 + i] * p[2] + world[12 + i];
        if (!FiniteAsFloat(w)) return false;
        min[i] = std::min(min[i], static_cast<float>(w));
        max[i] = std::max(max[i], static_cast<float>(w));
      }
    }
    return true;
  }

  const tinygltf::Model& model_;
  const ModelParserParam& options_;
  const void* owner_;
  GLTFResource* resource_;
  TextureSlots slots_;
  std::set<int> seen_;
  std::map<int, int32_t> asset_tangents_;                      // TANGENT accessor -> tangents
  std::map<std::pair<int, int>, int32_t> generated_tangents_;  // (POSITION, TEXCOORD_0) -> tangents
  std::map<int, Matrix> worlds_;
  std::vector<Matrix> batch_worlds_;  // the node world matrix of each batch
};

// Loads the asset with the reader's guards: the fallback data of meshopt
// buffers dropped, the file system reached only through `fs`, images
// stashed. tinygltf throws on some malformed assets (std::out_of_range for a
// binary chunk with a buffer of length 0, std::bad_alloc, ...): nothing it
// throws leaves here; it is a load failure like any other.
bool LoadAsset(const unsigned char* input, size_t count, bool binary, const tinygltf::FsCallbacks& fs,
               ImageStash* stash, tinygltf::Model* model, std::string* err, std::string* warn) {
  if (input == nullptr || count == 0 || count > std::numeric_limits<unsigned int>::max()) return false;
  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(StashGltfImage, stash);
  loader.SetFsCallbacks(fs);
  const std::vector<unsigned char> rewritten = WithoutFallbackData(input, count, binary);
  const unsigned char* bytes = rewritten.empty() ? input : rewritten.data();
  const auto length = static_cast<unsigned int>(rewritten.empty() ? count : rewritten.size());
  try {
    return binary ? loader.LoadBinaryFromMemory(model, err, warn, bytes, length, "")
                  : loader.LoadASCIIFromString(model, err, warn, reinterpret_cast<const char*>(bytes), length, "");
  } catch (const std::exception& e) {
    *err = std::string("exception: ") + e.what();
  } catch (...) {
    *err = "exception";
  }
  return false;
}

// Decodes the meshopt views when the asset requires the extension.
int DecompressRequiredMeshopt(tinygltf::Model* model) {
  bool meshopt = false;
  for (const std::string& name : model->extensionsRequired) meshopt = meshopt || name == kGltfExtMeshopt;
  return meshopt ? DecompressMeshopt(model) : kMeshoptOk;
}

// The file system of a document read: every path "exists", reads are served
// from the caller's resources by exact text, nothing is written.
bool AnyFileExists(const std::string&, void*) { return true; }
bool ReadResource(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
  const auto* resources = static_cast<const std::map<std::string, std::string>*>(user);
  if (resources != nullptr) {
    auto found = resources->find(path);
    if (found != resources->end()) {
      out->assign(found->second.begin(), found->second.end());
      return true;
    }
  }
  if (err != nullptr) *err += "no resource for " + path + "\n";
  return false;
}

// Components of an accessor type (matrices column by column).
size_t AccessorTypeComponents(int type) {
  switch (type) {
    case TINYGLTF_TYPE_MAT2:
      return 4;
    case TINYGLTF_TYPE_MAT3:
      return 9;
    case TINYGLTF_TYPE_MAT4:
      return 16;
    default:
      return TypeComponents(type);
  }
}

// The scenes to decode: those named `scene_name` (all when it is empty);
// when none has the name, the first.
std::vector<size_t> CollectScenes(const tinygltf::Model& model, const std::string& scene_name) {
  std::vector<size_t> scenes;
  for (size_t i = 0; i < model.scenes.size(); ++i) {
    if (scene_name.empty() || model.scenes[i].name == scene_name) scenes.push_back(i);
  }
  if (scenes.empty() && !model.scenes.empty()) scenes.push_back(0);
  return scenes;
}

// The scene roots' transform: x mirrored by default, z with flip_z, the
// identity with skip_root_transform.
Matrix RootMatrix(const ModelParserParam& options) {
  Matrix root = Identity();
  if (options.skip_root_transform != 0) return root;
  if (options.flip_z) {
    root[10] = -1.0;
  } else {
    root[0] = -1.0;
  }
  return root;
}

// Empties what a parse fills (a refused model leaves nothing behind).
void ClearDecoded(GLTFResource* resource) {
  resource->GetBatches().clear();
  resource->GetImages().clear();
  resource->GetTangents().clear();
  resource->GetSkins().clear();
  resource->GetAnimations().clear();
  resource->GetNodes().clear();
}

}  // namespace

GLTFParser::~GLTFParser() = default;

void* GLTFParser::DoParse(vitrel::ParserParameter* param) {
  if (param == nullptr || param->bytes == nullptr || param->byte_count <= 0) return nullptr;
  auto* resource = dynamic_cast<GLTFResource*>(param->resource);
  if (resource == nullptr) return nullptr;
  ImageStash stash;
  tinygltf::Model model;
  std::string err;
  std::string warn;
  const auto* input = reinterpret_cast<const unsigned char*>(param->bytes);
  const bool binary =
      static_cast<size_t>(param->byte_count) >= kGlbMagicBytes && memcmp(input, kGlbMagic, kGlbMagicBytes) == 0;
  tinygltf::FsCallbacks fs{RefuseFileExists, KeepFilePath, RefuseReadFile, RefuseWriteFile, nullptr};
  if (!LoadAsset(input, static_cast<size_t>(param->byte_count), binary, fs, &stash, &model, &err, &warn)) {
    MD_REPORT(kModelLogModule, kModelLogTagGltf, "[this=%p]glTF parse failed: %s", static_cast<void*>(this),
              err.c_str());
    return nullptr;
  }
  const ModelParserParam defaults;
  const ModelParserParam& options =
      param->auxiliary != nullptr ? *static_cast<const ModelParserParam*>(param->auxiliary) : defaults;
  MD_LOGI(kModelLogModule, kModelLogTagGltf, "[this=%p]gpuDequant %d gpuSupportInteger3 %d\n", static_cast<void*>(this),
          options.gpu_dequant ? 1 : 0, options.gpu_support_integer3 ? 1 : 0);
  {
    const int result = DecompressRequiredMeshopt(&model);
    if (result != kMeshoptOk) {
      MD_REPORT(kModelLogModule, kModelLogTagGltf, "[this=%p]decompressMeshopt failed %d", static_cast<void*>(this),
                result);
      return nullptr;
    }
  }
  ClearDecoded(resource);
  if (!ReadSkins(model, &resource->GetSkins())) {
    MD_REPORT(kModelLogModule, kModelLogTagGltf, "[this=%p]glTF skin refused", static_cast<void*>(this));
    ClearDecoded(resource);
    return nullptr;
  }
  resource->GetNodes().clear();
  for (const tinygltf::Node& node : model.nodes) resource->GetNodes().push_back(NodeRest(node));
  for (size_t i = 0; i < model.nodes.size(); ++i) {
    for (int child : model.nodes[i].children) {
      if (child >= 0 && static_cast<size_t>(child) < model.nodes.size()) {
        resource->GetNodes()[static_cast<size_t>(child)].parent = static_cast<int32_t>(i);
      }
    }
  }
  resource->GetAnimations().clear();
  if (!ReadAnimations(model, &resource->GetAnimations())) {
    MD_REPORT(kModelLogModule, kModelLogTagGltf, "[this=%p]glTF animation refused", static_cast<void*>(this));
    ClearDecoded(resource);
    return nullptr;
  }
  // Every scene's root nodes hang under a root that changes the axes.
  const Matrix root = RootMatrix(options);
  float root_floats[16];
  for (size_t i = 0; i < 16; ++i) root_floats[i] = static_cast<float>(root[i]);
  resource->SetRootMatrix(root_floats);
  BatchBuilder builder(model, options, this, resource);
  for (size_t scene : CollectScenes(model, options.scene_name)) {
    for (int node : model.scenes[scene].nodes) {
      if (!builder.Walk(node, root, 0)) {
        MD_REPORT(kModelLogModule, kModelLogTagGltf, "[this=%p]glTF node hierarchy refused", static_cast<void*>(this));
        ClearDecoded(resource);
        return nullptr;
      }
    }
  }
  if (!builder.any) {
    ClearDecoded(resource);
    return nullptr;
  }
  if (!builder.FinishSkins()) {
    MD_REPORT(kModelLogModule, kModelLogTagGltf, "[this=%p]glTF skinned pose not finite", static_cast<void*>(this));
    // Nothing of a refused model stays behind (the skins and animations
    // were read before the pose).
    ClearDecoded(resource);
    return nullptr;
  }
  resource->SetIndexSize(builder.index_size == kGltfIndexSize32 ? kGltfIndexSize32 : kGltfIndexSize16);
  resource->SetBounds(builder.min, builder.max);
  // One decode per image the materials use (each image slot is one glTF
  // image).
  std::vector<int> sources;
  for (const GLTFImage& slot : resource->GetImages()) sources.push_back(slot.source);
  std::map<int, DecodedImage> decoded =
      DecodeImages(stash, sources, decode_threads_, DecodeTextureBytes, options.keep_compressed_textures);
  for (GLTFImage& slot : resource->GetImages()) {
    DecodedImage& image = decoded.at(slot.source);
    slot.width = image.width;
    slot.height = image.height;
    slot.format = image.format;
    slot.levels = image.levels;
    slot.pixels = std::move(image.pixels);
    slot.decode_thread = image.thread;
  }
  resource->UpdateCommonAttributeMask();
  resource->CalculateMemoryInfo();
  return resource;
}

bool ReadGltfDocument(const uint8_t* bytes, size_t count, bool binary,
                      const std::map<std::string, std::string>* resources, GLTFDocument* out) {
  out->model.reset();
  out->images.clear();
  out->warnings.clear();
  out->errors.clear();
  auto model = std::make_shared<tinygltf::Model>();
  ImageStash stash;
  // The user data is only read.
  tinygltf::FsCallbacks fs{AnyFileExists, KeepFilePath, ReadResource, RefuseWriteFile,
                           const_cast<std::map<std::string, std::string>*>(resources)};
  if (!LoadAsset(bytes, count, binary, fs, &stash, model.get(), &out->errors, &out->warnings)) return false;
  if (DecompressRequiredMeshopt(model.get()) != kMeshoptOk) {
    out->errors += "meshopt views do not decode\n";
    return false;
  }
  // Images named by URI are taken from the resources (the library leaves
  // them to its caller).
  std::vector<int> sources;
  for (size_t i = 0; i < model->images.size(); ++i) {
    const tinygltf::Image& image = model->images[i];
    if (image.bufferView < 0 && !image.uri.empty() && !StartsWith(image.uri, "data:") && resources != nullptr) {
      auto found = resources->find(image.uri);
      if (found != resources->end()) {
        if (stash.bytes.size() <= i) stash.bytes.resize(i + 1);
        stash.bytes[i].assign(found->second.begin(), found->second.end());
      }
    }
    sources.push_back(static_cast<int>(i));
  }
  for (auto& [index, decoded] : DecodeImages(stash, sources, 0, DecodeRgbaBytes, true)) {
    if (decoded.pixels.empty()) continue;
    GLTFDocumentImage& image = out->images[index];
    image.width = decoded.width;
    image.height = decoded.height;
    image.pixels = std::move(decoded.pixels);
  }
  out->model = std::move(model);
  return true;
}

bool ViewGltfAccessor(const tinygltf::Model& model, int32_t index, GLTFAccessorView* out) {
  const tinygltf::Accessor* accessor = AccessorAt(model, index);
  if (accessor == nullptr) return false;
  const size_t components = AccessorTypeComponents(accessor->type);
  const size_t bytes = ComponentBytes(accessor->componentType);
  if (components == 0 || bytes == 0) return false;
  if (accessor->bufferView >= 0 && static_cast<size_t>(accessor->bufferView) < model.bufferViews.size() &&
      model.bufferViews[static_cast<size_t>(accessor->bufferView)].byteStride % bytes != 0) {
    return false;
  }
  AccessorSpan span;
  if (!CheckedSpan(model, *accessor, components * bytes, &span)) return false;
  out->base = span.base;
  out->stride = span.stride;
  out->count = span.count;
  out->componentType = accessor->componentType;
  out->type = accessor->type;
  out->components = components;
  out->componentBytes = bytes;
  return true;
}

double GltfAccessorComponent(const GLTFAccessorView& view, size_t element, size_t component) {
  const uint8_t* at = view.base + element * view.stride + component * view.componentBytes;
  switch (view.componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
      return static_cast<double>(static_cast<int8_t>(*at));
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return static_cast<double>(*at);
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      int16_t v;
      memcpy(&v, at, sizeof v);
      return v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      uint16_t v;
      memcpy(&v, at, sizeof v);
      return v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
      uint32_t v;
      memcpy(&v, at, sizeof v);
      return v;
    }
    default: {
      float v;
      memcpy(&v, at, sizeof v);
      return static_cast<double>(v);
    }
  }
}

}  // namespace md
