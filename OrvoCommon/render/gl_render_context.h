// What a container (and each engine object) draws with: its render device,
// its shader program cache and a shared texture manager. The cache is made
// first, then the device given the cache, then the texture manager.
// Destruction deletes the device, then the cache, then deletes the manager's
// pending GL names and releases its textures before dropping it.
//
// Threads: made and destroyed on any thread; the GL work of destruction
// (programs, textures) needs the render thread's context current, as the
// container's destruction provides.
#pragma once

#include <memory>

#include "OrvoCommon/render/gl_draw_command.h"
#include "OrvoCommon/render/gl_render_device.h"
#include "OrvoCommon/render/gl_shader_manager.h"
#include "OrvoCommon/render/gl_texture.h"

class GLRenderContext {
 public:
  GLRenderContext();
  virtual ~GLRenderContext();
  GLRenderContext(const GLRenderContext&) = delete;
  GLRenderContext& operator=(const GLRenderContext&) = delete;

  virtual GLRenderDevice* GetRenderDevice() const { return device_.get(); }
  virtual GLShaderManager* GetShaderManager() const { return shaders_.get(); }
  // The shared manager; overlays keep it as long as their textures need it.
  virtual std::shared_ptr<GLTextureManager> GetTextureManager() const { return textures_; }

 private:
  std::unique_ptr<GLShaderManager> shaders_;
  std::unique_ptr<GLRenderDevice> device_;
  std::shared_ptr<GLTextureManager> textures_;
};
