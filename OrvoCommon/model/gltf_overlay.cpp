/*
 * Draws a glTF model anchored at a world position and answers whether a screen point falls on it.
 * The first draw that passes the visibility checks hands the model bytes to a loader on a worker
 * thread; later draws show nothing until the scene's state reads loaded. From then on each frame
 * steps the animation, builds one placement matrix and sends the primitives to the render device
 * one by one through a single reused command. Drawing also grows a box held in the options, and
 * the hit test projects that box to the screen, so hits follow what has been drawn.
 */
#include "OrvoCommon/model/gltf_overlay.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/core/gl_steady_clock.h"
#include "OrvoCommon/gl_model_overlays.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/render/gl_model_programs.h"
#include "OrvoCommon/render/gl_render_constants.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_render_device.h"
#include "OrvoCommon/render/gl_shader_manager.h"
#include "OrvoCommon/render/gl_texture.h"
#include "OrvoEngineOpenAdapter/open_storage/gl_matrix_array.h"
#include "app/geo_conversions.h"
#include "platform/log.h"

namespace {

// Matrices here are column-major: element row r, column c is at index 4 * c + r, so the
// translation sits at 12, 13 and 14.
constexpr int32_t kMatrixFloats = 16;
// Bytes a vertex takes in each array.
constexpr int32_t kStride3 = 12;
constexpr int32_t kStride4 = 16;
constexpr int32_t kStride2 = 8;

// The upper 3 x 3 of m times v (a direction: no translation).
void TransformDirection(const float* m, const float* v, float* out) {
  // Index 3, 7 and 11 and the translation column are left out. With a matrix that scales by 2 and
  // moves by 100, the vector (1, 0, 0) gives (2, 0, 0), not (102, 0, 0).
  for (int r = 0; r < 3; ++r) out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2];
}

// Components of a vertex in the zero buffer (the widest input it stands in
// for).
constexpr size_t kZeroComponents = 4;
// The default texture's side in pixels.
constexpr int32_t kDefaultTextureSide = 1;

// A channel of a colour factor as a byte (clamped to 0..1; NaN is 0).
uint8_t ChannelByte(double value) {
  // Written as a negation so that NaN, which fails every comparison, ends here and never reaches
  // lround.
  if (!(value > 0.0)) return 0;
  if (value >= 1.0) return 255;
  // Rounds to the nearest byte, halves upwards: 0.5 gives 127.5 and so 128.
  return static_cast<uint8_t>(lround(value * 255.0));
}

// A solid image of the colour (RGBA factors), premultiplied like the host's
// bitmaps, with a new image id.
orvo_common::ImageRef SolidColourImage(const double* rgba) {
  auto image = std::make_shared<orvo_common::SharedImage>();
  image->id = orvo_common::NextOverlayImageId();
  image->width = kDefaultTextureSide;
  image->height = kDefaultTextureSide;
  const size_t pixels = static_cast<size_t>(kDefaultTextureSide) * kDefaultTextureSide;
  image->length = static_cast<int32_t>(pixels * 4);
  image->pixels = std::make_unique<uint8_t[]>(pixels * 4);
  // NaN is replaced before the clamp, since std::clamp would pass it through. Alpha must be in
  // range before it multiplies the colours: red 1.0 with alpha 0.5 becomes the texel 128, 0, 0,
  // 128.
  const double alpha = std::clamp(std::isnan(rgba[3]) ? 0.0 : rgba[3], 0.0, 1.0);
  const uint8_t texel[4] = {ChannelByte(rgba[0] * alpha), ChannelByte(rgba[1] * alpha), ChannelByte(rgba[2] * alpha),
                            ChannelByte(alpha)};
  for (size_t i = 0; i < pixels; ++i) std::copy(texel, texel + 4, image->pixels.get() + i * 4);
  return image;
}

}  // namespace

// The loader has to be owned by a shared pointer, because Enqueue files it by weak_from_this.
GLTFOverlay::GLTFOverlay() : clock_(orvo_common::SteadyClockMillis), loader_(std::make_shared<GLTFModelLoader>()) {}

GLTFOverlay::~GLTFOverlay() {
  // A load that has not started is skipped; one running finishes on the
  // worker's own reference.
  loader_->MarkDestroyed();
}

// An empty clock restores the steady clock, so Draw can call clock_ without a check.
void GLTFOverlay::SetClock(Clock clock) { clock_ = clock ? std::move(clock) : Clock(orvo_common::SteadyClockMillis); }

// True once time alone can no longer change the picture: the load failed, or it finished and the
// scene has nothing to animate. A scene that is new or queued is not settled.
bool GLTFOverlay::IsSettled() const {
  const int32_t state = loader_->scene().GetState();
  if (state == kGltfSceneFailed) return true;
  return state == kGltfSceneLoaded && !loader_->scene().HasPlayableAnimation();
}

void GLTFOverlay::StartLoad(GLTFOverlayOptions* options, GLOverlayMapContext* context) {
  // The bytes and resources are taken once: later changes do not reload.
  const std::shared_ptr<const GLByteString>& bytes = options->ModelData();
  // The source must be in place before Enqueue, because the worker may begin reading it at once
  // and no lock covers these strings. The bytes are copied into a string of the loader's own. The
  // caller has already checked that they are neither null nor empty.
  loader_->SetSource(std::string(bytes->view()), options->Resources());
  // This also marks the scene queued, which keeps the next Draw from starting a second load.
  loader_->Enqueue();
  const std::vector<orvo_common::ImageRef>& images = options->InfoWindowImages();
  if (!images.empty()) markerOptions_.SetIcons({images.front()});
  marker_.SetMapContext(context);
  marker_.SetOptions(&markerOptions_);
}

void SetGltfMaterialUniforms(GLDrawCommand* command, const GLTFMaterialRecord& material) {
  const double* base = material.baseColorFactor;
  command->SetVec4("inMaterialBaseColor", static_cast<float>(base[0]), static_cast<float>(base[1]),
                   static_cast<float>(base[2]), static_cast<float>(base[3]));
  const double* emissive = material.emissiveFactor;
  command->SetVec4("inMaterialEmissiveColor", static_cast<float>(emissive[0]), static_cast<float>(emissive[1]),
                   static_cast<float>(emissive[2]), 0.0f);
  command->SetSampler("inTextureUnit0", 0);
}

// The translation of the inverted view matrix is the eye's position relative to the map centre;
// adding the centre makes it a world position. With the centre's x at 1000 and inverse[12] at -20,
// the eye's x is 980. A view that cannot be inverted returns false and leaves eye as the caller
// set it.
bool GltfLightingEye(const float* view, const double* centre, float eye[3]) {
  float inverse[kMatrixFloats];
  if (!GLMatrixArray::Invert(inverse, 0, view, 0)) return false;
  eye[0] = static_cast<float>(centre[0] + inverse[12]);
  eye[1] = static_cast<float>(centre[1] + inverse[13]);
  eye[2] = inverse[14];
  return true;
}

GLTFOverlay::Placement GLTFOverlay::Place(const GLTFOverlayOptions& options, const GLOverlayMapContext& context) const {
  Placement placement;
  const double* centre = context.GetMapCenter();
  // World units for one metre at this latitude; it turns the altitude and the light's offsets from
  // metres into the units of WorldX and WorldY.
  const double u = orvo_app::P20PerMetre(options.Latitude());
  // The subtraction is done in double and only the small difference is narrowed. Narrowing the two
  // large world coordinates first would lose the low digits and make the model jitter as the map
  // moves.
  const auto dx = static_cast<float>(options.WorldX() - centre[0]);
  const auto dy = static_cast<float>(options.WorldY() - centre[1]);
  placement.height = static_cast<float>(u * options.Altitude());
  const auto s = static_cast<float>(kGltfOverlayScaleFactor * options.Scale());
  float* m = placement.matrix;
  GLMatrixArray::SetIdentity(m, 0);
  GLMatrixArray::Translate(m, 0, dx, dy, placement.height);
  // Degrees about x, then y, then z.
  GLMatrixArray::Rotate(m, 0, static_cast<float>(options.RotationX()), 1.0f, 0.0f, 0.0f);
  GLMatrixArray::Rotate(m, 0, static_cast<float>(options.RotationY()), 0.0f, 1.0f, 0.0f);
  GLMatrixArray::Rotate(m, 0, static_cast<float>(options.RotationZ()), 0.0f, 0.0f, 1.0f);
  GLMatrixArray::Scale(m, 0, s, s, s);
  // The light is kept in absolute world coordinates, unlike the matrix, which is relative to the
  // map centre. The eye and inPosition uniforms are absolute too, so these three must change
  // together.
  placement.light[0] = static_cast<float>(options.WorldX());
  placement.light[1] = static_cast<float>(options.WorldY() - kGltfLightSouthMetres * u);
  placement.light[2] = static_cast<float>(u * (options.Altitude() + kGltfLightUpMetres));
  return placement;
}

void GLTFOverlay::Draw() {
  GLOverlayMapContext* context = GetMapContext();
  auto* options = dynamic_cast<GLTFOverlayOptions*>(GetOptions());
  if (context == nullptr || IsHidden() || options == nullptr || options->TypeCode() != orvo_common::kTypeGltf ||
      options->ModelData() == nullptr || options->ModelData()->empty()) {
    return;
  }
  const float zoom = context->GetZoom();
  // Both ends of the range are included, and the negated form also turns away a NaN zoom.
  if (!(zoom >= options->MinZoom() && zoom <= options->MaxZoom())) return;
  GLTFScene& scene = loader_->scene();
  scene.SetBinary(options->GlbFormat());
  // Read once, since the worker can change it between two reads. New starts the load; queued and
  // failed both fall through to the return below, so a failed model is not retried here.
  const int32_t state = scene.GetState();
  if (state == kGltfSceneNew) {
    StartLoad(options, context);
    return;
  }
  if (state != kGltfSceneLoaded) return;
  GLRenderContext* renderContext = context->GetRenderContext();
  // The latitude check keeps an infinite or NaN unit length out of the height, the matrix and the
  // light.
  if (renderContext == nullptr || renderContext->GetRenderDevice() == nullptr ||
      renderContext->GetShaderManager() == nullptr || !std::isfinite(orvo_app::P20PerMetre(options->Latitude()))) {
    return;
  }
  // Stepped ahead of the loop, so that whatever it changes in the scene shows in this same frame.
  frames_.Step(scene, options->AnimationIndex(), clock_());
  const Placement placement = Place(*options, *context);
  for (const GLTFPrimitiveRecord& record : scene.primitives()) {
    // False means the model cannot be drawn on this device: the remaining primitives and the info
    // window are given up for the frame. A primitive that is merely skipped returns true.
    if (!DrawPrimitive(record, placement, options, *context)) return;
  }
  // The info window once per frame, above the anchor.
  if (options->TapState() && !options->InfoWindowImages().empty()) {
    markerOptions_.SetPosition(options->WorldX(), options->WorldY());
    // The height is passed in world units, already multiplied by the units per metre, not as the
    // altitude in metres.
    markerOptions_.SetAltitude(placement.height);
    marker_.Draw();
    ++infoWindowDraws_;
  }
}

void GLTFOverlay::Upload(GLTFTextureEntry& entry, GLRenderContext* renderContext) {
  std::shared_ptr<GLTextureManager> textures = renderContext->GetTextureManager();
  if (textures == nullptr || entry.image == nullptr) return;
  // The id is set before the request because the manager is handed the image with it.
  entry.image->id = orvo_common::NextOverlayImageId();
  entry.texture = textures->GetImageTexture(entry.image);
  if (entry.texture != nullptr && entry.wrapS == kGltfWrapRepeat) entry.texture->SetRepeat(true);
}

// The first untextured material to arrive sets the colour, and later calls return the same texture
// whatever their material. The image is kept apart from the texture, so a call made while there is
// no texture manager does not build it again next time. The overlay keeps ownership of the
// returned texture.
GLTexture* GLTFOverlay::DefaultTexture(const GLTFMaterialRecord& material, GLRenderContext* renderContext) {
  if (defaultTexture_ != nullptr) return defaultTexture_.get();
  if (defaultImage_ == nullptr) defaultImage_ = SolidColourImage(material.baseColorFactor);
  std::shared_ptr<GLTextureManager> textures = renderContext->GetTextureManager();
  if (textures != nullptr) defaultTexture_ = textures->GetImageTexture(defaultImage_);
  return defaultTexture_.get();
}

// The buffer only grows, and nothing writes to it except the zero fill. 100 vertices need 400
// floats, which also covers the inputs with three components. Growing can move the storage, so a
// returned pointer holds only until the next larger request.
const float* GLTFOverlay::Zeros(size_t vertexes) {
  if (zeroBuffer_.size() < vertexes * kZeroComponents) zeroBuffer_.resize(vertexes * kZeroComponents, 0.0f);
  return zeroBuffer_.data();
}

// Looks in this overlay's own map first, then in the shader manager, and creates a program only
// when both miss. The joint count is part of the key, so programs for 0 and 24 joints are separate
// entries. A failed creation is not remembered and is tried again on the next call.
std::shared_ptr<GLShaderProgram> GLTFOverlay::ProgramFor(int32_t joints, GLRenderContext* renderContext) {
  const std::string key = std::string(gl_program_name::kGltf) + std::to_string(joints);
  auto cached = programs_.find(key);
  if (cached != programs_.end()) return cached->second;
  GLShaderManager* shaders = renderContext->GetShaderManager();
  std::shared_ptr<GLShaderProgram> program = shaders->FindProgram(key);
  if (program == nullptr) {
    const int32_t backend = renderContext->GetRenderDevice()->backendKind();
    program = GLShaderManager::CreateProgram(backend, gl_program_name::kGltf);
    if (program == nullptr) return nullptr;
    // The count is set before registration, so that a program found under this key already has it.
    if (auto* gltf = dynamic_cast<GltfShaderProgram*>(program.get())) gltf->SetJointCount(joints);
    shaders->RegisterProgram(program, key);
  }
  programs_[key] = program;
  return program;
}

bool GLTFOverlay::DrawPrimitive(const GLTFPrimitiveRecord& record, const Placement& placement,
                                GLTFOverlayOptions* options, const GLOverlayMapContext& context) {
  GLRenderContext* renderContext = context.GetRenderContext();
  GLTFScene& scene = loader_->scene();
  const int32_t t = record.material.baseColorTexture;
  std::shared_ptr<GLTexture> texture;
  if (t != -1) {
    // The local shared pointer keeps the texture alive until the draw call, because the command
    // holds only a raw pointer. An index of -1 means the material has no texture.
    texture = scene.GetTexture(t, [&](GLTFTextureEntry& entry) { Upload(entry, renderContext); });
  }
  // Placement, then the model's z turned to the map's, then the node.
  float mp[kMatrixFloats];
  GLMatrixArray::Copy(placement.matrix, mp);
  // Without a full node matrix, mp stays the bare placement and the z flip is not applied.
  if (record.nodeTransform.size() == kMatrixFloats) {
    float flipped[kMatrixFloats];
    GLMatrixArray::Copy(placement.matrix, flipped);
    GLMatrixArray::Scale(flipped, 0, 1.0f, 1.0f, -1.0f);
    GLMatrixArray::Multiply(mp, 0, flipped, 0, record.nodeTransform.data(), 0);
  }
  // The box grows by the primitive's bounds under the transform (and the
  // first joint's scale).
  float mb[kMatrixFloats];
  GLMatrixArray::Copy(mp, mb);
  if (!record.jointMatrices.empty()) {
    const GLTFMatrix& j = record.jointMatrices[0];
    float l[3];
    // Each value is the length of one row of the joint's 3 x 3 part, which drops the rotation: a
    // uniform scale of 2 gives 2, 2, 2 however the joint is turned.
    for (int r = 0; r < 3; ++r) l[r] = sqrtf(j[r] * j[r] + j[4 + r] * j[4 + r] + j[8 + r] * j[8 + r]);
    GLMatrixArray::Scale(mb, 0, l[0], l[1], l[2]);
  }
  float tmax[3];
  float tmin[3];
  // The placement's translation is left out on purpose: the box is relative to the anchor, and
  // HitTestScreen adds the world position and height back.
  TransformDirection(mb, record.maximum, tmax);
  TransformDirection(mb, record.minimum, tmin);
  float lo[3];
  float hi[3];
  for (int i = 0; i < 3; ++i) {
    // The transform can swap the ends of an axis, so they are sorted again. With z from 0 to 5 and
    // only the flip applied, the ends become 0 and -5, giving lo -5 and hi 0.
    lo[i] = std::fmin(tmax[i], tmin[i]);
    hi[i] = std::fmax(tmax[i], tmin[i]);
  }
  options->GrowBox(lo, hi);

  const int32_t backend = renderContext->GetRenderDevice()->backendKind();
  const auto jointCount = static_cast<int32_t>(record.jointMatrices.size());
  // The joint count the program is built for, and part of its key. Back end 0 gets a program per
  // actual count; elsewhere one fixed count serves all models, so the limit test below can fail
  // only on back end 0.
  const int32_t n = backend == 0 ? jointCount : kGltfDefaultJointCount;
  if (n > kGltfDefaultJointCount) {
    platform::LogPrint(platform::kLogError, kGLDrawCommandLogTag, kGltfMsgJointLimit, kGltfDefaultJointCount);
    return false;
  }
  // The other back end has no built-in programs: its commands carry the
  // program key alone.
  const bool gles = backend == kGLBackendGles;
  std::shared_ptr<GLShaderProgram> program = ProgramFor(n, renderContext);
  // Only this primitive is skipped; the caller goes on with the next.
  if (program == nullptr && gles) return true;
  // A device whose uniform vectors hold fewer joints than the model has
  // cannot draw it skinned.
  auto* gltf = dynamic_cast<GltfShaderProgram*>(program.get());
  if (gltf != nullptr && jointCount > 0) {
    gltf->Use();
    if (jointCount > gltf->JointCapacity()) {
      platform::LogPrint(platform::kLogError, kGLDrawCommandLogTag, kGltfMsgJointLimit, gltf->JointCapacity());
      return false;
    }
  }
  const bool skinned = !record.joints.empty() && jointCount > 0;
  const size_t vertexes = record.positions.size() / 3;

  // The command is reused for each primitive. Without clearing, a primitive that lacks normals or
  // weights would keep the previous one's pointers.
  command_.attributes.clear();
  command_.uniforms.clear();
  command_.primitive = kGLPrimitiveTriangles;
  command_.vertexCount = static_cast<int32_t>(vertexes);
  command_.depthTest = true;
  command_.depthWrite = true;
  command_.cullFace = !record.material.doubleSided;
  command_.cullBack = 1;
  command_.blend = true;
  command_.programName = std::string(gl_program_name::kGltf) + std::to_string(n);
  command_.texture0 = texture.get();
  if (!gles && t == -1) command_.texture0 = DefaultTexture(record.material, renderContext);
  if (record.indexes != nullptr && !record.indexes->empty()) {
    command_.indexKind = kGLIndex32;
    command_.indices32 = record.indexes;
  } else {
    command_.indexKind = kGLIndexNone;
    command_.indices32.reset();
  }
  // The other back end's program reads every input: a missing one reads
  // zeros, and an untextured primitive's coordinates are its positions.
  const float* zeros = gles ? nullptr : Zeros(vertexes);
  // The attributes point straight into the record's arrays or the zero buffer, so neither may be
  // resized before the draw call below.
  command_.SetAttribute("inVertex", record.positions.data(), kStride3);
  // Normals count only when there is one for each position; a shorter array would be read past its
  // end.
  if (record.normals.size() == record.positions.size()) {
    command_.SetAttribute("inNormal", record.normals.data(), kStride3);
  } else if (zeros != nullptr) {
    command_.SetAttribute("inNormal", zeros, kStride3);
  }
  if (!record.weights.empty()) {
    command_.SetAttribute("inWeight", record.weights.data(), kStride4);
  } else if (zeros != nullptr) {
    command_.SetAttribute("inWeight", zeros, kStride4);
  }
  if (!record.joints.empty()) {
    command_.SetAttribute("inJoint", record.joints.data(), kStride4);
  } else if (zeros != nullptr) {
    command_.SetAttribute("inJoint", zeros, kStride4);
  }
  if (t != -1 && !record.texCoords.empty()) {
    command_.SetAttribute("inTextureCoord", record.texCoords.data(), kStride2);
  } else if (t == -1 && !gles) {
    // The default texture is one solid texel, so the coordinates do not affect the colour; they
    // only have to be readable.
    command_.SetAttribute("inTextureCoord", record.positions.data(), kStride2);
  }

  command_.SetMat4("inViewMatrix", context.GetViewMatrix());
  command_.SetMat4("inProjectionMatrix", context.GetProjectionMatrix());
  command_.SetMat4("inTransformMatrix", mp);
  const float a = GetAlpha();
  command_.SetVec4("inAlpha", a, a, a, a);
  float eye[3] = {0.0f, 0.0f, 0.0f};
  // The result can be ignored: if the view cannot be inverted, eye keeps the zeros set above.
  GltfLightingEye(context.GetViewMatrix(), context.GetMapCenter(), eye);
  command_.SetVec4("inViewPos", eye[0], eye[1], eye[2], 0.0f);
  command_.SetVec4("inPosition", static_cast<float>(options->WorldX()), static_cast<float>(options->WorldY()), 0.0f,
                   0.0f);
  command_.SetVec4("inLightPos", placement.light[0], placement.light[1], placement.light[2], 0.0f);
  // In order: 1 when untextured, 1 when skinned, metallic factor, roughness factor.
  command_.SetVec4("inMaterialOption", t == -1 ? 1.0f : 0.0f, skinned ? 1.0f : 0.0f, record.material.metallicFactor,
                   record.material.roughnessFactor);
  if (skinned) {
    const size_t floats = record.jointMatrices.size() * kMatrixFloats;
    // The scratch buffer never shrinks, so the length handed over must come from jointCount and
    // not from its size. Joint j starts at float 16 * j, joint 2 at 32.
    if (jointScratch_.size() < floats) jointScratch_.resize(floats);
    for (size_t j = 0; j < record.jointMatrices.size(); ++j) {
      std::copy(record.jointMatrices[j].begin(), record.jointMatrices[j].end(),
                jointScratch_.begin() + j * kMatrixFloats);
    }
    command_.SetUniform("injointMatrix", GLUniformValue::Array(jointScratch_.data(), jointCount));
  } else {
    command_.SetUniform("injointMatrix", GLUniformValue::Array(nullptr, 0));
  }
  SetGltfMaterialUniforms(&command_, record.material);
  renderContext->GetRenderDevice()->draw(command_);
  ++primitiveDraws_;
  return true;
}

bool GLTFOverlay::HitTestScreen(double x, double y) const {
  const GLOverlayMapContext* context = GetMapContext();
  const auto* options = dynamic_cast<const GLTFOverlayOptions*>(GetOptions());
  if (context == nullptr || options == nullptr) return false;
  const float* m = options->BoxMinimum();
  const float* mx = options->BoxMaximum();
  // The same height as in Place, but kept in double; the two formulas must stay in step or hits
  // drift away from the drawn model.
  const double h = orvo_app::P20PerMetre(options->Latitude()) * options->Altitude();
  if (!std::isfinite(h)) return false;
  // Corners 0 to 3 go round the face at maximum z and 4 to 7 round the one at minimum z. The
  // vertical edges join 0 and 6, 1 and 7, 2 and 4, 3 and 5; the outline orders below depend on
  // this numbering.
  const float corners[8][3] = {{mx[0], mx[1], mx[2]}, {mx[0], m[1], mx[2]}, {m[0], m[1], mx[2]},  {m[0], mx[1], mx[2]},
                               {m[0], m[1], m[2]},    {m[0], mx[1], m[2]},  {mx[0], mx[1], m[2]}, {mx[0], m[1], m[2]}};
  double px[8];
  double py[8];
  for (int i = 0; i < 8; ++i) {
    context->WorldToScreen(options->WorldX() + corners[i][0], options->WorldY() + corners[i][1], h + corners[i][2],
                           &px[i], &py[i]);
  }
  // The six corners of the box's outline on the screen.
  int outline[6];
  if (px[0] < px[1] || px[0] < px[3]) {
    const bool above = py[0] > py[2];
    // The order walks along box edges: two on the upper face, one down, two on the lower face and
    // one back up. It leaves out two diagonally opposite corners: 1, 2, 3, 5, 6, 7 omits 0 and 4.
    const int order[6] = {1, above ? 2 : 0, 3, 5, above ? 6 : 4, 7};
    std::copy(order, order + 6, outline);
  } else {
    const bool above = py[1] > py[3];
    const int order[6] = {0, above ? 3 : 1, 2, 4, above ? 7 : 5, 6};
    std::copy(order, order + 6, outline);
  }
  bool inside = false;
  // Starting with previous at 5 closes the outline by joining the last corner to the first.
  for (int i = 0, previous = 5; i < 6; previous = i++) {
    const double xi = px[outline[i]];
    const double yi = py[outline[i]];
    const double xj = px[outline[previous]];
    const double yj = py[outline[previous]];
    // Even-odd rule: each edge crossed to the right of the point flips the answer. The first test
    // passes only when the ends lie on different sides of y, so yj - yi is never zero in the
    // division. For an edge from (0, 0) to (10, 10) and the point (2, 5), the crossing is at x =
    // 5, and 2 < 5 flips it.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}
