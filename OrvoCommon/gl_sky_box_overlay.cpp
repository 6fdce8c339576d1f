/*
 * Draws a cube-mapped background centred on the eye. SetFaces only stores the images and marks the
 * texture as stale; the next Draw makes the texture and fills a command that later draws reuse,
 * replacing only its two matrices. The command points at the texture that cube_ owns, so loaded_
 * must turn false whenever cube_ is dropped, which makes Draw rebuild both before use.
 */
#include "OrvoCommon/gl_sky_box_overlay.h"

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/render/gl_render_constants.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_render_device.h"
#include "OrvoCommon/render/gl_shader_manager.h"
#include "OrvoCommon/render/gl_texture.h"

// Faces z = -1, x = -1, x = 1, z = 1, y = 1, y = -1.
const float kSkyBoxCube[kSkyBoxFloats] = {
    -1, 1,  -1, -1, -1, -1, 1,  -1, -1, 1,  -1, -1, 1,  1,  -1, -1, 1,  -1,  //
    -1, -1, 1,  -1, -1, -1, -1, 1,  -1, -1, 1,  -1, -1, 1,  1,  -1, -1, 1,   //
    1,  -1, -1, 1,  -1, 1,  1,  1,  1,  1,  1,  1,  1,  1,  -1, 1,  -1, -1,  //
    -1, -1, 1,  -1, 1,  1,  1,  1,  1,  1,  1,  1,  1,  -1, 1,  -1, -1, 1,   //
    -1, 1,  -1, 1,  1,  -1, 1,  1,  1,  1,  1,  1,  -1, 1,  1,  -1, 1,  -1,  //
    -1, -1, -1, -1, -1, 1,  1,  -1, -1, 1,  -1, -1, -1, -1, 1,  1,  -1, 1,
};

void GLSkyBoxOverlay::SetFaces(const std::vector<orvo_common::ImageRef>& faces) {
  faces_ = faces;
  loaded_ = false;
}

void GLSkyBoxOverlay::RotationOnly(const float* view, float out[16]) {
  for (int i = 0; i < 16; ++i) out[i] = view[i];
  // With the translation gone, the cube stays centred on the eye however far the camera moves; the
  // last row of 0, 0, 0, 1 leaves w at 1.
  for (int i : {3, 7, 11, 12, 13, 14}) out[i] = 0.0f;
  out[15] = 1.0f;
}

void GLSkyBoxOverlay::Draw() {
  const GLOverlayMapContext* context = GetMapContext();
  if (context == nullptr) return;
  GLRenderContext* render = context->GetRenderContext();
  if (render == nullptr || render->GetShaderManager() == nullptr || render->GetRenderDevice() == nullptr) return;
  const float* view = context->GetViewMatrix();
  const float* projection = context->GetProjectionMatrix();
  if (view == nullptr || projection == nullptr) return;
  if (!loaded_) {
    // The old texture goes first, so faces that fail to load leave no sky rather than the previous
    // one.
    cube_.reset();
    std::shared_ptr<GLTextureManager> textures = render->GetTextureManager();
    std::shared_ptr<GLTexture> cube = textures != nullptr ? textures->CreateCubeTexture(faces_) : nullptr;
    // The faces are checked when the texture is first loaded: faces it
    // cannot take leave no texture.
    if (cube != nullptr) cube->Load();
    if (cube == nullptr || !cube->IsLoaded()) return;
    cube_ = std::move(cube);
    loaded_ = true;
    command_ = GLDrawCommand();
    command_.primitive = kGLPrimitiveTriangles;
    command_.vertexCount = kSkyBoxVertices;
    command_.programName = gl_program_name::kSkyBox;
    command_.SetAttribute("aVertex", kSkyBoxCube, 0);
    command_.SetSampler("skybox", 0);
    command_.texture0 = cube_.get();
    command_.depthTest = true;
    // A fragment on the far plane has depth 1, which a strict less-than test would reject against
    // a buffer cleared to 1. Depth is not written, so the sky hides nothing drawn later.
    command_.depthFunction = kGLDepthLessEqual;
    command_.depthWrite = false;
    command_.blend = false;
  }
  render->GetShaderManager()->GetProgram(gl_program_name::kSkyBox);
  RotationOnly(view, view_);
  command_.SetMat4("aProjMatrix", projection);
  command_.SetMat4("aViewMatrix", view_);
  render->GetRenderDevice()->draw(command_);
  ++draws_;
}

// faces_ is kept, so a Draw after this makes the texture again.
void GLSkyBoxOverlay::Release() {
  cube_.reset();
  loaded_ = false;
}
