/*
 * Runs a particle simulation and draws it as textured quads in screen pixels. A setter stores a
 * changed value, marks its bit in changes_ and asks for a redraw. Draw then refetches the GL
 * texture or hands the complete settings to system_, as the mask requires, clears the mask, steps
 * the simulation and issues one draw command per live particle. Release empties the simulation and
 * detaches the map context, so drawing resumes only once a context is set again.
 */
#include "OrvoCommon/gl_particle_overlay.h"

#include <cmath>
#include <utility>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/shape/gl_particle_system.h"

GLParticleOverlay::GLParticleOverlay() : system_(std::make_unique<GLParticleSystem>()) {}

// Defined here because deleting system_ needs the complete GLParticleSystem, which the header only
// forward-declares.
GLParticleOverlay::~GLParticleOverlay() = default;

void GLParticleOverlay::Release() {
  system_->Clear();
  emission_.reset();
  shape_.reset();
  startColor_.reset();
  overLife_.reset();
  glTexture_.reset();
  // Without this, a Draw after a new context is set could skip Configure when no setter ran in
  // between.
  configured_ = false;
  SetMapContext(nullptr);
}

void GLParticleOverlay::Draw() {
  GLOverlayMapContext* context = GetMapContext();
  // The alpha test is negated so that NaN stops the draw too. The returns down to the size check
  // leave changes_ as it is, so pending changes wait for a later frame.
  if (IsHidden() || !(GetAlpha() > 0.0f) || context == nullptr || !texture_ || GetOptions() == nullptr ||
      GetOptions()->TypeCode() != orvo_common::kTypeParticle) {
    return;
  }
  GLRenderContext* render = context->GetRenderContext();
  if (render == nullptr) return;
  // Both sizes divide in the matrix below, hence the return on zero.
  const int32_t width = static_cast<int32_t>(context->GetScreenSize()[0]);
  const int32_t height = static_cast<int32_t>(context->GetScreenSize()[1]);
  if (width <= 0 || height <= 0) return;
  // While glTexture_ is null the lookup is repeated each frame, whatever the mask says.
  if ((changes_ & kParticleChangeTexture) != 0 || !glTexture_) {
    const std::shared_ptr<GLTextureManager> textures = render->GetTextureManager();
    glTexture_ = textures ? textures->GetImageTexture(texture_) : nullptr;
  }
  // A new texture alone skips Configure: 0x800 masks to 0, while 0x810 leaves 0x10 and passes all
  // settings again.
  if (!configured_ || (changes_ & ~kParticleChangeTexture) != 0) {
    GLParticleSettings settings;
    // For the count, life time and start width, zero or less means unset and keeps the default of
    // GLParticleSettings.
    if (maxParticles_ > 0) settings.maxParticles = maxParticles_;
    settings.durationMs = duration_;
    if (lifeTime_ > 0) settings.lifeTimeMs = lifeTime_;
    settings.loop = loop_;
    if (startWidth_ > 0.0f) settings.startWidth = startWidth_;
    settings.startHeight = startHeight_;
    settings.emission = emission_;
    settings.shape = shape_;
    settings.startSpeed = startSpeed_;
    settings.startColor = startColor_;
    settings.overLife = overLife_;
    system_->Configure(settings);
    configured_ = true;
  }
  changes_ = 0;
  // Step is evaluated first, so the simulation advances even while the texture is missing.
  if (!system_->Step(width, height) || !glTexture_) return;
  render->GetShaderManager()->GetProgram(gl_program_name::kParticle);
  // Screen pixels (x, -y) onto the clip square: x 0..width, y 0..height down.
  const float mvp[16] = {2.0f / width, 0, 0, 0, 0, 2.0f / height, 0, 0, 0, 0, 0, 0, -1.0f, 1.0f, 0, 1.0f};
  static const float kQuad[12] = {-0.5f, -0.5f, 0, -0.5f, 0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0};
  // Pairs with kQuad corner by corner: the upper corners (y = 0.5) take v = 0, the lower ones v =
  // 1.
  static const float kQuadTexture[8] = {0, 1, 0, 0, 1, 1, 1, 0};
  static const std::shared_ptr<std::vector<uint16_t>> kQuadIndexes =
      std::make_shared<std::vector<uint16_t>>(std::vector<uint16_t>{0, 1, 3, 0, 3, 2});
  for (const GLParticle* p : system_->Live()) {
    GLDrawCommand command;
    command.programName = gl_program_name::kParticle;
    command.primitive = kGLPrimitiveTriangles;
    command.indexKind = kGLIndex16;
    command.indices16 = kQuadIndexes;
    command.vertexCount = 4;
    command.texture0 = glTexture_.get();
    command.SetAttribute("aVertex", kQuad, 12);
    command.SetAttribute("aTexture", kQuadTexture, 8);
    command.SetVec4("aColor", p->color[0], p->color[1], p->color[2], p->color[3]);
    // Particle y runs down and the matrix expects it negated. On an 800 x 600 screen, (400, 150)
    // becomes (400, -150) and lands at clip (0, 0.5), above the centre.
    const float offset[3] = {p->position[0], -p->position[1], p->position[2]};
    command.SetUniform("aOffset", GLUniformValue::Floats(offset, 3));
    command.SetVec4("aRotate", 0.0f, 0.0f, 1.0f, p->rotation);
    command.SetUniform("aScale", GLUniformValue::Floats(p->size, 3));
    command.SetMat4("aMVPMatrix", mvp);
    command.SetSampler("aTextureUnit0", 0);
    render->GetRenderDevice()->draw(command);
  }
}

void GLParticleOverlay::SetMaxParticles(int32_t count) {
  Note("SetMaxParticles");
  // Setting the held value again is still noted but marks no bit and requests no redraw.
  if (count == maxParticles_) return;
  maxParticles_ = count;
  Changed(kParticleChangeMaxParticles);
}

void GLParticleOverlay::SetDuration(int64_t duration) {
  Note("SetDuration");
  if (duration == duration_) return;
  duration_ = duration;
  Changed(kParticleChangeDuration);
}

void GLParticleOverlay::SetLoop(bool loop) {
  Note("SetLoop");
  if (loop == loop_) return;
  loop_ = loop;
  Changed(kParticleChangeLoop);
}

void GLParticleOverlay::SetParticleLifeTime(int64_t lifeTime) {
  Note("SetParticleLifeTime");
  if (lifeTime == lifeTime_) return;
  lifeTime_ = lifeTime;
  Changed(kParticleChangeLifeTime);
}

void GLParticleOverlay::SetStartParticleSize(double width, double height) {
  Note("SetStartParticleSize");
  // Narrowed before the comparison, so two doubles that round to the same float count as
  // unchanged.
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  if (w == startWidth_ && h == startHeight_) return;
  startWidth_ = w;
  startHeight_ = h;
  Changed(kParticleChangeStartSize);
}

void GLParticleOverlay::SetStartSpeed(std::shared_ptr<GLParticleGenerator> speed) {
  Note("SetStartSpeed");
  // Compared by pointer: editing the held generator in place and setting it again marks nothing.
  // The other shared_ptr setters work the same way.
  if (!speed || speed == startSpeed_) return;
  startSpeed_ = std::move(speed);
  Changed(kParticleChangeStartSpeed);
}

void GLParticleOverlay::SetEmission(std::shared_ptr<GLParticleEmissionModule> emission) {
  Note("SetEmission");
  if (!emission || emission == emission_) return;
  emission_ = std::move(emission);
  Changed(kParticleChangeEmission);
}

void GLParticleOverlay::SetShape(std::shared_ptr<GLParticleShapeModule> shape) {
  Note("SetShape");
  if (!shape || shape == shape_) return;
  shape_ = std::move(shape);
  Changed(kParticleChangeShape);
}

void GLParticleOverlay::SetStartColor(std::shared_ptr<GLParticleGenerator> color) {
  Note("SetStartColor");
  if (!color || color == startColor_) return;
  startColor_ = std::move(color);
  Changed(kParticleChangeStartColor);
}

void GLParticleOverlay::SetOverLife(std::shared_ptr<GLParticleOverLifeModule> overLife) {
  Note("SetOverLife");
  if (!overLife || overLife == overLife_) return;
  overLife_ = std::move(overLife);
  Changed(kParticleChangeOverLife);
}

void GLParticleOverlay::SetTexture(orvo_common::ImageRef texture) {
  Note("SetTexture");
  // The null test must come before empty(), which dereferences the reference.
  if (!texture || texture->empty() || texture == texture_) return;
  texture_ = std::move(texture);
  Changed(kParticleChangeTexture);
}
