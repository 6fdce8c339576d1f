// Helpers shared by the EGL, capability and format-mapping tests: a render
// system that only answers the context version and the extension list, and
// collectors for the engine log and the host's application log sink.
#pragma once

#include <GLES2/gl2.h>
#include <stdarg.h>
#include <stdio.h>

#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qtk/host_hooks.h"
#include "render/base/engine_types.h"
#include "render/gles/egl_helper.h"
#include "render/system/render_system.h"

namespace egl_test {

// A render system with nothing but a version and an extension set.
class FakeRenderSystem : public vitrel::RenderSystem {
 public:
  // Both arguments are fixed for the test. The base constructor takes only the version, so the
  // body sets it again together with the minor number, which stays 0 unless given.
  explicit FakeRenderSystem(vitrel::RenderSystemVersion version, int32_t minor = 0) : RenderSystem(version) {
    SetContextVersion(version, minor);
  }

  // Replaces the whole set rather than adding to it. Names are split at whitespace, so "GL_A  GL_B
  // GL_A " leaves two entries, GL_A and GL_B: repeated or trailing spaces create no empty name and
  // duplicates collapse. An empty list leaves no extensions.
  void SetExtensions(const std::string& list) {
    extensions_.clear();
    std::istringstream in(list);
    std::string name;
    while (in >> name) extensions_.insert(name);
  }
  // The extensions of the current GL context.
  void SetExtensionsFromCurrentContext() {
    // glGetString returns null when it fails, and building a std::string from null is undefined,
    // so that case becomes an empty list below.
    const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    SetExtensions(list != nullptr ? list : "");
  }

  // Matches whole names: with only "GL_EXT_foo_bar" in the set, "GL_EXT_foo" is not found. The
  // null test must come first because count() builds a std::string from the pointer.
  bool HasExtension(const char* name) override { return name != nullptr && extensions_.count(name) != 0; }

  bool ReadPixel(vitrel::ReadPixelResult&, int32_t, int32_t, int32_t, int32_t, int32_t, vitrel::PixelFormat) override {
    return false;
  }
  // Returning false is the only answer here. The callback is never called, so code that waits for
  // it would not finish.
  bool ReadPixelAsync(vitrel::ReadPixelResult&, int32_t, int32_t, int32_t, int32_t, vitrel::PixelCallback, void*,
                      vitrel::TargetAttachmentType, int32_t, vitrel::PixelFormat) override {
    return false;
  }
  // Denies each feature id, whatever version or extensions were set; those reach a caller only
  // through the version and HasExtension.
  bool IsSupport(int32_t) override { return false; }
  void BeginFrame() override {}
  void EndFrame() override {}
  void ReclaimResources(int32_t) override {}
  bool PushRenderTarget(vitrel::RenderTarget*) override { return false; }
  void PopRenderTarget(vitrel::RenderTarget*) override {}
  // The viewport is the one piece of drawing state that is kept, so a caller that saves and
  // restores it gets back what it set.
  void SetViewport(const vitrel::Viewport& viewport) override { viewport_ = viewport; }
  // Returns a reference to the member, so a later SetViewport changes what the caller sees. Copy
  // it to keep an old value.
  const vitrel::Viewport& GetViewport() override { return viewport_; }
  void Clear(uint32_t, const vitrel::Vector4f&, int32_t, float) override {}
  void ClearBuffers(uint32_t, const vitrel::Vector4f*, const int32_t*, int32_t, int32_t, float) override {}
  void SetScissorState(vitrel::ScissorState*) override {}
  bool PushState(uint32_t) override { return false; }
  bool PopState() override { return false; }
  void ResetState() override {}
  vitrel::GPUOperateResult Render(vitrel::RenderCommand*) override { return 0; }
  vitrel::ComputePass* BeginCompute(uint64_t) override { return nullptr; }
  void Dispatch(uint32_t, uint32_t, uint32_t) override {}
  void EndCompute() override {}
  // From here on the factories create nothing and return null, so code run against this class must
  // not use their results.
  vitrel::VertexLayout* CreateVertexLayout(const vitrel::VertexInputElement*, uint32_t) override { return nullptr; }
  vitrel::RasterizerState* CreateRasterizerState(const vitrel::RasterizerDesc&) override { return nullptr; }
  vitrel::DepthStencilState* CreateDepthStencilState(const vitrel::DepthStencilDesc&) override { return nullptr; }
  vitrel::BlendState* CreateBlendState(const vitrel::SimpleBlendDesc&) override { return nullptr; }
  vitrel::BlendState* CreateBlendStateFromPreset(const vitrel::BlendDesc&) override { return nullptr; }
  vitrel::SamplerState* CreateSamplerState(const vitrel::SamplerDesc&) override { return nullptr; }
  vitrel::ScissorState* CreateScissorState(const vitrel::ScissorRect&) override { return nullptr; }
  vitrel::ScissorState* CreateScissorState(const vitrel::ScissorRect*, uint32_t) override { return nullptr; }
  vitrel::VertexBuffer* CreateVertexBuffer() override { return nullptr; }
  vitrel::IndexBuffer* CreateIndexBuffer() override { return nullptr; }
  vitrel::UniformBuffer* CreateUniformBuffer() override { return nullptr; }
  vitrel::StorageBuffer* CreateStorageBuffer() override { return nullptr; }
  vitrel::TextureBuffer* CreateTextureBuffer() override { return nullptr; }
  vitrel::Texture* CreateTexture() override { return nullptr; }
  vitrel::SharedTexture* CreateSharedTexture() override { return nullptr; }
  vitrel::ImageTexture* CreateImageTexture() override { return nullptr; }
  vitrel::VertexShader* CreateVertexShader(const char*, uint32_t, int32_t, const char*) override { return nullptr; }
  vitrel::PixelShader* CreatePixelShader(const char*, uint32_t, int32_t, const char*) override { return nullptr; }
  vitrel::ShaderProgram* CreateShaderProgram(vitrel::VertexShader*, vitrel::PixelShader*) override { return nullptr; }
  vitrel::RenderTarget* CreateRenderTarget() override { return nullptr; }
  vitrel::ParameterBlock* CreateParameterBlock(const char*, const vitrel::UniformBlockDesc&) override {
    return nullptr;
  }
  vitrel::ComputeShader* CreateComputeShader(const char*, uint32_t, int32_t, const char*) override { return nullptr; }
  vitrel::ComputeProgram* CreateComputeProgram(vitrel::ComputeShader*) override { return nullptr; }

 private:
  std::set<std::string> extensions_;
  vitrel::Viewport viewport_;
};

// Collects the engine log (installed while it lives).
class LogCollector : public vitrel::EngineLogger {
 public:
  // Installing in the constructor body means the mutex and the line list already exist when the
  // first message arrives. Collectors that overlap must end in reverse order, or a logger that is
  // already gone is put back.
  LogCollector() : previous_(vitrel::GetLogger()) { vitrel::SetLogger(this); }
  ~LogCollector() override { vitrel::SetLogger(previous_); }

  void Log(uint32_t level, int, uint32_t, const char*, const char* tag, const char*, int, const char* format,
           ...) override {
    // Formatting uses a buffer local to the call and needs no lock; only the append below is
    // guarded. Text beyond 4095 characters is cut, so a search cannot find anything past that
    // point.
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(mutex_);
    // A null tag is stored as an empty string, since std::string cannot be built from null.
    lines_.push_back(Line{level, tag != nullptr ? tag : "", text});
  }

  struct Line {
    uint32_t level;
    std::string tag;
    std::string text;
  };

  // Returns a copy taken under the lock, so the caller can walk it while other threads go on
  // logging.
  std::vector<Line> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  // Number of lines whose text contains `needle`.
  int Count(const std::string& needle) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    // Counts a line once however often the needle occurs in it. An empty needle matches each line.
    for (const Line& line : lines_) n += line.text.find(needle) != std::string::npos ? 1 : 0;
    return n;
  }
  // Number of lines whose text is exactly `text`.
  int CountExact(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const Line& line : lines_) n += line.text == text ? 1 : 0;
    return n;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

 private:
  // Not owned; it has to outlive this collector because the destructor installs it again.
  vitrel::EngineLogger* previous_;
  std::mutex mutex_;
  std::vector<Line> lines_;
};

// Collects the host's application log sink (installs a hook table while it
// lives).
class SinkCollector : public qtk::IHostLogSink {
 public:
  // The installed table has only the log sink set here, and nothing is copied from the previous
  // table, which returns when the collector ends.
  SinkCollector() : previous_(qtk::HostHooks::Installed()) {
    hooks_.SetLogSink(this);
    qtk::HostHooks::Install(&hooks_);
  }
  ~SinkCollector() override { qtk::HostHooks::Install(previous_); }

  void Log(const char*, const char*, const char*, int, int, int level, const char* format, ...) override {
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(mutex_);
    // The level goes in front of the text, so level 3 with "lost" is stored as "3 lost". Count can
    // therefore check both at once, but a needle of digits may match the level, and "3 lost" also
    // matches "13 lost".
    lines_.push_back(std::to_string(level) + " " + text);
  }

  int Count(const std::string& needle) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const std::string& line : lines_) n += line.find(needle) != std::string::npos ? 1 : 0;
    return n;
  }

 private:
  qtk::HostHooks* previous_;
  // The host is given this member's address, so the destructor body must install the previous
  // table before members are destroyed.
  qtk::HostHooks hooks_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Keeps one reference on the EGL display for the whole program, so that the
// display is never terminated at process exit (the driver stays loaded).
class DisplayKeeper : public vitrel::EglHelper {
 public:
  static void Hold() {
    DisplayKeeper& keeper = Instance();
    // The check keeps repeated calls from taking a second reference, so a single Release balances
    // them.
    if (!keeper.HasDisplay()) keeper.doCreateEGLDisplay();
  }
  // Drops the reference (the display ends when no helper holds one). Leaves
  // no context current on the calling thread.
  static void Release() {
    DisplayKeeper& keeper = Instance();
    if (keeper.HasDisplay()) keeper.doDestroyEGLContext();
  }

 private:
  static DisplayKeeper& Instance() {
    // Created at first use and shared by Hold and Release, so both act on the same reference.
    static DisplayKeeper keeper;
    return keeper;
  }
};

// RGBA of one pixel of the current read framebuffer.
inline std::vector<int> ReadPixel(int x, int y) {
  // Zeros are what the caller gets if glReadPixels fails, since a GL error leaves the buffer
  // untouched. A result of 0, 0, 0, 0 can thus mean transparent black or a failed read.
  unsigned char rgba[4] = {0, 0, 0, 0};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  // Channels are widened to int in the range 0 to 255; y counts from the bottom row, as usual in
  // GL.
  return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

}  // namespace egl_test
