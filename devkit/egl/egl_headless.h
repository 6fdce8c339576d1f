// Headless EGL for tests and the demo: a current OpenGL ES context with a
// framebuffer of a given size, on Mesa without any window system. The EGL
// display is opened through the surfaceless platform, else the device
// platform, else the default display. It is initialised once and never
// terminated: the driver stays loaded until the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace devkit {

// How the EGL display is reached.
enum class EglDisplayRoute {
  kAuto,         // surfaceless, then device, then default
  kSurfaceless,  // EGL_MESA_platform_surfaceless
  kDevice,       // EGL_EXT_platform_device, first device
  kDefault,      // eglGetDisplay(EGL_DEFAULT_DISPLAY); sets EGL_PLATFORM=surfaceless when unset
};

// What the context draws into.
enum class EglFramebufferKind {
  kAuto,     // a pbuffer, else a framebuffer object
  kPbuffer,  // a pbuffer surface of the size
  kFbo,      // no surface; a framebuffer object with a colour renderbuffer
};

// Largest width or height of the framebuffer.
inline constexpr int kEglMaxDimension = 16384;

// Opens and initialises the display by `route`; returns the EGLDisplay, or
// nullptr (EGL_NO_DISPLAY) when that route is unavailable (logged). kAuto
// picks a route once per process and keeps it.
void* OpenEglDisplay(EglDisplayRoute route);

struct HeadlessEglOptions {
  int width = 1;
  int height = 1;
  EglDisplayRoute route = EglDisplayRoute::kAuto;
  EglFramebufferKind framebuffer = EglFramebufferKind::kAuto;
  // Depth and stencil bits the framebuffer has at least. A device's window
  // surface has 24 and 8 (the engine's config list asks for them), so every
  // test surface has them too unless a test asks for less: a depth or
  // stencil test drawn without the bits passes whatever it draws. 0 takes
  // whatever the first matching config has, often none.
  int depth_bits = 24;
  int stencil_bits = 8;
};

// An OpenGL ES context (3.x when the driver has it, else 2.0) with a
// framebuffer of the given size. Not thread-safe: use it on one thread at a
// time, calling MakeCurrent when moving between threads or contexts.
class HeadlessEgl {
 public:
  HeadlessEgl() = default;
  ~HeadlessEgl();
  HeadlessEgl(const HeadlessEgl&) = delete;
  HeadlessEgl& operator=(const HeadlessEgl&) = delete;

  // Creates the context and framebuffer and makes them current on the calling
  // thread, with the viewport covering the framebuffer. Returns false
  // (logged, nothing left behind) for a size outside [1, kEglMaxDimension] or
  // any EGL or GL failure, or when already initialised.
  bool Init(const HeadlessEglOptions& options);

  // Makes the context current on the calling thread, with its framebuffer bound.
  bool MakeCurrent();
  // Leaves the calling thread with no current context.
  bool ReleaseCurrent();

  // Reads the whole framebuffer as RGBA bytes, bottom row first (as
  // glReadPixels returns it), into `out` of `out_size` bytes (at least
  // width * height * 4). The context must be current. False on failure.
  bool ReadPixels(uint8_t* out, size_t out_size) const;
  // The same into a new vector; empty on failure.
  std::vector<uint8_t> ReadPixels() const;

  bool initialized() const { return context_ != nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  int es_major_version() const { return es_major_; }
  int es_minor_version() const { return es_minor_; }
  const std::string& gl_version() const { return gl_version_; }
  const std::string& gl_renderer() const { return gl_renderer_; }
  EglFramebufferKind framebuffer_kind() const { return framebuffer_kind_; }

  // EGLDisplay, EGLConfig, EGLContext and EGLSurface (EGL_NO_SURFACE with an FBO).
  void* display() const { return display_; }
  void* config() const { return config_; }
  void* context() const { return context_; }
  void* surface() const { return surface_; }
  // GL name of the framebuffer object (0 with a pbuffer).
  uint32_t framebuffer_object() const { return fbo_; }

 private:
  bool CreateContext();
  bool CreateFramebuffer(EglFramebufferKind kind);
  void Destroy();

  void* display_ = nullptr;
  void* config_ = nullptr;
  void* context_ = nullptr;
  void* surface_ = nullptr;
  uint32_t fbo_ = 0;
  uint32_t color_rb_ = 0;
  uint32_t depth_stencil_rb_ = 0;
  int depth_bits_ = 0;
  int stencil_bits_ = 0;
  int width_ = 0;
  int height_ = 0;
  int es_major_ = 0;
  int es_minor_ = 0;
  bool config_has_pbuffer_ = false;
  std::string gl_version_;
  std::string gl_renderer_;
  EglFramebufferKind framebuffer_kind_ = EglFramebufferKind::kAuto;
};

}  // namespace devkit
