// Buffer objects and parameter blocks of the OpenGL ES render system.
#include "render/gles/gl_buffer.h"
#include "render/gles/gles_render_system.h"

namespace vitrel {

namespace {

// An object of `pool`, or a new one of type T attached to it.
template <class T>
T* GlesRsysBufferFromPool(RecycleObjectPool* pool, OGLRenderSystem* render_system) {
  if (pool != nullptr) {
    if (RecycleObject* object = pool->Acquire()) return static_cast<T*>(object);
  }
  T* object = new T(render_system);
  if (pool != nullptr) object->SetPool(pool);
  return object;
}

}  // namespace

VertexBuffer* OGLRenderSystem::CreateVertexBuffer() {
  return GlesRsysBufferFromPool<OGLVertexBuffer>(vertex_buffer_pool_.Get(), this);
}

IndexBuffer* OGLRenderSystem::CreateIndexBuffer() {
  return GlesRsysBufferFromPool<OGLIndexBuffer>(index_buffer_pool_.Get(), this);
}

UniformBuffer* OGLRenderSystem::CreateUniformBuffer() {
  return GlesRsysBufferFromPool<OGLUniformBuffer>(uniform_buffer_pool_.Get(), this);
}

StorageBuffer* OGLRenderSystem::CreateStorageBuffer() {
  return GlesRsysBufferFromPool<OGLStorageBuffer>(storage_buffer_pool_.Get(), this);
}

TextureBuffer* OGLRenderSystem::CreateTextureBuffer() {
  return GlesRsysBufferFromPool<OGLTextureBuffer>(texture_buffer_pool_.Get(), this);
}

ParameterBlock* OGLRenderSystem::CreateParameterBlock(const char* name, const UniformBlockDesc& desc) {
  return new OGLUniformBlock(name, desc);
}

void OGLRenderSystem::ForgetDeletedBuffer(uint32_t name) {
  if (name == 0) return;
  ForgetVertexAttribBuffer(name);
  for (int64_t& bound : bound_buffers_) {
    // Unset rather than 0: the next bind of the target, even of 0, reaches GL.
    if (bound == static_cast<int64_t>(name)) bound = -1;
  }
}

}  // namespace vitrel
