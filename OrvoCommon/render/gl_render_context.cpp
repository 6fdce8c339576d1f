/*
 * Creates and tears down what a container draws with; the device borrows the cache's raw pointer,
 * so the cache must outlive it.
 */
#include "OrvoCommon/render/gl_render_context.h"

GLRenderContext::GLRenderContext()
    : shaders_(std::make_unique<GLShaderManager>()),
      device_(std::make_unique<GLRenderDevice>(shaders_.get())),
      textures_(std::make_shared<GLTextureManager>()) {}

GLRenderContext::~GLRenderContext() {
  device_.reset();
  shaders_.reset();
  if (textures_ != nullptr) {
    textures_->DeletePendingTextures();
    textures_->ReleaseAll();
    textures_.reset();
  }
}
