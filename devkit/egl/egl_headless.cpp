/*
 * Opens an EGL display without a window system, creates an OpenGL ES context on it and gives it a
 * pbuffer or a framebuffer object to draw into. Init goes through display, config, context and
 * framebuffer in that order, and a failure after the display is open is undone through Destroy.
 * After a successful Init the context is current on the calling thread; MakeCurrent and
 * ReleaseCurrent move it between threads, and ReadPixels needs it current. The display of the
 * automatic route is opened once and shared by the whole process.
 */
#include "devkit/egl/egl_headless.h"

// No window system headers: the display is always headless.
#ifndef EGL_NO_X11
#define EGL_NO_X11
#endif
#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/log.h"

namespace devkit {
namespace {

const char kEglLogTag[] = "platform";

// Whether the space-separated extension list holds `name` as a whole word.
bool EglHasExtension(const char* list, const char* name) {
  if (list == nullptr || name == nullptr) return false;
  size_t name_len = strlen(name);
  if (name_len == 0) return false;
  const char* p = list;
  while ((p = strstr(p, name)) != nullptr) {
    // A hit inside a longer name doesn't count: "EGL_KHR_create_context" is found in
    // "EGL_KHR_create_context_no_error", but '_' follows it, so the search goes on.
    bool starts = p == list || p[-1] == ' ';
    bool ends = p[name_len] == '\0' || p[name_len] == ' ';
    if (starts && ends) return true;
    p += name_len;
  }
  return false;
}

// Takes EGL_NO_DISPLAY too, so the openers can hand over what they got without a check. EGL allows
// initialising a display that is already initialised, so opening a route twice works.
bool EglInitializeDisplay(EGLDisplay display, const char* route_name) {
  if (display == EGL_NO_DISPLAY) {
    platform::LogPrint(platform::kLogWarn, kEglLogTag, "egl: no %s display (0x%x)", route_name, eglGetError());
    return false;
  }
  EGLint major = 0;
  EGLint minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    platform::LogPrint(platform::kLogWarn, kEglLogTag, "egl: eglInitialize of the %s display failed (0x%x)", route_name,
                       eglGetError());
    return false;
  }
  platform::LogPrint(platform::kLogDebug, kEglLogTag, "egl: %s display, EGL %d.%d (%s)", route_name, major, minor,
                     eglQueryString(display, EGL_VENDOR));
  return true;
}

EGLDisplay EglOpenSurfaceless() {
  // Client extensions are asked for with EGL_NO_DISPLAY, before any display exists. An EGL without
  // them returns null here, which EglHasExtension reports as not found.
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!EglHasExtension(client, "EGL_MESA_platform_surfaceless")) {
    platform::LogPrint(platform::kLogWarn, kEglLogTag, "egl: no EGL_MESA_platform_surfaceless");
    return EGL_NO_DISPLAY;
  }
  auto get_platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (get_platform_display == nullptr) return EGL_NO_DISPLAY;
  EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  return EglInitializeDisplay(display, "surfaceless") ? display : EGL_NO_DISPLAY;
}

EGLDisplay EglOpenDevice() {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!EglHasExtension(client, "EGL_EXT_platform_device") ||
      !(EglHasExtension(client, "EGL_EXT_device_enumeration") || EglHasExtension(client, "EGL_EXT_device_base"))) {
    platform::LogPrint(platform::kLogWarn, kEglLogTag, "egl: no EGL_EXT_platform_device");
    return EGL_NO_DISPLAY;
  }
  auto query_devices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
  auto get_platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (query_devices == nullptr || get_platform_display == nullptr) return EGL_NO_DISPLAY;
  EGLDeviceEXT device = EGL_NO_DEVICE_EXT;
  EGLint count = 0;
  // There is room for one device, so only the first one listed is used.
  if (!query_devices(1, &device, &count) || count < 1) {
    platform::LogPrint(platform::kLogWarn, kEglLogTag, "egl: no EGL device");
    return EGL_NO_DISPLAY;
  }
  EGLDisplay display = get_platform_display(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
  return EglInitializeDisplay(display, "device") ? display : EGL_NO_DISPLAY;
}

// The variable is set for the whole process and stays set afterwards, so later default displays
// and child processes see it too.
EGLDisplay EglOpenDefault() {
  // Without a window system Mesa needs to be told which platform the default
  // display is on; a platform the environment names is kept.
  if (getenv("EGL_PLATFORM") == nullptr) setenv("EGL_PLATFORM", "surfaceless", 0);
  EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  return EglInitializeDisplay(display, "default") ? display : EGL_NO_DISPLAY;
}

// Goes to the next route only when the one before gave no display. A failed route costs at most a
// warning; only the failure of all three is logged as an error.
EGLDisplay EglOpenAuto() {
  EGLDisplay display = EglOpenSurfaceless();
  if (display == EGL_NO_DISPLAY) display = EglOpenDevice();
  if (display == EGL_NO_DISPLAY) display = EglOpenDefault();
  if (display == EGL_NO_DISPLAY) platform::LogPrint(platform::kLogError, kEglLogTag, "egl: no display");
  return display;
}

bool EglGetConfigAttrib(EGLDisplay display, EGLConfig config, EGLint attrib, EGLint want) {
  EGLint value = -1;
  return eglGetConfigAttrib(display, config, attrib, &value) && value == want;
}

// First config with exactly 8 bits of red, green, blue and alpha and at
// least `depth` depth and `stencil` stencil bits among those matching
// `surface_type` and `renderable`; nullptr when there is none.
EGLConfig EglPickConfig(EGLDisplay display, EGLint surface_type, EGLint renderable, EGLint depth, EGLint stencil) {
  // EGL treats these sizes as minimums and lists deeper colour formats first, so a 10-bit config
  // can come ahead of an 8-bit one; the loop below therefore checks for exactly 8. A
  // `surface_type` of 0 asks for no surface bit and rules no config out.
  const EGLint attribs[] = {EGL_DEPTH_SIZE,
                            depth,
                            EGL_STENCIL_SIZE,
                            stencil,
                            EGL_RED_SIZE,
                            8,
                            EGL_GREEN_SIZE,
                            8,
                            EGL_BLUE_SIZE,
                            8,
                            EGL_ALPHA_SIZE,
                            8,
                            EGL_SURFACE_TYPE,
                            surface_type,
                            EGL_RENDERABLE_TYPE,
                            renderable,
                            EGL_NONE};
  EGLConfig configs[64];
  EGLint count = 0;
  if (!eglChooseConfig(display, attribs, configs, 64, &count)) return nullptr;
  for (EGLint i = 0; i < count; ++i) {
    if (EglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, 8) &&
        EglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, 8) &&
        EglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, 8) &&
        EglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, 8)) {
      return configs[i];
    }
  }
  return nullptr;
}

// Parses "OpenGL ES <major>.<minor>..." (an "OpenGL ES-CM" or other prefix
// yields nothing).
bool EglParseEsVersion(const char* version, int* major, int* minor) {
  if (version == nullptr) return false;
  static const char kPrefix[] = "OpenGL ES ";
  if (strncmp(version, kPrefix, sizeof(kPrefix) - 1) != 0) return false;
  int ma = 0;
  int mi = 0;
  // "OpenGL ES 3.2 Mesa" gives 3 and 2. The outputs are written only when both numbers are read
  // and the major one is at least 1.
  if (sscanf(version + sizeof(kPrefix) - 1, "%d.%d", &ma, &mi) != 2 || ma < 1) return false;
  *major = ma;
  *minor = mi;
  return true;
}

const char* EglKindName(EglFramebufferKind kind) { return kind == EglFramebufferKind::kFbo ? "fbo" : "pbuffer"; }

}  // namespace

void* OpenEglDisplay(EglDisplayRoute route) {
  switch (route) {
    case EglDisplayRoute::kSurfaceless:
      return EglOpenSurfaceless();
    case EglDisplayRoute::kDevice:
      return EglOpenDevice();
    case EglDisplayRoute::kDefault:
      return EglOpenDefault();
    case EglDisplayRoute::kAuto:
      break;
  }
  // The automatic route runs once per process, even when several threads ask at the same time. The
  // result is kept whatever it is, so after a failure later calls return no display without trying
  // again. The named routes above open on every call.
  static std::once_flag once;
  static EGLDisplay display = EGL_NO_DISPLAY;
  std::call_once(once, [] { display = EglOpenAuto(); });
  return display;
}

HeadlessEgl::~HeadlessEgl() { Destroy(); }

bool HeadlessEgl::Init(const HeadlessEglOptions& options) {
  if (context_ != nullptr) {
    platform::LogPrint(platform::kLogError, kEglLogTag, "egl: context already initialised");
    return false;
  }
  if (options.width < 1 || options.height < 1 || options.width > kEglMaxDimension ||
      options.height > kEglMaxDimension) {
    platform::LogPrint(platform::kLogError, kEglLogTag, "egl: bad framebuffer size %dx%d", options.width,
                       options.height);
    return false;
  }
  if (options.depth_bits < 0 || options.stencil_bits < 0) {
    platform::LogPrint(platform::kLogError, kEglLogTag, "egl: bad depth or stencil bits %d, %d", options.depth_bits,
                       options.stencil_bits);
    return false;
  }
  width_ = options.width;
  height_ = options.height;
  depth_bits_ = options.depth_bits;
  stencil_bits_ = options.stencil_bits;
  display_ = OpenEglDisplay(options.route);
  if (display_ == nullptr) return false;
  // The bound API is per-thread state that eglCreateContext reads, so this must come before
  // CreateContext.
  if (!eglBindAPI(EGL_OPENGL_ES_API)) {
    platform::LogPrint(platform::kLogError, kEglLogTag, "egl: eglBindAPI failed (0x%x)", eglGetError());
    Destroy();
    return false;
  }

  // A pbuffer config when a pbuffer may be used; any config for an FBO.
  EglFramebufferKind kind = options.framebuffer;
  config_ = nullptr;
  if (kind != EglFramebufferKind::kFbo) {
    // ES 3 is preferred, and ES 2 is taken when no ES 3 config has the asked depth and stencil
    // bits. With kAuto and neither, the next block looks for an FBO config instead.
    config_ = EglPickConfig(display_, EGL_PBUFFER_BIT, EGL_OPENGL_ES3_BIT, depth_bits_, stencil_bits_);
    if (config_ == nullptr) {
      config_ = EglPickConfig(display_, EGL_PBUFFER_BIT, EGL_OPENGL_ES2_BIT, depth_bits_, stencil_bits_);
    }
    // Remembers which search config_ came from: one from the FBO search may lack pbuffer support,
    // so no pbuffer is tried with it.
    config_has_pbuffer_ = config_ != nullptr;
  }
  if (config_ == nullptr && kind != EglFramebufferKind::kPbuffer) {
    // The framebuffer object gets its own depth and stencil renderbuffer.
    config_ = EglPickConfig(display_, 0, EGL_OPENGL_ES3_BIT, 0, 0);
    if (config_ == nullptr) config_ = EglPickConfig(display_, 0, EGL_OPENGL_ES2_BIT, 0, 0);
  }
  if (config_ == nullptr) {
    platform::LogPrint(platform::kLogError, kEglLogTag, "egl: no RGBA8888 config for %s", EglKindName(kind));
    Destroy();
    return false;
  }
  if (!CreateContext()) {
    Destroy();
    return false;
  }

  // With kAuto, a pbuffer that can't be created or made current falls through to an FBO on the
  // same context. A named kind is tried alone, and its failure ends Init.
  bool made = false;
  if (kind != EglFramebufferKind::kFbo && config_has_pbuffer_) {
    made = CreateFramebuffer(EglFramebufferKind::kPbuffer);
  }
  if (!made && kind != EglFramebufferKind::kPbuffer) {
    made = CreateFramebuffer(EglFramebufferKind::kFbo);
  }
  if (!made) {
    Destroy();
    return false;
  }

  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  gl_version_ = version != nullptr ? version : "";
  gl_renderer_ = renderer != nullptr ? renderer : "";
  // es_major_ decides which pack state ReadPixels touches, so a version that can't be parsed ends
  // Init.
  if (!EglParseEsVersion(version, &es_major_, &es_minor_)) {
    platform::LogPrint(platform::kLogError, kEglLogTag, "egl: unexpected GL version \"%s\"", gl_version_.c_str());
    Destroy();
    return false;
  }
  // EGL sizes the first viewport from the surface, and an FBO context has none, so the size is set
  // here for both kinds.
  glViewport(0, 0, width_, height_);
  GLint depth = 0;
  GLint stencil = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  glGetError();
  platform::LogPrint(platform::kLogInfo, kEglLogTag, "egl: %s, %s, %dx%d %s, depth %d, stencil %d", gl_version_.c_str(),
                     gl_renderer_.c_str(), width_, height_, EglKindName(framebuffer_kind_), depth, stencil);
  return true;
}

// Needs display_ and config_ set. Walks the version list from the newest down and keeps the first
// context the driver grants. It is created without a share context, so its GL objects belong to it
// alone.
bool HeadlessEgl::CreateContext() {
  EGLDisplay display = display_;
  // Stays 0 if the query fails, which leaves only the 2.0 entry to try.
  EGLint renderable = 0;
  eglGetConfigAttrib(display, config_, EGL_RENDERABLE_TYPE, &renderable);
  const char* egl_version = eglQueryString(display, EGL_VERSION);
  const char* egl_exts = eglQueryString(display, EGL_EXTENSIONS);
  // Asking for a minor version needs the extension or EGL 1.5, where it is core. The comparison
  // takes the first three characters, so "1.4" fails and "1.5" passes.
  bool minor_versions = EglHasExtension(egl_exts, "EGL_KHR_create_context") ||
                        (egl_version != nullptr && strncmp(egl_version, "1.5", 3) >= 0);

  struct EsVersion {
    int major;
    int minor;
  };
  static const EsVersion kEglLadder[] = {{3, 2}, {3, 1}, {3, 0}, {2, 0}};
  for (const EsVersion& v : kEglLadder) {
    if (v.major == 3 && (renderable & EGL_OPENGL_ES3_BIT) == 0) continue;
    if (v.major == 3 && v.minor > 0 && !minor_versions) continue;
    // With minor versions, 3.2 gives client version 3, minor version 2 and an end mark. Without
    // them the list ends after the major version, and only 3.0 and 2.0 are tried. The spare
    // EGL_NONE entries end the list in both cases.
    EGLint attribs[5] = {EGL_CONTEXT_CLIENT_VERSION, v.major, EGL_NONE, EGL_NONE, EGL_NONE};
    if (minor_versions) {
      attribs[2] = EGL_CONTEXT_MINOR_VERSION_KHR;
      attribs[3] = v.minor;
    }
    EGLContext context = eglCreateContext(display, config_, EGL_NO_CONTEXT, attribs);
    if (context != EGL_NO_CONTEXT) {
      context_ = context;
      return true;
    }
    platform::LogPrint(platform::kLogDebug, kEglLogTag, "egl: no OpenGL ES %d.%d context (0x%x)", v.major, v.minor,
                       eglGetError());
  }
  platform::LogPrint(platform::kLogError, kEglLogTag, "egl: no OpenGL ES context");
  return false;
}

// On success the context is current and the fields describe the framebuffer. On failure this
// context isn't current and what was made here is deleted, so Init can try the other kind or call
// Destroy.
bool HeadlessEgl::CreateFramebuffer(EglFramebufferKind kind) {
  EGLDisplay display = display_;
  if (kind == EglFramebufferKind::kPbuffer) {
    EGLint max_width = 0;
    EGLint max_height = 0;
    eglGetConfigAttrib(display, config_, EGL_MAX_PBUFFER_WIDTH, &max_width);
    eglGetConfigAttrib(display, config_, EGL_MAX_PBUFFER_HEIGHT, &max_height);
    if ((max_width > 0 && width_ > max_width) || (max_height > 0 && height_ > max_height)) {
      platform::LogPrint(platform::kLogWarn, kEglLogTag, "egl: %dx%d is above the pbuffer limit %dx%d", width_, height_,
                         max_width, max_height);
      return false;
    }
    const EGLint attribs[] = {EGL_WIDTH, width_, EGL_HEIGHT, height_, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config_, attribs);
    if (surface == EGL_NO_SURFACE) {
      platform::LogPrint(platform::kLogWarn, kEglLogTag, "egl: eglCreatePbufferSurface failed (0x%x)", eglGetError());
      return false;
    }
    if (!eglMakeCurrent(display, surface, surface, context_)) {
      platform::LogPrint(platform::kLogWarn, kEglLogTag, "egl: eglMakeCurrent with a pbuffer failed (0x%x)",
                         eglGetError());
      // surface_ isn't set yet, so Destroy wouldn't find this surface.
      eglDestroySurface(display, surface);
      return false;
    }
    surface_ = surface;
    framebuffer_kind_ = EglFramebufferKind::kPbuffer;
    return true;
  }

  if (!EglHasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
    platform::LogPrint(platform::kLogWarn, kEglLogTag, "egl: no EGL_KHR_surfaceless_context");
    return false;
  }
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
    platform::LogPrint(platform::kLogWarn, kEglLogTag, "egl: surfaceless eglMakeCurrent failed (0x%x)", eglGetError());
    return false;
  }
  // GL_RGBA8 is core in ES 3 and GL_OES_rgb8_rgba8 in ES 2.
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  // Init fills es_major_ only after this method returns, so the version is parsed here separately.
  int major = 0;
  int minor = 0;
  const char* gl_exts = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!EglParseEsVersion(version, &major, &minor) || (major < 3 && !EglHasExtension(gl_exts, "GL_OES_rgb8_rgba8"))) {
    platform::LogPrint(platform::kLogWarn, kEglLogTag, "egl: no RGBA8 renderbuffers");
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    return false;
  }
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_size);
  if (width_ > max_size || height_ > max_size) {
    platform::LogPrint(platform::kLogWarn, kEglLogTag, "egl: %dx%d is above the renderbuffer limit %d", width_, height_,
                       max_size);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    return false;
  }
  GLuint rb = 0;
  GLuint fbo = 0;
  glGenRenderbuffers(1, &rb);
  glBindRenderbuffer(GL_RENDERBUFFER, rb);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
  // Depth and stencil together: core in ES 3, GL_OES_packed_depth_stencil
  // in ES 2; 24 and 8 bits cover what can be asked for.
  GLuint depth_rb = 0;
  // Without a request for either, the FBO gets colour only. A request for just one, such as 16
  // bits of depth and no stencil, still gets the combined buffer attached to both points.
  if (depth_bits_ > 0 || stencil_bits_ > 0) {
    if (depth_bits_ > 24 || stencil_bits_ > 8 ||
        (major < 3 && !EglHasExtension(gl_exts, "GL_OES_packed_depth_stencil"))) {
      platform::LogPrint(platform::kLogWarn, kEglLogTag, "egl: no %d-bit depth and %d-bit stencil renderbuffer",
                         depth_bits_, stencil_bits_);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glDeleteFramebuffers(1, &fbo);
      glDeleteRenderbuffers(1, &rb);
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      return false;
    }
    glGenRenderbuffers(1, &depth_rb);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_rb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width_, height_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_rb);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_rb);
  }
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // Reports an error of the calls above, such as a storage request the driver had no memory for,
  // next to the completeness result.
  GLenum error = glGetError();
  if (status != GL_FRAMEBUFFER_COMPLETE || error != GL_NO_ERROR) {
    platform::LogPrint(platform::kLogWarn, kEglLogTag, "egl: framebuffer incomplete (0x%x, GL error 0x%x)", status,
                       error);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &rb);
    if (depth_rb != 0) glDeleteRenderbuffers(1, &depth_rb);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    return false;
  }
  // The fields are filled only once the framebuffer is complete. It stays bound, so drawing after
  // Init goes into it.
  fbo_ = fbo;
  color_rb_ = rb;
  depth_stencil_rb_ = depth_rb;
  framebuffer_kind_ = EglFramebufferKind::kFbo;
  return true;
}

// A context can be current on one thread at a time, so the thread that has it must call
// ReleaseCurrent before another calls this.
bool HeadlessEgl::MakeCurrent() {
  if (context_ == nullptr) return false;
  EGLSurface surface = surface_ != nullptr ? surface_ : EGL_NO_SURFACE;
  if (!eglMakeCurrent(display_, surface, surface, context_)) {
    platform::LogPrint(platform::kLogError, kEglLogTag, "egl: eglMakeCurrent failed (0x%x)", eglGetError());
    return false;
  }
  // fbo_ is 0 for a pbuffer, which selects the surface's own framebuffer.
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  return true;
}

bool HeadlessEgl::ReleaseCurrent() {
  if (display_ == nullptr) return false;
  return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
}

// Fills `out` with RGBA rows, the bottom row first, as OpenGL orders them. A framebuffer of 64x32
// needs 64 * 32 * 4 = 8192 bytes; a larger buffer is accepted and its rest left alone.
bool HeadlessEgl::ReadPixels(uint8_t* out, size_t out_size) const {
  if (context_ == nullptr || out == nullptr) return false;
  // Both sides are at most kEglMaxDimension, so this cannot overflow.
  size_t need = static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4;
  if (out_size < need) {
    platform::LogPrint(platform::kLogError, kEglLogTag, "egl: read buffer of %zu bytes, %zu needed", out_size, need);
    return false;
  }
  // The GL calls below act on the thread's current context, so with another one current they would
  // read and change the wrong state.
  if (eglGetCurrentContext() != context_) {
    platform::LogPrint(platform::kLogError, kEglLogTag, "egl: ReadPixels without the context current");
    return false;
  }
  // Read our framebuffer into client memory with tight rows, whatever the
  // caller left bound or set, and put that state back afterwards.
  GLint old_fbo = 0;
  GLint old_alignment = 4;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &old_fbo);
  glGetIntegerv(GL_PACK_ALIGNMENT, &old_alignment);
  GLint old_pack_buffer = 0;
  GLint old_row_length = 0;
  GLint old_skip_rows = 0;
  GLint old_skip_pixels = 0;
  // ES 2 has no pack buffer binding, row length or skip settings in its core, so they are left
  // alone there. A pack buffer left bound would make glReadPixels take `out` as an offset into
  // that buffer, not as an address.
  if (es_major_ >= 3) {
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &old_pack_buffer);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &old_row_length);
    glGetIntegerv(GL_PACK_SKIP_ROWS, &old_skip_rows);
    glGetIntegerv(GL_PACK_SKIP_PIXELS, &old_skip_pixels);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  // RGBA rows are multiples of 4 bytes, so this alignment adds no padding.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // Clears older errors, so the check after the read sees only its own.
  while (glGetError() != GL_NO_ERROR) {
  }
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, out);
  GLenum error = glGetError();

  // The state goes back before the error is looked at, so a failed read restores it too.
  glPixelStorei(GL_PACK_ALIGNMENT, old_alignment);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(old_fbo));
  if (es_major_ >= 3) {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(old_pack_buffer));
    glPixelStorei(GL_PACK_ROW_LENGTH, old_row_length);
    glPixelStorei(GL_PACK_SKIP_ROWS, old_skip_rows);
    glPixelStorei(GL_PACK_SKIP_PIXELS, old_skip_pixels);
  }
  if (error != GL_NO_ERROR) {
    platform::LogPrint(platform::kLogError, kEglLogTag, "egl: glReadPixels failed (GL error 0x%x)", error);
    return false;
  }
  return true;
}

// An empty vector means failure; a successful read can't give one, as both sides are at least 1
// after Init.
std::vector<uint8_t> HeadlessEgl::ReadPixels() const {
  std::vector<uint8_t> pixels;
  if (context_ == nullptr) return pixels;
  pixels.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4);
  if (!ReadPixels(pixels.data(), pixels.size())) pixels.clear();
  return pixels;
}

// Works on an object that is partly built or already empty: each release depends on its field, and
// the fields are reset afterwards, so Init may be called again.
void HeadlessEgl::Destroy() {
  EGLDisplay display = display_;
  if (context_ != nullptr) {
    // GL deletes act on the current context, so they run only when it is this one. Otherwise the
    // objects go with the context, which shares them with no other.
    if (eglGetCurrentContext() == context_) {
      if (fbo_ != 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        GLuint fbo = fbo_;
        GLuint rb = color_rb_;
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &rb);
        if (depth_stencil_rb_ != 0) {
          GLuint depth_rb = depth_stencil_rb_;
          glDeleteRenderbuffers(1, &depth_rb);
        }
      }
      // Comes before the destroy calls because EGL puts off the real destruction of a context or
      // surface that is still current.
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    // A context still current on another thread goes away when that thread
    // lets go of it.
    eglDestroyContext(display, context_);
  }
  if (surface_ != nullptr) eglDestroySurface(display, surface_);
  context_ = nullptr;
  surface_ = nullptr;
  config_ = nullptr;
  fbo_ = 0;
  color_rb_ = 0;
  depth_stencil_rb_ = 0;
  depth_bits_ = 0;
  stencil_bits_ = 0;
  es_major_ = 0;
  es_minor_ = 0;
  config_has_pbuffer_ = false;
  gl_version_.clear();
  gl_renderer_.clear();
  framebuffer_kind_ = EglFramebufferKind::kAuto;
  // The display is dropped but not terminated: eglTerminate would end it for its other users too,
  // such as objects that share the automatic one.
  display_ = nullptr;
  width_ = 0;
  height_ = 0;
}

}  // namespace devkit
