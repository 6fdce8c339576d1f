// Buffer objects and parameter blocks of the OpenGL ES render system.
#include <GLES3/gl32.h>

#include "render/gles/gl_render_states.h"
#include "render/gles/gles_functions.h"
#include "render/gles/gles_render_system.h"
#include "render/log.h"
#include "render/render_states.h"
#include "render/render_target.h"

namespace vitrel {

VertexBuffer* OGLRenderSystem::CreateVertexBuffer() { return nullptr; }
IndexBuffer* OGLRenderSystem::CreateIndexBuffer() { return nullptr; }
UniformBuffer* OGLRenderSystem::CreateUniformBuffer() { return nullptr; }
StorageBuffer* OGLRenderSystem::CreateStorageBuffer() { return nullptr; }
TextureBuffer* OGLRenderSystem::CreateTextureBuffer() { return nullptr; }
ParameterBlock* OGLRenderSystem::CreateParameterBlock(const char* name, const UniformBlockDesc& desc) {
  (void)name;
  (void)desc;
  return nullptr;
}

}  // namespace vitrel
