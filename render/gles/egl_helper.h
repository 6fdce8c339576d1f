// EGL display, configuration, OpenGL ES context and surfaces of a render
// device.
//
// EglHelper opens one EGL display, chooses a configuration from ordered
// attribute lists, creates the newest OpenGL ES context the device grants
// (3.2, 3.1, 3.0, else 2.0) with an optional pbuffer context sharing with it,
// and manages a window surface on the host's native window and a small
// pbuffer surface for when there is no window or rendering continues in the
// background. The render device embeds one directly; OGLRenderContext wraps
// one for a render system that owns its context.
//
// On this platform the native window is the offscreen window of
// platform/native_window.h and the display is Mesa's surfaceless display: the
// "window surface" is a pbuffer of the window's size, so configurations are
// chosen for pbuffer rendering where a device would ask for window rendering.
//
// Everything runs on the render device's GL thread except setDisplayAndWindow
// and DestroyOldNativeWindow, whose window handles are guarded by a mutex.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#ifndef EGL_NO_X11
#define EGL_NO_X11
#endif
#include <EGL/egl.h>

#include "qtk/lock.h"
#include "render/gles/egl/egl_config_chooser.h"
#include "render/gles/gl_frame_throttle.h"
#include "render/system/render_context.h"
#include "render/system/render_system.h"

namespace vitrel {

class MemoryTable;

// The buffers a surface's configuration makes the driver keep: the
// surface's size, the bits of a pixel's colour, depth and stencil, and the
// samples of a multisampled configuration (0 or 1: none). A multisampled
// surface keeps a multisampled colour and depth-stencil buffer and the
// single-sampled colour it resolves to; a driver may keep more than this.
struct EglSurfaceBuffers {
  int32_t width = 0;
  int32_t height = 0;
  int32_t color_bits = 0;
  int32_t depth_bits = 0;
  int32_t stencil_bits = 0;
  int32_t samples = 0;

  // The bytes `bits` of a pixel are stored in: whole bytes, three rounded up
  // to four (drivers do not store 24-bit pixels packed); 0 for none.
  static uint64_t StorageBytes(int32_t bits);
  uint64_t ColorBytes() const;
  uint64_t MultisampleColorBytes() const;
  // Depth and stencil stored together, multisampled when the surface is.
  uint64_t DepthStencilBytes() const;
  uint64_t TotalBytes() const { return ColorBytes() + MultisampleColorBytes() + DepthStencilBytes(); }
  // Rows "<prefix> colour", "<prefix> multisample colour" (multisampled
  // only) and "<prefix> depth-stencil" (or "... multisample depth-stencil").
  void AddRows(MemoryTable* table, const std::string& prefix) const;
};

// Keys of the context parameters (GraphicsConfig::key) of OGLRenderContext.
enum GraphicsConfigKey : int32_t {
  kConfigNativeDisplay = 0,  // native display handle (-1 or 0: the default display)
  kConfigNativeWindow = 1,   // native window handle
  kConfigVersion = 2,        // requested RenderSystemVersion
  kConfigFlag = 3,           // boolean kept with the parameters
  kConfigOnlyPbuffer = 4,    // only the pbuffer surface (no front surface)
  kConfigWidth = 5,
  kConfigHeight = 6,
  kConfigRedSize = 7,  // 7-13: a requested EglConfigAttr
  kConfigGreenSize = 8,
  kConfigBlueSize = 9,
  kConfigAlphaSize = 10,
  kConfigDepthSize = 11,
  kConfigStencilSize = 12,
  kConfigAntialias = 13,
  kConfigSamples = 15,  // 0 also clears antialias
  kConfigShareContext = 16,
  kConfigRecordable = 23,
};

// GetValue key of the EGLContext.
inline constexpr uint32_t kRenderContextValueContext = 16;

// Which surface was last made current.
enum EglBindingKind : uint8_t {
  kEglBindingNone = 0,
  kEglBindingWindow = 1,
  kEglBindingPbuffer = 2,
  kEglBindingPbufferInitial = 3,  // right after context creation or surface destruction
};

class EglHelper {
 public:
  EglHelper();
  virtual ~EglHelper();
  EglHelper(const EglHelper&) = delete;
  EglHelper& operator=(const EglHelper&) = delete;

  // Creates the display when needed, then the context: for a request of 3 the
  // versions 3.2, 3.1, 3.0 and 2 are tried in turn, any other request tries
  // 2 only. `obtained` and `minor` receive the version of the last attempt. A
  // context that exists already is destroyed first, so the ladder starts
  // afresh. On success a 4 x 4 pbuffer is current.
  bool CreateEGLContext(void* shareContext, RenderSystemVersion requested, RenderSystemVersion& obtained,
                        int32_t& minor);
  // Whether the display a helper opens (the default one unless set) makes an
  // OpenGL ES 3 context: a context of version 3 is made and destroyed again,
  // without making it current, so the calling thread keeps its binding. A
  // display EGL refuses answers true (the device's own context creation
  // then reports the fault). Probed once per process; the display stays
  // initialised from then on.
  static bool DisplayOffersGLES3();
  // Replaces the window surface with a new one on the native window and makes
  // it current; with `clearFirst` it is cleared to `clearColour` (0xAARRGGBB)
  // and presented once.
  bool CreateEGLSurface(int32_t clearColour, bool clearFirst);
  // After a size or window change: recreates the pbuffer surface when
  // rendering in the background, then the window surface.
  bool ChangeEGLSurface();
  // Destroys the window surface; the context stays.
  bool DestroyEGLSurface();
  // Forgets the native window once it has been replaced (when the
  // old-window-release flag is set).
  void DestroyOldNativeWindow();
  // Stores the native display and window handles (any thread); a window set
  // before becomes the old window.
  void setDisplayAndWindow(int64_t display, int64_t window);
  // Stores only the native display handle (-1 or 0: the default display).
  void SetNativeDisplay(int64_t display);

  void SetHasFrontSurface(bool hasFrontSurface);
  void SetNeedBackgroudRender(bool needBackgroundRender);
  // Whether there is something to draw to: a front surface or background
  // rendering is wanted and the display, configuration, context and the
  // active surface exist.
  bool ableToMakeCurrent();
  // Makes the active surface current (no call when it already is).
  bool doMakeCurrent();
  // Presents the window surface; with the pbuffer active nothing is
  // presented and the result is true.
  bool SwapBuffers();
  // Destroys the contexts and surfaces and lets go of the display: the last
  // helper to let go terminates it, unless the host had initialised it.
  void doDestroyEGLContext();
  // Stores and reports eglGetError() for the failed call `what`.
  void TestEGLError(const char* what);
  void printConfig(EGLConfig config);
  // Logs the colour read format and type of the current surface.
  void getReadFormat();
  // The buffers of the window surface (its size as EGL reports it, the bits
  // and samples of its configuration); false without a window surface.
  bool GetWindowSurfaceBuffers(EglSurfaceBuffers* out) const;
  // The same for the pbuffer surface and its configuration.
  bool GetPbufferSurfaceBuffers(EglSurfaceBuffers* out) const;

  // Setters used by the render device.
  void SetWantedSize(int32_t width, int32_t height);
  void SetBuffersGeometry(bool set) { m_setBuffersGeometry = set; }
  void SetReleaseOldWindow(bool release) { m_releaseOldWindow = release; }
  void SetOnlyCreatePBSurface(bool only) { m_isOnlyCreatePBSurface = only; }
  // The configuration records, lists and settings the choice works from
  // (recordable, antialias, samples).
  EglConfigChooser& ConfigChooser() { return m_configChooser; }
  // The configurations chosen for the display (the context and window
  // surface, and the pbuffer when it needs one of its own).
  const EglChosenConfigs& ChosenConfigs() const { return m_configs; }

  EGLDisplay GetDisplay() const { return m_eglDisplay; }
  EGLContext GetContext() const { return m_eglContext; }
  EGLContext GetPbufferContext() const { return m_eglPbufferContext; }
  EGLSurface GetWindowSurface() const { return m_eglWindowSurface; }
  EGLSurface GetPbufferSurface() const { return m_eglPbufferSurface; }
  bool HasDisplay() const { return m_bHasEglDisplay; }
  bool HasContext() const { return m_bHasEglContext; }
  bool HasWindowSurface() const { return m_bHasWindowEglSurface; }
  bool HasPbufferSurface() const { return m_bHasPbufferEglSurface; }
  bool HasMakeCurrent() const { return m_bHasMakeCurrent; }
  bool HasFrontSurface() const { return m_bHasFrontSurface; }
  uint8_t GetBindingKind() const { return m_bindingKind; }
  EGLint GetLastError() const { return m_lastError; }
  // Presented frames the driver may still be working on.
  size_t GetPendingFrames() const { return m_frameThrottle.Pending(); }
  int32_t GetPbufferWidth() const { return m_pbufferWidth; }
  int32_t GetPbufferHeight() const { return m_pbufferHeight; }
  int64_t GetNativeWindow();
  int64_t GetOldNativeWindow();

 protected:
  bool doCreateEGLDisplay();
  bool doChooseEGLConfig(int32_t major);
  bool doChooseEGLConfigFunc(const EglConfigAttr* attrs, int32_t count, int32_t major, bool fallback);
  bool doChooseOneSurfaceTypeConfig(const EglConfigAttr* attrs, int32_t count, int32_t major, EGLint surfaceType,
                                    bool fallback, EGLConfig& config, bool& hasConfig);
  bool doChooseEGLConfigByAttr(int32_t* attributes, EglConfigAttr& attr, EGLConfig& config);
  bool doCreateEGLContext(void* shareContext, int32_t major, int32_t minor);
  bool doCreateEGLWindowSurface();
  bool doCreateEGLPbufferSurface();
  bool doDestroyEGLSurface(EGLSurface& surface, bool& has);
  bool afterDestroyEGLSurface();
  void doGetActiveEGLSurface(EGLContext& context, EGLSurface& surface, bool& has, bool& isPbuffer);

  // One rung of the version ladder.
  bool TryCreateContext(void* shareContext, int32_t major, int32_t minor);
  // Destroys both contexts (after releasing the current binding).
  void DestroyContexts();
  // Deletes the frame fences while one of the contexts is current, else
  // forgets them (they go with the contexts).
  void ReleaseFrameFences();

  bool m_setBuffersGeometry = false;
  qtk::Mutex m_windowMutex;
  int64_t m_n64NativeWindow = 0;
  int64_t m_n64OldNativeWindow = 0;
  int64_t m_n64Display = -1;
  EGLint m_lastError = EGL_SUCCESS;
  bool m_bHasFrontSurface = false;
  uint8_t m_bindingKind = kEglBindingNone;

  EGLDisplay m_eglDisplay = EGL_NO_DISPLAY;
  bool m_bHasEglDisplay = false;
  // The configuration (m_eglConfig) and the pbuffer's (m_eglPbufferConfig)
  // with their has-flags.
  EglChosenConfigs m_configs;
  EGLSurface m_eglWindowSurface = EGL_NO_SURFACE;
  bool m_bHasWindowEglSurface = false;
  EGLContext m_eglContext = EGL_NO_CONTEXT;
  bool m_bHasEglContext = false;
  EGLContext m_eglPbufferContext = EGL_NO_CONTEXT;
  bool m_bHasPbufferEglContext = false;
  // Major version of the contexts (0 before one is made).
  int32_t m_contextMajor = 0;
  // Every surface of this platform is a pbuffer, whose swap submits
  // nothing: each presented frame goes to the driver through the throttle.
  GlFrameThrottle m_frameThrottle;
  bool m_bHasMakeCurrent = false;
  bool m_bNeedBackgroundRender = false;
  EGLSurface m_eglPbufferSurface = EGL_NO_SURFACE;
  bool m_bHasPbufferEglSurface = false;

  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_pbufferWidth = 0;
  int32_t m_pbufferHeight = 0;

  bool m_isOnlyCreatePBSurface = false;
  bool m_releaseOldWindow = false;

  // The owner's records, the lists and the settings of the choice.
  EglConfigChooser m_configChooser;

  int32_t m_readType = 0;
  int32_t m_readFormat = 0;
};

// Render context of a render system that owns its EGL context: the context
// parameters and an EglHelper driven by them.
class OGLRenderContext : public RenderContext {
 public:
  explicit OGLRenderContext(RenderSystem* owner);
  ~OGLRenderContext() override;

  bool Initialize(const GraphicsConfig* pairs, uint32_t count) override;
  bool Update(const GraphicsConfig* pairs, uint32_t count) override;
  bool DestroyContext() override;
  bool MakeCurrent() override;
  bool Resize(int32_t width, int32_t height) override;
  bool SwapBuffers() override;
  bool ReservedOperation() override;
  int64_t GetValue(uint32_t key) override;

  // The context parameters as the pairs set them.
  struct ContextParams {
    int64_t display = 0;
    int64_t window = 0;
    int32_t version = 3;
    bool flag = false;
    bool onlyPbuffer = false;
    int32_t width = 0;
    int32_t height = 0;
    EglConfigAttr attr;
    int64_t shareContext = 0;
    bool recordable = false;
  };

  EglHelper& GetEglHelper() { return m_egl; }
  const ContextParams& GetParams() const { return m_params; }
  // The version and minor version the context obtained.
  RenderSystemVersion GetObtainedVersion() const { return m_obtainedVersion; }
  int32_t GetObtainedMinorVersion() const { return m_obtainedMinor; }

 private:
  void ApplyPairs(const GraphicsConfig* pairs, uint32_t count);
  void RebuildConfigList();
  bool CreateAll();

  EglHelper m_egl;
  RenderSystemVersion m_requestedVersion;
  bool m_flag = false;
  ContextParams m_params;
  RenderSystemVersion m_obtainedVersion;
  int32_t m_obtainedMinor = 0;
  std::vector<EglConfigAttr> m_configAttrs;
};

}  // namespace vitrel
