// Buffer objects and parameter blocks of the OpenGL ES render system.
#include "render/gles/gl_buffer.h"
#include "render/gles/gles_render_system.h"

namespace vitrel {

// The buffer factories here differ only in the class and the pool kind they name; the two must
// match, since the constant picks the pool and the template argument the object type.
VertexBuffer* OGLRenderSystem::CreateVertexBuffer() {
  return pools_.Acquire<OGLVertexBuffer>(OGLObjectPools::kVertexBuffers, this);
}

IndexBuffer* OGLRenderSystem::CreateIndexBuffer() {
  return pools_.Acquire<OGLIndexBuffer>(OGLObjectPools::kIndexBuffers, this);
}

UniformBuffer* OGLRenderSystem::CreateUniformBuffer() {
  return pools_.Acquire<OGLUniformBuffer>(OGLObjectPools::kUniformBuffers, this);
}

StorageBuffer* OGLRenderSystem::CreateStorageBuffer() {
  return pools_.Acquire<OGLStorageBuffer>(OGLObjectPools::kStorageBuffers, this);
}

TextureBuffer* OGLRenderSystem::CreateTextureBuffer() {
  return pools_.Acquire<OGLTextureBuffer>(OGLObjectPools::kTextureBuffers, this);
}

// Parameter blocks bypass the pools, so each call allocates a new one. Detach gives up the smart
// pointer's hold without releasing it.
ParameterBlock* OGLRenderSystem::CreateParameterBlock(const char* name, const UniformBlockDesc& desc) {
  return MakeSmart<OGLUniformBlock>(name, desc).Detach();  // the caller's reference
}

}  // namespace vitrel
