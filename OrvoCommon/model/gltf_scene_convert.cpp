// The load of a scene: the shared glTF reader reads the bytes, and what it
// read becomes the scene's records here.
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <functional>
#include <set>
#include <utility>

#include "OrvoCommon/model/gltf_scene.h"
#include "OrvoCommon/render/gl_render_constants.h"
#include "model/gltf_document.h"
#include "platform/log.h"

namespace {

// ConvertSkin reads this many components of each matrix, after it has checked that the accessor is
// a MAT4, so no read goes past the element.
constexpr size_t kSkinMatrixFloats = 16;

// Components each vertex of the named attribute has; 0 for a name the
// records do not keep.
size_t AttributeComponents(const std::string& name) {
  // ConvertMesh requires an accessor's component count to equal this number exactly: a TEXCOORD_0
  // accessor with three components drops the whole primitive, while a name such as COLOR_0 gives 0
  // and is skipped. The counts must agree with the ones UnfitArrays multiplies by the vertex
  // count.
  if (name == "POSITION" || name == "NORMAL") return 3;
  if (name == "TEXCOORD_0") return 2;
  if (name == "TANGENT" || name == "JOINTS_0" || name == "WEIGHTS_0") return 4;
  return 0;
}

// A name that matches no line here ends up in the weights, so it must first have passed
// AttributeComponents with a nonzero count. The pointer leads into the caller's record, and
// ConvertMesh also compares it with the joints' address to recognise that attribute.
GLTFFloatArray* AttributeArray(const std::string& name, GLTFPrimitiveRecord* record) {
  if (name == "POSITION") return &record->positions;
  if (name == "TEXCOORD_0") return &record->texCoords;
  if (name == "NORMAL") return &record->normals;
  if (name == "TANGENT") return &record->tangents;
  if (name == "JOINTS_0") return &record->joints;
  return &record->weights;
}

int32_t InterpolationOf(const std::string& text) {
  if (text == "LINEAR") return kGltfInterpolationLinear;
  if (text == "STEP") return kGltfInterpolationStep;
  if (text == "CUBICSPLINE") return kGltfInterpolationCubicSpline;
  return kGltfInterpolationOther;
}

int32_t PathOf(const std::string& text) {
  if (text == "rotation") return kGltfPathRotation;
  if (text == "translation") return kGltfPathTranslation;
  if (text == "scale") return kGltfPathScale;
  if (text == "weights") return kGltfPathWeights;
  return kGltfPathOther;
}

// The accessor's float elements (the view checked their range): a view of
// the library's buffer when they lie packed and aligned, which `keeper`
// keeps alive, else a copy of each element.
void TakeFloatElements(const md::GLTFAccessorView& view, size_t components,
                       const std::shared_ptr<const tinygltf::Model>& keeper, GLTFFloatArray* out) {
  const size_t bytes = components * sizeof(float);
  // Both tests are needed before the bytes may be used in place. Three floats take 12 bytes, so a
  // stride of 12 is packed but one of 32, with other attributes interleaved, has gaps; and a float
  // must not be read through a misaligned pointer.
  if (view.stride == bytes && reinterpret_cast<uintptr_t>(view.base) % alignof(float) == 0) {
    out->View(keeper, reinterpret_cast<const float*>(view.base), view.count * components);
    return;
  }
  float* values = out->Fill(view.count * components);
  // memcpy has no alignment needs, so this path takes gaps and odd addresses. With three
  // components and a stride of 32, element 2 goes from byte 64 to values 6 to 8.
  for (size_t e = 0; e < view.count; ++e) memcpy(values + e * components, view.base + e * view.stride, bytes);
}

// The largest of `count` values at `values`, 0 for none.
template <typename T>
T LargestValue(const T* values, size_t count) {
  T largest = 0;
  for (size_t i = 0; i < count; ++i) largest = std::max(largest, values[i]);
  return largest;
}

// The accessor's unsigned integer elements (components of type T), each
// component widened to a float without normalisation; the largest value
// read, -1 for none.
template <typename T>
float WidenElements(const md::GLTFAccessorView& view, size_t components, GLTFFloatArray* out) {
  if (view.count == 0) {
    out->Fill(0);
    return -1.0f;
  }
  const size_t n = view.count * components;
  if (view.stride == components * sizeof(T) && reinterpret_cast<uintptr_t>(view.base) % alignof(T) == 0) {
    // Packed and aligned: widened in one run.
    const auto* values = reinterpret_cast<const T*>(view.base);
    out->Assign(values, values + n);
    // T is an 8- or 16-bit type here, and a float holds such integers exactly, so the later
    // comparison with a joint count loses nothing.
    return static_cast<float>(LargestValue(values, n));
  }
  float* widened = out->Fill(n);
  T largest = 0;
  for (size_t e = 0; e < view.count; ++e) {
    const uint8_t* element = view.base + e * view.stride;
    for (size_t c = 0; c < components; ++c) {
      T v;
      memcpy(&v, element + c * sizeof(T), sizeof v);
      largest = std::max(largest, v);
      widened[e * components + c] = static_cast<float>(v);
    }
  }
  return static_cast<float>(largest);
}

// The largest of the values, -1 for none, NaN when one is NaN (which no
// limit takes).
float LargestOf(const GLTFFloatArray& values) {
  float largest = -1.0f;
  for (float v : values) {
    // std::max(largest, NaN) returns largest, so without this test a NaN would vanish from the
    // result. Returned as it is, it fails the less-than test in DropUnfitJoints, and the primitive
    // is dropped if its mesh has a skin.
    if (std::isnan(v)) return v;
    largest = std::max(largest, v);
  }
  return largest;
}

// The index accessor's elements (of type T) widened to 32 bits; the largest
// index, 0 for none.
template <typename T>
uint32_t WidenIndexes(const md::GLTFAccessorView& view, std::vector<uint32_t>* out) {
  if (view.stride == sizeof(T) && reinterpret_cast<uintptr_t>(view.base) % alignof(T) == 0) {
    // Packed and aligned: widened in one run.
    const auto* values = reinterpret_cast<const T*>(view.base);
    out->assign(values, values + view.count);
    return LargestValue(values, view.count);
  }
  out->resize(view.count);
  uint32_t largest = 0;
  for (size_t e = 0; e < view.count; ++e) {
    T v;
    memcpy(&v, view.base + e * view.stride, sizeof v);
    largest = std::max<uint32_t>(largest, v);
    (*out)[e] = v;
  }
  return largest;
}

// Why a primitive's arrays cannot be drawn together; null when they can.
// `largestIndex` is the largest of its indexes.
const char* UnfitArrays(const GLTFPrimitiveRecord& record, uint32_t largestIndex) {
  // Twelve position floats make 4 vertexes, so texture coordinates must hold 8 floats, joints 16,
  // and the highest valid index is 3. Without positions the vertex count is 0, and a filled array
  // of another attribute then makes the primitive unfit.
  const size_t vertexes = record.positions.size() / 3;
  const std::pair<const GLTFFloatArray*, size_t> arrays[] = {
      {&record.texCoords, 2}, {&record.normals, 3}, {&record.tangents, 4}, {&record.joints, 4}, {&record.weights, 4}};
  for (const auto& [values, components] : arrays) {
    if (!values->empty() && values->size() != vertexes * components) return "attribute counts differ";
  }
  // largestIndex is 0 both for no indexes and for a list of zeros, so emptiness is tested apart;
  // otherwise a record with neither indexes nor vertexes would be refused.
  if (record.indexes != nullptr && !record.indexes->empty() && largestIndex >= vertexes) {
    return "index beyond the vertexes";
  }
  return nullptr;
}

// The pixels are copied, so the image does not depend on the decoded document, which is a local of
// Load and ends with it. The id is the hash of the uri, so images with the same uri get equal ids.
orvo_common::ImageRef MakeImageFromGltfImage(const tinygltf::Image& source, const md::GLTFDocumentImage& decoded) {
  auto image = std::make_shared<orvo_common::SharedImage>();
  image->id = std::hash<std::string>()(source.uri);
  image->width = decoded.width;
  image->height = decoded.height;
  image->pixels = std::make_unique<uint8_t[]>(decoded.pixels.size());
  std::copy(decoded.pixels.begin(), decoded.pixels.end(), image->pixels.get());
  image->length = static_cast<int32_t>(decoded.pixels.size());
  return image;
}

}  // namespace

// Empty input returns before anything is cleared, so an earlier scene and its state stay as they
// are. Otherwise the old records go first, and a failed read leaves the scene empty in the failed
// state. Warnings and errors are logged whether or not the read succeeds.
void GLTFScene::Load(const std::string& modelBytes, const std::map<std::string, std::string>& uriResources) {
  if (modelBytes.empty()) return;
  nodes_.clear();
  primitives_.clear();
  animations_.clear();
  skins_.clear();
  textures_.clear();
  roots_.clear();
  largestJoints_.clear();
  md::GLTFDocument document;
  const bool read = md::ReadGltfDocument(reinterpret_cast<const uint8_t*>(modelBytes.data()), modelBytes.size(),
                                         binary_, &uriResources, &document);
  if (!document.warnings.empty()) {
    platform::LogPrint(platform::kLogInfo, kGLStdoutLogTag, "%s%s", kGltfMsgWarnPrefix, document.warnings.c_str());
  }
  if (!document.errors.empty()) {
    platform::LogPrint(platform::kLogInfo, kGLStdoutLogTag, "%s%s", kGltfMsgErrorPrefix, document.errors.c_str());
  }
  platform::LogPrint(platform::kLogInfo, kGLStdoutLogTag, "%s", read ? kGltfMsgLoaded : kGltfMsgLoadFailed);
  if (!read) {
    state_.store(kGltfSceneFailed);
    return;
  }
  Convert(document);
  state_.store(kGltfSceneLoaded);
}

// The order matters at the end: DropUnfitJoints needs the primitives, the nodes and the skins
// together. Until then largestJoints_ runs parallel to primitives_, with entry p describing
// primitive p, and ConvertMesh keeps the two in step.
void GLTFScene::Convert(const md::GLTFDocument& document) {
  // The packed float arrays of the primitives are views of the library's
  // buffers and keep its model alive; everything else is copied.
  const tinygltf::Model& model = *document.model;
  // Rebuilt for the primitives already present, so that the entries ConvertMesh appends land at
  // the same positions as its records. After Load has cleared the primitives, the loop adds
  // nothing.
  largestJoints_.clear();
  for (const GLTFPrimitiveRecord& record : primitives_) largestJoints_.push_back(LargestOf(record.joints));
  for (size_t m = 0; m < model.meshes.size(); ++m) {
    for (size_t p = 0; p < model.meshes[m].primitives.size(); ++p) {
      // ConvertMesh may drop the primitive and append nothing. Comparing the sizes tells that
      // case; without it, back() would be an earlier primitive, whose material would be
      // overwritten, or would be called on an empty vector.
      const size_t before = primitives_.size();
      ConvertMesh(document, static_cast<int32_t>(m), static_cast<int32_t>(p));
      const int32_t material = model.meshes[m].primitives[p].material;
      if (primitives_.size() > before && material >= 0)
        ConvertMaterial(document, material, &primitives_.back().material);
    }
  }
  if (!model.scenes.empty()) {
    // A defaultScene of -1, or of 2 in a file with two scenes, selects scene 0. The sign is tested
    // before the cast because -1 as a size_t would be huge.
    const size_t scene = model.defaultScene >= 0 && static_cast<size_t>(model.defaultScene) < model.scenes.size()
                             ? static_cast<size_t>(model.defaultScene)
                             : 0;
    for (int root : model.scenes[scene].nodes) {
      if (root < 0 || static_cast<size_t>(root) >= model.nodes.size()) continue;
      roots_.push_back(root);
      ConvertNodes(model, root);
      UpdateMeshTransforms(root);
    }
  }
  for (size_t a = 0; a < model.animations.size(); ++a) ConvertAnimation(model, static_cast<int32_t>(a));
  for (size_t s = 0; s < model.skins.size(); ++s) ConvertSkin(model, static_cast<int32_t>(s));
  DropUnfitJoints();
}

// The record is built locally and appended only at the end, so each early return drops the
// primitive without a trace in primitives_ or largestJoints_.
void GLTFScene::ConvertMesh(const md::GLTFDocument& document, int32_t mesh, int32_t primitive) {
  const tinygltf::Model& model = *document.model;
  const tinygltf::Mesh& source = model.meshes[static_cast<size_t>(mesh)];
  const tinygltf::Primitive& prim = source.primitives[static_cast<size_t>(primitive)];
  GLTFPrimitiveRecord record;
  record.meshName = source.name;
  record.meshIndex = mesh;
  record.indexes = std::make_shared<std::vector<uint32_t>>();
  float largestJoint = -1.0f;
  uint32_t largestIndex = 0;
  for (const auto& [name, accessor] : prim.attributes) {
    const size_t components = AttributeComponents(name);
    if (components == 0) continue;
    md::GLTFAccessorView view;
    // An unreadable accessor or a wrong component count costs the whole primitive, whereas an
    // unsupported component type, tested next, costs just that attribute.
    if (!md::ViewGltfAccessor(model, accessor, &view) || view.components != components) {
      platform::LogPrint(platform::kLogError, kGLDrawCommandLogTag, kGltfMsgPrimitiveDropped, source.name.c_str(),
                         "attribute accessor unreadable");
      return;
    }
    if (view.componentType != kGltfComponentUnsignedByte && view.componentType != kGltfComponentUnsignedShort &&
        view.componentType != kGltfComponentFloat) {
      platform::LogPrint(platform::kLogError, kGLDrawCommandLogTag, kGltfMsgAttributeType, view.componentType);
      continue;
    }
    if (name == "POSITION") {
      const tinygltf::Accessor& declared = model.accessors[static_cast<size_t>(accessor)];
      if (declared.maxValues.size() == 3 && declared.minValues.size() == 3) {
        for (size_t i = 0; i < 3; ++i) {
          // The declared bounds are merged into those the record starts with, not computed from
          // the positions. Unless both lists have three entries, the record keeps its own bounds.
          record.maximum[i] = std::max(record.maximum[i], static_cast<float>(declared.maxValues[i]));
          record.minimum[i] = std::min(record.minimum[i], static_cast<float>(declared.minValues[i]));
        }
      }
    }
    GLTFFloatArray* values = AttributeArray(name, &record);
    if (view.componentType == kGltfComponentFloat) {
      TakeFloatElements(view, components, document.model, values);
      // Float joints need a scan of their own because TakeFloatElements reports no maximum;
      // WidenElements returns it from its own pass.
      if (values == &record.joints) largestJoint = LargestOf(record.joints);
    } else if (view.componentType == kGltfComponentUnsignedShort) {
      const float largest = WidenElements<uint16_t>(view, components, values);
      if (values == &record.joints) largestJoint = largest;
    } else {
      const float largest = WidenElements<uint8_t>(view, components, values);
      if (values == &record.joints) largestJoint = largest;
    }
  }
  if (prim.indices >= 0) {
    md::GLTFAccessorView view;
    if (!md::ViewGltfAccessor(model, prim.indices, &view) || view.components != 1) {
      platform::LogPrint(platform::kLogError, kGLDrawCommandLogTag, kGltfMsgPrimitiveDropped, source.name.c_str(),
                         "index accessor unreadable");
      return;
    }
    if (view.componentType == kGltfComponentUnsignedShort || view.componentType == kGltfComponentUnsignedInt) {
      largestIndex = view.componentType == kGltfComponentUnsignedShort
                         ? WidenIndexes<uint16_t>(view, record.indexes.get())
                         : WidenIndexes<uint32_t>(view, record.indexes.get());
    } else {
      platform::LogPrint(platform::kLogError, kGLDrawCommandLogTag, kGltfMsgIndexType, view.componentType);
    }
  }
  // Checked once all attributes are in, because the map yields them by name, and JOINTS_0 and
  // NORMAL come before POSITION, which sets the vertex count.
  if (const char* unfit = UnfitArrays(record, largestIndex)) {
    platform::LogPrint(platform::kLogError, kGLDrawCommandLogTag, kGltfMsgPrimitiveDropped, source.name.c_str(), unfit);
    return;
  }
  primitives_.push_back(std::move(record));
  largestJoints_.push_back(largestJoint);
}

void GLTFScene::ConvertMaterial(const md::GLTFDocument& document, int32_t material, GLTFMaterialRecord* record) {
  const tinygltf::Model& model = *document.model;
  if (static_cast<size_t>(material) >= model.materials.size()) return;
  const tinygltf::Material& source = model.materials[static_cast<size_t>(material)];
  const tinygltf::PbrMetallicRoughness& pbr = source.pbrMetallicRoughness;
  if (pbr.baseColorFactor.size() == 4)
    std::copy(pbr.baseColorFactor.begin(), pbr.baseColorFactor.end(), record->baseColorFactor);
  if (source.emissiveFactor.size() == 3)
    std::copy(source.emissiveFactor.begin(), source.emissiveFactor.end(), record->emissiveFactor);
  record->metallicFactor = static_cast<float>(pbr.metallicFactor);
  record->roughnessFactor = static_cast<float>(pbr.roughnessFactor);
  // Texture numbers are taken over as they are. Of the four, just the base color's image is
  // converted below.
  record->baseColorTexture = pbr.baseColorTexture.index;
  record->emissiveTexture = source.emissiveTexture.index;
  record->normalTexture = source.normalTexture.index;
  record->occlusionTexture = source.occlusionTexture.index;
  record->doubleSided = source.doubleSided;
  record->notBlend = source.alphaMode != "BLEND" ? 1 : 0;
  const int32_t b = record->baseColorTexture;
  // textures_ is keyed by texture number, so several materials with the same base color texture
  // convert its image once.
  if (b < 0 || static_cast<size_t>(b) >= model.textures.size() || textures_.count(b) != 0) return;
  const tinygltf::Texture& texture = model.textures[static_cast<size_t>(b)];
  if (texture.source < 0 || static_cast<size_t>(texture.source) >= model.images.size()) return;
  // An image that did not decode leaves the material without its texture.
  auto decoded = document.images.find(texture.source);
  if (decoded == document.images.end()) return;
  // operator[] creates the entry, so it comes after the checks that can fail. Made earlier, an
  // entry without an image would stay behind, and the count test above would take it for
  // converted.
  GLTFTextureEntry& entry = textures_[b];
  entry.image = MakeImageFromGltfImage(model.images[static_cast<size_t>(texture.source)], decoded->second);
  if (texture.sampler >= 0 && static_cast<size_t>(texture.sampler) < model.samplers.size()) {
    const tinygltf::Sampler& sampler = model.samplers[static_cast<size_t>(texture.sampler)];
    entry.minFilter = sampler.minFilter;
    entry.magFilter = sampler.magFilter;
    entry.wrapS = sampler.wrapS;
    entry.wrapT = sampler.wrapT;
  }
}

void GLTFScene::ConvertNodes(const tinygltf::Model& model, int32_t root) {
  // Depth first, children in order, each node once: a child met again (a
  // cycle, or a node shared by two parents) keeps its first record and is
  // not walked again.
  std::vector<std::pair<int32_t, int32_t>> stack = {{root, -1}};
  while (!stack.empty()) {
    const auto [index, parent] = stack.back();
    stack.pop_back();
    // Tested on popping, because a node can wait on the stack twice. With 0 having children 1 and
    // 2, and 1 having child 2, node 2 is first popped with parent 1; the later entry with parent 0
    // is skipped, although 0 still lists 2 as a child.
    if (index < 0 || static_cast<size_t>(index) >= model.nodes.size() || nodes_.count(index) != 0) continue;
    const tinygltf::Node& source = model.nodes[static_cast<size_t>(index)];
    GLTFNodeRecord record;
    record.children.assign(source.children.begin(), source.children.end());
    if (source.matrix.size() == 16) record.matrix = source.matrix;
    if (source.rotation.size() == 4) record.rotation = source.rotation;
    if (source.scale.size() == 3) record.scale = source.scale;
    if (source.translation.size() == 3) record.translation = source.translation;
    record.index = index;
    record.parent = parent;
    record.mesh = source.mesh;
    record.skin = source.skin;
    nodes_.emplace(index, std::move(record));
    // Pushed in reverse so that the first child is popped first.
    for (auto it = source.children.rbegin(); it != source.children.rend(); ++it) stack.emplace_back(*it, index);
  }
}

void GLTFScene::ConvertAnimation(const tinygltf::Model& model, int32_t animation) {
  const tinygltf::Animation& source = model.animations[static_cast<size_t>(animation)];
  GLTFAnimationRecord record;
  for (const tinygltf::AnimationSampler& sampler : source.samplers) {
    GLTFSamplerRecord out;
    out.interpolation = InterpolationOf(sampler.interpolation);
    md::GLTFAccessorView input;
    if (md::ViewGltfAccessor(model, sampler.input, &input)) {
      // Key times and values are 32-bit floats; another component type is
      // not read as one (its elements are narrower).
      if (input.type == TINYGLTF_TYPE_SCALAR && input.componentType == kGltfComponentFloat) {
        for (size_t e = 0; e < input.count; ++e) {
          const auto t = static_cast<float>(md::GltfAccessorComponent(input, e, 0));
          out.keyTimes.push_back(t);
          record.startTime = std::min(record.startTime, t);
          record.endTime = std::max(record.endTime, t);
        }
      } else {
        platform::LogPrint(platform::kLogError, kGLDrawCommandLogTag, "%s", kGltfMsgInputType);
      }
    }
    md::GLTFAccessorView output;
    if (md::ViewGltfAccessor(model, sampler.output, &output)) {
      // The type check bounds output.components at 4, the size of value below, so a matrix output
      // cannot write past it. Shorter values are padded: a VEC3 leaves value[3] at 0.
      const bool readable = output.componentType == kGltfComponentFloat &&
                            (output.type == TINYGLTF_TYPE_SCALAR || output.type == TINYGLTF_TYPE_VEC3 ||
                             output.type == TINYGLTF_TYPE_VEC4);
      if (readable) {
        for (size_t e = 0; e < output.count; ++e) {
          std::array<float, 4> value = {0.0f, 0.0f, 0.0f, 0.0f};
          for (size_t c = 0; c < output.components; ++c) {
            value[c] = static_cast<float>(md::GltfAccessorComponent(output, e, c));
          }
          // glTF stores an in-tangent, a value and an out-tangent for each cubic spline key. They
          // are kept in that order as separate entries, so two keys give six key values.
          out.keyValues.push_back(value);
        }
      } else {
        platform::LogPrint(platform::kLogError, kGLDrawCommandLogTag, "%s", kGltfMsgSamplerType);
      }
    }
    // Appended even when its input or output was unreadable, because channels name samplers by
    // position; skipping one would shift those after it.
    record.samplers.push_back(std::move(out));
  }
  for (const tinygltf::AnimationChannel& channel : source.channels) {
    record.channels.push_back({channel.sampler, channel.target_node, PathOf(channel.target_path)});
  }
  animations_.push_back(std::move(record));
}

// One record is appended for the skin whatever its matrices are like, so node.skin can index
// skins_ directly. Without readable float MAT4 data the matrix list stays empty.
void GLTFScene::ConvertSkin(const tinygltf::Model& model, int32_t skin) {
  const tinygltf::Skin& source = model.skins[static_cast<size_t>(skin)];
  GLTFSkinRecord record;
  record.joints.assign(source.joints.begin(), source.joints.end());
  record.skeleton = source.skeleton;
  md::GLTFAccessorView view;
  if (source.inverseBindMatrices >= 0 && md::ViewGltfAccessor(model, source.inverseBindMatrices, &view)) {
    if (view.type != TINYGLTF_TYPE_MAT4) {
      platform::LogPrint(platform::kLogError, kGLDrawCommandLogTag, kGltfMsgSkinType, view.type);
    } else if (view.componentType != kGltfComponentFloat) {
      platform::LogPrint(platform::kLogError, kGLDrawCommandLogTag, kGltfMsgSkinComponent, view.componentType);
    } else {
      record.inverseBindMatrices.resize(view.count);
      for (size_t e = 0; e < view.count; ++e) {
        for (size_t i = 0; i < kSkinMatrixFloats; ++i) {
          record.inverseBindMatrices[e][i] = static_cast<float>(md::GltfAccessorComponent(view, e, i));
        }
      }
    }
  }
  skins_.push_back(std::move(record));
}

void GLTFScene::DropUnfitJoints() {
  // The joint count each skinned mesh is drawn with (the smallest when
  // several nodes draw it with different skins).
  std::map<int32_t, size_t> jointCounts;
  for (const auto& [index, node] : nodes_) {
    (void)index;
    if (node.mesh < 0 || node.skin < 0) continue;
    // A skin number past the skins counts as 0 joints, so a primitive with joints does not fit.
    // The remainder is also 0 for a joint count that is an exact multiple of the modulus.
    const size_t count = static_cast<size_t>(node.skin) < skins_.size()
                             ? skins_[static_cast<size_t>(node.skin)].joints.size() % kGltfJointCountModulus
                             : 0;
    auto [it, added] = jointCounts.emplace(node.mesh, count);
    // A mesh drawn with skins of 20 and 12 joints gets the limit 12: a largest joint of 11 fits
    // both skins, while 12 would be beyond the smaller one.
    if (!added) it->second = std::min(it->second, count);
  }
  // The largest joint of each record was found as it was read.
  size_t kept = 0;
  for (size_t p = 0; p < primitives_.size(); ++p) {
    GLTFPrimitiveRecord& record = primitives_[p];
    auto found = jointCounts.find(record.meshIndex);
    // A mesh that no skinned node draws has no limit. The comparison is false for a NaN, so such a
    // record counts as unfit.
    const bool fits =
        found == jointCounts.end() || record.joints.empty() || largestJoints_[p] < static_cast<float>(found->second);
    if (!fits) {
      platform::LogPrint(platform::kLogError, kGLDrawCommandLogTag, kGltfMsgPrimitiveDropped, record.meshName.c_str(),
                         "joint beyond its skin");
      continue;
    }
    // Kept records close up over the dropped ones. With records 1 and 3 of five dropped, 2 and 4
    // move to places 1 and 2, and the last two places are erased. The test avoids moving a record
    // onto itself, which could empty it.
    if (kept != p) primitives_[kept] = std::move(record);
    ++kept;
  }
  primitives_.erase(primitives_.begin() + static_cast<std::ptrdiff_t>(kept), primitives_.end());
  // Its entries were not moved along with the records, so they no longer match them by position.
  largestJoints_.clear();
}
