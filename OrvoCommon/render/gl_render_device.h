// The render device of a render context and the draw worker behind it. The
// worker binds a command's program, feeds every uniform and vertex input the
// program located from the command by name, sets the fixed-function state,
// draws and restores the state it changed; it also makes vertex buffers,
// frame buffers, clears, sets the viewport and reads pixels back.
//
// Threads: the render thread with the map's GL ES 3.0 context current.
#pragma once

#include <stdint.h>

#include <memory>

#include "OrvoCommon/render/gl_draw_command.h"

class GLShaderManager;
class GLTexture;

// A frame buffer that a kind draws into; filled by the kind, used by the
// frame-buffer operations.
struct GLFrameBufferRecord {
  uint32_t framebuffer = 0;
  int32_t previousFramebuffer = 0;
  uint32_t colorTextureName = 0;
  GLTexture* colorTexture = nullptr;
  uint32_t renderbuffer = 0;
};

struct GLClearRecord {
  bool clearDepth = false;
  float depth = 1.0f;
  bool clearColor = false;
  float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool clearStencil = false;
  uint8_t stencil = 0;
  uint8_t stencilMask = 0xff;
};

struct GLViewportRecord {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

class GLESDrawWorker {
 public:
  // The cache is not owned; it outlives the worker.
  explicit GLESDrawWorker(GLShaderManager* shaders) : shaders_(shaders) {}
  virtual ~GLESDrawWorker() = default;
  GLESDrawWorker(const GLESDrawWorker&) = delete;
  GLESDrawWorker& operator=(const GLESDrawWorker&) = delete;

  // Draws with the cached program of the command's name; without one draws
  // nothing and changes no state.
  virtual void draw(const GLDrawCommand& command);
  // A new static buffer of the command's data, left bound; -1 (nothing made)
  // when the command has a buffer already or no data.
  virtual int32_t CreateVertexBuffer(const GLDrawCommand& command);
  // Deletes a buffer CreateVertexBuffer made; nothing for -1.
  virtual void DeleteVertexBuffer(int32_t buffer);
  virtual void BeginFrameBuffer(GLFrameBufferRecord* record);
  virtual void EndFrameBuffer(GLFrameBufferRecord* record);
  virtual void DeleteFrameBuffer(GLFrameBufferRecord* record);
  virtual void Clear(const GLClearRecord& record);
  virtual void SetViewport(const GLViewportRecord& record);
  // RGBA, 8 bits per channel, into `out` of at least width x height x 4 bytes.
  virtual void ReadPixels(uint8_t* out, int32_t x, int32_t y, int32_t width, int32_t height);

 private:
  GLShaderManager* shaders_;
};

class GLRenderDevice {
 public:
  // Makes the GL ES draw worker when the settings' back end is GL ES.
  explicit GLRenderDevice(GLShaderManager* shaders);
  virtual ~GLRenderDevice();
  GLRenderDevice(const GLRenderDevice&) = delete;
  GLRenderDevice& operator=(const GLRenderDevice&) = delete;

  // Each forwards to the worker; nothing (or -1) without one.
  virtual void draw(const GLDrawCommand& command);
  virtual int32_t CreateVertexBuffer(const GLDrawCommand& command);
  virtual void DeleteVertexBuffer(int32_t buffer);
  virtual void BeginFrameBuffer(GLFrameBufferRecord* record);
  virtual void EndFrameBuffer(GLFrameBufferRecord* record);
  virtual void DeleteFrameBuffer(GLFrameBufferRecord* record);
  virtual void Clear(const GLClearRecord& record);
  virtual void SetViewport(const GLViewportRecord& record);
  virtual void ReadPixels(uint8_t* out, int32_t x, int32_t y, int32_t width, int32_t height);

  int32_t backendKind() const { return backendKind_; }

 private:
  int32_t backendKind_;
  std::unique_ptr<GLESDrawWorker> worker_;
};
