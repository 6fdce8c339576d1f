/*
 * Brings up EGL for a renderer and keeps a context current on the right surface: a display, then a
 * configuration, then a context with a 4 by 4 pbuffer, then a window surface once a window and its
 * size are known. EglHelper holds those handles, each with a has-flag that later steps test, while
 * OGLRenderContext turns key/value pairs into parameters and decides whether a change needs a new
 * context or just a new surface. Displays are reference counted across helpers in a map behind a
 * process-wide mutex, and the native window handles sit behind a mutex in each helper. A frame
 * runs through MakeCurrent and then SwapBuffers, which both ask doGetActiveEGLSurface whether the
 * window surface or the pbuffer is in use.
 */
#include "render/gles/egl_helper.h"

#include <GLES2/gl2.h>
#include <stdlib.h>
#include <string.h>
#include <EGL/eglext.h>

#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/native_window.h"
#include "platform/properties.h"
#include "qtk/strings.h"
#include "render/base/log.h"
#include "render/base/memory_table.h"

namespace vitrel {
namespace {

constexpr int32_t kEglHelperInitialPbufferSize = 4;

// eglInitialize and eglTerminate are counted per display, as the device's
// EGL does: several helpers (one per map view) share the one display, and
// only the last one to let go terminates it, and only when a helper was the
// one that initialised it. A display the host had initialised before the
// first helper came (its own GL work, other maps of its own) stays
// initialised: EGL counts no references of its own, so terminating it would
// end the host's contexts and surfaces too.
struct EglHelperDisplayUse {
  // Successful initialisations not yet dropped. An entry is erased when this reaches zero, so one
  // found in the map stands for at least one helper.
  int refs = 0;
  // Whether the first helper found the display uninitialised and
  // initialised it.
  bool initialisedHere = false;
};

// Guards the map below. Both functions that use the map hold this lock for their whole body, so
// the test for an initialised display and the eglInitialize after it cannot interleave with
// another helper's.
std::mutex& EglHelperDisplayMutex() {
  static std::mutex mutex;
  return mutex;
}

// Hands out the map without locking; the caller must already hold EglHelperDisplayMutex. The map
// is never deleted, so a helper destroyed during process exit still finds it.
std::unordered_map<EGLDisplay, EglHelperDisplayUse>& EglHelperDisplayRefs() {
  static auto* refs = new std::unordered_map<EGLDisplay, EglHelperDisplayUse>();  // lives with the process
  return *refs;
}

// Initialises the display (when it is not already) and takes a reference;
// false when EGL refuses it. `major` and `minor` get its version.
bool EglHelperInitialiseDisplay(EGLDisplay display, EGLint* major, EGLint* minor) {
  std::lock_guard<std::mutex> lock(EglHelperDisplayMutex());
  auto& refs = EglHelperDisplayRefs();
  auto it = refs.find(display);
  // EGL answers no strings of a display that is not initialised.
  const bool initialisedBefore = it != refs.end() || eglQueryString(display, EGL_VERSION) != nullptr;
  // Called even when the display is already initialised: EGL then changes nothing but still fills
  // in the version. A failure returns before the map is touched, so it leaves neither an entry nor
  // a count to drop.
  if (!eglInitialize(display, major, minor)) return false;
  EglHelperDisplayUse& use = refs[display];
  // Only the first reference decides who initialised the display. On a fresh display the first
  // helper sets the flag to true; the second sees initialisedBefore as true, and without this test
  // it would overwrite the flag with false, and the last helper would then leave the display
  // initialised.
  if (use.refs == 0) use.initialisedHere = !initialisedBefore;
  ++use.refs;
  return true;
}

// Drops one reference; true when it was the last and a helper initialised
// the display (the caller terminates it).
bool EglHelperDropDisplayRef(EGLDisplay display) {
  std::lock_guard<std::mutex> lock(EglHelperDisplayMutex());
  auto& refs = EglHelperDisplayRefs();
  auto it = refs.find(display);
  // A display without an entry was not counted by a helper, so the caller is told not to terminate
  // it.
  if (it == refs.end()) return false;
  if (--it->second.refs > 0) return false;
  // Copied before the erase, which invalidates the iterator.
  const bool terminate = it->second.initialisedHere;
  refs.erase(it);
  return terminate;
}

// The display of a native display handle. Without a window system the
// display is reached through the surfaceless platform where there is one.
EGLDisplay EglHelperGetDisplay(EGLNativeDisplayType native) {
  // Querying without a display yields the client extensions, which are known before a display
  // exists.
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (EglListHasWord(client, "EGL_MESA_platform_surfaceless")) {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // The extension entry point can be missing even when the extension is listed; the plain
    // eglGetDisplay below then serves.
    if (getPlatformDisplay != nullptr) {
      return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, reinterpret_cast<void*>(native), nullptr);
    }
  }
  return eglGetDisplay(native);
}

}  // namespace

// ---------------------------------------------------------------------------
// Surface buffers

uint64_t EglSurfaceBuffers::StorageBytes(int32_t bits) {
  // Rounds bits up to whole bytes, and three bytes up to four because such pixels are counted as
  // padded to a 32-bit word. So 16 bits give 2 bytes, 24 bits give (24 + 7) / 8 = 3 and then 4, 32
  // bits give 4, and zero or negative bits give 0.
  if (bits <= 0) return 0;
  const uint64_t bytes = (static_cast<uint64_t>(bits) + 7u) / 8u;
  return bytes == 3u ? 4u : bytes;
}

uint64_t EglSurfaceBuffers::ColorBytes() const {
  if (width <= 0 || height <= 0) return 0;
  // The factors are widened before multiplying, so large sizes do not overflow 32 bits. A 1080 by
  // 1920 surface with 32 colour bits gives 1080 * 1920 * 4 = 8294400 bytes.
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * StorageBytes(color_bits);
}

// The sample storage alone, without the single-sample colour buffer that AddRows lists separately.
// With 4 samples the 8294400 bytes above become 33177600; with one sample or none there is no such
// buffer and the result is 0.
uint64_t EglSurfaceBuffers::MultisampleColorBytes() const { return samples > 1 ? ColorBytes() * samples : 0u; }

uint64_t EglSurfaceBuffers::DepthStencilBytes() const {
  if (width <= 0 || height <= 0) return 0;
  // Depth and stencil are counted as one packed pixel: 24 + 8 bits make 4 bytes, and 24 + 0 bits
  // also make 4 because of the rounding in StorageBytes. The total grows with the sample count,
  // since each sample keeps its own depth and stencil.
  const uint64_t pixel = StorageBytes(depth_bits + stencil_bits);
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * pixel *
         static_cast<uint64_t>(samples > 1 ? samples : 1);
}

void EglSurfaceBuffers::AddRows(MemoryTable* table, const std::string& prefix) const {
  if (table == nullptr) return;
  table->Add(prefix + " colour", ColorBytes());
  // The depth-stencil buffer gets a single row in either case, named after whether it is
  // multisampled, so its bytes are not counted twice. The colour row above stays in both cases, as
  // the samples are resolved into that buffer.
  if (samples > 1) {
    table->Add(prefix + " multisample colour", MultisampleColorBytes());
    table->Add(prefix + " multisample depth-stencil", DepthStencilBytes());
  } else {
    table->Add(prefix + " depth-stencil", DepthStencilBytes());
  }
}

namespace {

// The size EGL reports for `surface` and the bits and samples of `config`.
bool EglHelperSurfaceBuffers(EGLDisplay display, EGLSurface surface, EGLConfig config, EglSurfaceBuffers* out) {
  // `out` is written only at the very end, from a local copy, so on a false result the caller's
  // structure is unchanged.
  if (out == nullptr || display == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE || config == nullptr) return false;
  EglSurfaceBuffers buffers;
  if (!eglQuerySurface(display, surface, EGL_WIDTH, &buffers.width) ||
      !eglQuerySurface(display, surface, EGL_HEIGHT, &buffers.height)) {
    return false;
  }
  EGLint size = 0;
  EGLint red = 0;
  EGLint green = 0;
  EGLint blue = 0;
  EGLint alpha = 0;
  // The results of these queries are not checked: a query that fails leaves its variable
  // untouched, so the local sizes stay 0.
  eglGetConfigAttrib(display, config, EGL_BUFFER_SIZE, &size);
  eglGetConfigAttrib(display, config, EGL_RED_SIZE, &red);
  eglGetConfigAttrib(display, config, EGL_GREEN_SIZE, &green);
  eglGetConfigAttrib(display, config, EGL_BLUE_SIZE, &blue);
  eglGetConfigAttrib(display, config, EGL_ALPHA_SIZE, &alpha);
  // The buffer size is the total of the colour bits. If it comes back as 0 the channels are added
  // instead, for example 5 + 6 + 5 + 0 = 16.
  buffers.color_bits = size > 0 ? size : red + green + blue + alpha;
  eglGetConfigAttrib(display, config, EGL_DEPTH_SIZE, &buffers.depth_bits);
  eglGetConfigAttrib(display, config, EGL_STENCIL_SIZE, &buffers.stencil_bits);
  EGLint sample_buffers = 0;
  eglGetConfigAttrib(display, config, EGL_SAMPLE_BUFFERS, &sample_buffers);
  // The sample count is read only for a configuration with a sample buffer; otherwise `samples`
  // keeps its initial value.
  if (sample_buffers > 0) eglGetConfigAttrib(display, config, EGL_SAMPLES, &buffers.samples);
  *out = buffers;
  return true;
}

}  // namespace

bool EglHelper::GetWindowSurfaceBuffers(EglSurfaceBuffers* out) const {
  if (!m_bHasEglDisplay || !m_bHasWindowEglSurface || !m_configs.has_config) return false;
  return EglHelperSurfaceBuffers(m_eglDisplay, m_eglWindowSurface, m_configs.config, out);
}

bool EglHelper::GetPbufferSurfaceBuffers(EglSurfaceBuffers* out) const {
  if (!m_bHasEglDisplay || !m_bHasPbufferEglSurface) return false;
  // The same choice as where the pbuffer is created: its own configuration if there is one, else
  // the window's. The two must agree, or the bits reported would not be those of the surface.
  EGLConfig config = m_configs.has_pbuffer_config ? m_configs.pbuffer_config : m_configs.config;
  return EglHelperSurfaceBuffers(m_eglDisplay, m_eglPbufferSurface, config, out);
}

// ---------------------------------------------------------------------------
// Construction and setters

EglHelper::EglHelper() = default;

EglHelper::~EglHelper() {
  // The owner normally ends everything with doDestroyEGLContext; whatever is
  // left goes now (the display stays initialised).
  if (!m_bHasEglDisplay) return;
  // Contexts go before surfaces because DestroyContexts also clears the current binding. EGL
  // postpones destroying a surface that is still current, so the two calls below then take effect
  // at once on this thread.
  if (m_bHasEglContext || m_bHasPbufferEglContext) DestroyContexts();
  if (m_bHasWindowEglSurface) eglDestroySurface(m_eglDisplay, m_eglWindowSurface);
  if (m_bHasPbufferEglSurface) eglDestroySurface(m_eglDisplay, m_eglPbufferSurface);
}

// Only records the size. It takes effect when a surface is next created: the pbuffer is made this
// large, and the window's buffers are set to it where geometry is set.
void EglHelper::SetWantedSize(int32_t width, int32_t height) {
  m_width = width;
  m_height = height;
}

void EglHelper::SetNativeDisplay(int64_t display) {
  qtk::AutoLock lock(m_windowMutex);
  m_n64Display = display;
}

int64_t EglHelper::GetNativeWindow() {
  qtk::AutoLock lock(m_windowMutex);
  return m_n64NativeWindow;
}

int64_t EglHelper::GetOldNativeWindow() {
  qtk::AutoLock lock(m_windowMutex);
  return m_n64OldNativeWindow;
}

// ---------------------------------------------------------------------------
// Errors and diagnostics

void EglHelper::TestEGLError(const char* what) { m_lastError = EglReportError(what); }

void EglHelper::printConfig(EGLConfig config) {
  if (!m_bHasEglDisplay || config == nullptr) return;
  EglConfigChooser::PrintConfig(m_eglDisplay, config);
}

// Needs a current context, since glGetIntegerv answers for the context and framebuffer bound on
// the calling thread. CreateEGLSurface therefore calls it only after eglMakeCurrent has succeeded.
void EglHelper::getReadFormat() {
  GLint type = 0;
  GLint format = 0;
  glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
  glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
  m_readType = type;
  m_readFormat = format;
  VITREL_LOGI(kLogTagOgl, "GetReadType type=%d(GL_5_6_5=%d), format=%d(GL_RGB=%d)", type, 33635, format, 6407);
}

// ---------------------------------------------------------------------------
// Display

bool EglHelper::doCreateEGLDisplay() {
  int64_t displayHandle;
  {
    // The handle is copied under the lock and the lock is dropped again, so no EGL call below runs
    // while it is held.
    qtk::AutoLock lock(m_windowMutex);
    displayHandle = m_n64Display;
  }
  // A handle of -1 selects the default display; other values are passed on as a native handle.
  EGLNativeDisplayType native = displayHandle == -1
                                    ? EGL_DEFAULT_DISPLAY
                                    : reinterpret_cast<EGLNativeDisplayType>(static_cast<intptr_t>(displayHandle));
  VITREL_LOGI(kLogTagOgl, "[EGLContext] display = %lx m_n64Display = %ld",
              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(native)), static_cast<long>(displayHandle));
  EGLDisplay display = EglHelperGetDisplay(native);
  if (display == EGL_NO_DISPLAY) {
    TestEGLError("eglGetDisplay");
    return false;
  }
  EGLint major = 0;
  EGLint minor = 0;
  if (!EglHelperInitialiseDisplay(display, &major, &minor)) {
    TestEGLError("eglInitialize");
    return false;
  }
  // Reached only with a display reference taken, which doDestroyEGLContext gives back. After a
  // failure the members are unchanged and m_bHasEglDisplay stays false, which is what the later
  // steps test.
  m_eglDisplay = display;
  m_bHasEglDisplay = true;
  VITREL_LOGI(kLogTagOgl, "eglInitialize success: disp=%p, ver=%d.%d", display, major, minor);
  return true;
}

// ---------------------------------------------------------------------------
// Configuration

bool EglHelper::doChooseEGLConfigByAttr(int32_t* attributes, EglConfigAttr& attr, EGLConfig& config) {
  return m_configChooser.ChooseByAttr(m_eglDisplay, attributes, attr, config, &m_lastError);
}

bool EglHelper::doChooseOneSurfaceTypeConfig(const EglConfigAttr* attrs, int32_t count, int32_t major,
                                             EGLint surfaceType, bool fallback, EGLConfig& config, bool& hasConfig) {
  // The pass is recognised by the address of `config`, not by its value. A caller choosing the
  // window configuration must pass m_configs.config itself; a local copy would be logged as the
  // pbuffer pass. The surface type asked for comes from `surfaceType` and is not affected.
  const char* typeName = &config == &m_configs.config ? "EGL_WINDOW_BIT" : "EGL_PBUFFER_BIT";
  return m_configChooser.ChooseOneSurfaceType(m_eglDisplay, attrs, count, major, surfaceType, typeName, fallback,
                                              config, hasConfig, &m_lastError);
}

bool EglHelper::doChooseEGLConfigFunc(const EglConfigAttr* attrs, int32_t count, int32_t major, bool fallback) {
  return m_configChooser.ChooseFromList(m_eglDisplay, attrs, count, major, fallback, &m_configs, &m_lastError);
}

bool EglHelper::doChooseEGLConfig(int32_t major) {
  return m_configChooser.Choose(m_eglDisplay, major, &m_configs, &m_lastError);
}

// ---------------------------------------------------------------------------
// Context

void EglHelper::ReleaseFrameFences() {
  // GL calls act on whatever context is current, so the fences are released only when one of this
  // helper's own contexts is current on this thread and are abandoned otherwise. The test against
  // EGL_NO_CONTEXT is needed because m_eglPbufferContext holds that value when there is no second
  // context, and would then compare equal with nothing current.
  const EGLContext current = eglGetCurrentContext();
  if (current != EGL_NO_CONTEXT && (current == m_eglContext || current == m_eglPbufferContext)) {
    m_frameThrottle.Release();
  } else {
    m_frameThrottle.Abandon();
  }
}

// Destroys both contexts but keeps the surfaces and configurations, so another attempt can reuse
// the configurations and doCreateEGLContext can replace the pbuffer. The order matters: fences
// first, while their context may still be current, then the unbinding, then the contexts, because
// EGL only marks a current context for deletion until it is unbound.
void EglHelper::DestroyContexts() {
  if (!m_bHasEglDisplay) return;
  ReleaseFrameFences();
  eglMakeCurrent(m_eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  m_bindingKind = kEglBindingNone;
  m_bHasMakeCurrent = false;
  if (m_bHasPbufferEglContext) {
    eglDestroyContext(m_eglDisplay, m_eglPbufferContext);
    m_eglPbufferContext = EGL_NO_CONTEXT;
    m_bHasPbufferEglContext = false;
  }
  if (m_bHasEglContext) {
    eglDestroyContext(m_eglDisplay, m_eglContext);
    m_eglContext = EGL_NO_CONTEXT;
    m_bHasEglContext = false;
  }
  m_contextMajor = 0;
}

// One attempt at a version. It leaves no context behind when it is stopped by a missing display,
// by a failed choice or by an old context; after a failure inside doCreateEGLContext the context
// may still be held.
bool EglHelper::TryCreateContext(void* shareContext, int32_t major, int32_t minor) {
  if (!m_bHasEglDisplay) {
    DestroyContexts();
    return false;
  }
  // A configuration found by an earlier attempt is reused, so the choice runs again only while
  // none has been found, each time with the major version of that attempt.
  if (!m_configs.has_config && !doChooseEGLConfig(major)) {
    DestroyContexts();
    return false;
  }
  // A context held here comes from an earlier attempt that failed after creating it, for example
  // at the pbuffer. This attempt only clears it away, and the next one starts without it.
  if (m_bHasEglContext) {
    DestroyContexts();
    return false;
  }
  return doCreateEGLContext(shareContext, major, minor);
}

// Makes the highest GLES version the driver accepts, at most the requested major. `obtained` and
// `minor` are set before each attempt, so after a failure they name the last version tried and
// mean something only when the result is true.
bool EglHelper::CreateEGLContext(void* shareContext, RenderSystemVersion requested, RenderSystemVersion& obtained,
                                 int32_t& minor) {
  VITREL_LOGI(kLogTagOgl, "start m_bHasEglDisplay %d, m_bHasEglConfig %d, m_bHasEglContext %d", m_bHasEglDisplay,
              m_configs.has_config, m_bHasEglContext);
  // The result is not needed: without a display each TryCreateContext below returns false.
  if (!m_bHasEglDisplay) doCreateEGLDisplay();
  // A context made before goes first, so that the ladder starts again at
  // the top instead of losing its first rung to the old context.
  if (m_bHasEglContext || m_bHasPbufferEglContext) DestroyContexts();

  bool created = false;
  if (requested == kRenderSystemGLES3) {
    // Tried from the top down. A minor of -1 means that no minor version is asked for, and it is
    // reported as 0. On a driver that stops at 3.1, the 3.2 rung fails and the next gives obtained
    // 3 and minor 1. The cast below relies on the enumerators being equal to the major numbers.
    static const int32_t kLadder[4][2] = {{3, 2}, {3, 1}, {3, 0}, {2, -1}};
    for (const auto& rung : kLadder) {
      obtained = static_cast<RenderSystemVersion>(rung[0]);
      minor = rung[1] < 0 ? 0 : rung[1];
      if (TryCreateContext(shareContext, rung[0], rung[1])) {
        created = true;
        break;
      }
    }
    if (obtained == kRenderSystemGLES3) {
      VITREL_LOGI(kLogTagOgl, "最终渲染方式:OpenGLES3.%d", minor);
    } else {
      VITREL_LOGI(kLogTagOgl, "最终渲染方式:OpenGLES2");
    }
  } else {
    obtained = kRenderSystemGLES2;
    minor = 0;
    created = TryCreateContext(shareContext, 2, -1);
  }

  if (created) {
    VITREL_LOGI(kLogTagOgl, "over m_bHasEglDisplay %d, m_bHasEglConfig %d, m_bHasEglContext %d, bIsRealCreate %d ",
                m_bHasEglDisplay, m_configs.has_config, m_bHasEglContext, created);
    return true;
  }
  VITREL_REPORT(kLogTagOgl,
                "CreateEGLContext failed! GLESVersion:%d, m_bHasEglDisplay %d, m_bHasEglConfig %d, "
                "m_bHasEglContext %d, bIsRealCreate %d ",
                static_cast<int>(requested), m_bHasEglDisplay, m_configs.has_config, m_bHasEglContext, created);
  return false;
}

// Creates the context, the optional second context for the pbuffer configuration and the small
// pbuffer, and leaves that pbuffer current. It needs a display and a configuration, which
// TryCreateContext ensures. Handles are stored as soon as they exist, so what a later failure
// leaves behind can still be found and destroyed.
bool EglHelper::doCreateEGLContext(void* shareContext, int32_t major, int32_t minor) {
  // The bound API is a per-thread setting that decides which kind of context eglCreateContext
  // makes; other code on this thread may have bound a different one.
  if (!eglBindAPI(EGL_OPENGL_ES_API)) {
    TestEGLError("eglBindAPI");
    return false;
  }
  // Room for two pairs and the terminator. With minor -1 the list ends after the first pair; for
  // 3.1 it becomes client version 3, minor version 1, EGL_NONE.
  EGLint attributes[5] = {EGL_CONTEXT_CLIENT_VERSION, major, EGL_NONE, EGL_NONE, EGL_NONE};
  if (minor != -1) {
    attributes[2] = EGL_CONTEXT_MINOR_VERSION;
    attributes[3] = minor;
  }
  EGLContext share = shareContext != nullptr ? static_cast<EGLContext>(shareContext) : EGL_NO_CONTEXT;
  EGLContext context = eglCreateContext(m_eglDisplay, m_configs.config, share, attributes);
  if (context == EGL_NO_CONTEXT) {
    std::string message = qtk::StringPrintf(
        "eglCreateContext Failed m_eglDisplay=%p m_eglConfig=%p pShareContext=%p m_eglContext=%p,"
        "nGLMajorVersion=%d,nGLMinorVersion=%d",
        m_eglDisplay, m_configs.config, shareContext, m_eglContext, major, minor);
    TestEGLError(message.c_str());
    return false;
  }
  m_eglContext = context;
  m_bHasEglContext = true;
  m_contextMajor = major;

  // A pbuffer with a different configuration needs a context made for that configuration. It
  // shares with m_eglContext, so textures and buffers loaded in one can be used in the other. A
  // failure is reported but does not end the method; m_eglContext is then used for the pbuffer as
  // well.
  if (m_configs.has_pbuffer_config) {
    EGLContext pbufferContext = eglCreateContext(m_eglDisplay, m_configs.pbuffer_config, m_eglContext, attributes);
    if (pbufferContext == EGL_NO_CONTEXT) {
      std::string message = qtk::StringPrintf(
          "eglPbufferCreateContext Failed m_eglDisplay %p m_eglPbufferConfig = %p m_eglContext = %p "
          "m_eglPbufferContext = %p nGLMajorVersion:%d nGLMinorVersion:%d",
          m_eglDisplay, m_configs.pbuffer_config, m_eglContext, m_eglPbufferContext, major, minor);
      TestEGLError(message.c_str());
    } else {
      m_eglPbufferContext = pbufferContext;
      m_bHasPbufferEglContext = true;
    }
  }
  VITREL_LOGI(kLogTagOgl,
              "m_eglContext %p m_eglPbufferContext %p m_bHasPbufferEglConfig %d nGLMajorVersion:%d "
              "nGLMinorVersion:%d",
              m_eglContext, m_eglPbufferContext, m_configs.has_pbuffer_config, major, minor);

  // The small pbuffer that is current whenever there is nothing else; one
  // left from an earlier context is replaced.
  if (m_bHasPbufferEglSurface) {
    eglDestroySurface(m_eglDisplay, m_eglPbufferSurface);
    m_eglPbufferSurface = EGL_NO_SURFACE;
    m_bHasPbufferEglSurface = false;
    m_pbufferWidth = 0;
    m_pbufferHeight = 0;
  }
  EGLConfig pbufferConfig = m_configs.has_pbuffer_config ? m_configs.pbuffer_config : m_configs.config;
  const EGLint pbufferAttributes[] = {EGL_WIDTH, kEglHelperInitialPbufferSize, EGL_HEIGHT, kEglHelperInitialPbufferSize,
                                      EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(m_eglDisplay, pbufferConfig, pbufferAttributes);
  if (surface == EGL_NO_SURFACE) {
    TestEGLError("eglCreatePbufferSurface");
    return false;
  }
  m_eglPbufferSurface = surface;
  m_bHasPbufferEglSurface = true;
  m_pbufferWidth = kEglHelperInitialPbufferSize;
  m_pbufferHeight = kEglHelperInitialPbufferSize;

  // The context has to match the configuration of the surface it is bound to, so the second
  // context is preferred here, as in afterDestroyEGLSurface and doGetActiveEGLSurface.
  EGLContext target = m_bHasPbufferEglContext ? m_eglPbufferContext : m_eglContext;
  if (!eglMakeCurrent(m_eglDisplay, surface, surface, target)) {
    TestEGLError("eglCreatePbufferSurface eglMakeCurrent");
    return false;
  }
  m_bindingKind = kEglBindingPbufferInitial;
  m_bHasMakeCurrent = true;
  VITREL_LOGI(kLogTagOgl, "CreatePbufferSurface:m_eglPbufferSurface success: %p,  (%d, %d) dstContext = %p", surface,
              kEglHelperInitialPbufferSize, kEglHelperInitialPbufferSize, target);
  return true;
}

// Ends everything the helper holds and returns it to the state before doCreateEGLDisplay, so
// CreateEGLContext can start over. The display goes last because destroying the contexts and
// surfaces needs it initialised. The flags are cleared even without a display, when no EGL call is
// made.
void EglHelper::doDestroyEGLContext() {
  if (m_bHasEglDisplay) {
    ReleaseFrameFences();
    eglMakeCurrent(m_eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  m_bindingKind = kEglBindingNone;
  m_bHasMakeCurrent = false;
  EGLContext context = m_eglContext;
  DestroyContexts();

  if (m_bHasWindowEglSurface && m_bHasEglDisplay) eglDestroySurface(m_eglDisplay, m_eglWindowSurface);
  m_eglWindowSurface = EGL_NO_SURFACE;
  m_bHasWindowEglSurface = false;
  {
    // DestroyOldNativeWindow takes the same mutex again while this lock is held, so m_windowMutex
    // has to be recursive. The current window is moved to the old slot first because that method
    // releases only the old one, under its own conditions.
    qtk::AutoLock lock(m_windowMutex);
    if (m_n64NativeWindow != 0) {
      m_n64OldNativeWindow = m_n64NativeWindow;
      m_n64NativeWindow = 0;
    }
    DestroyOldNativeWindow();
  }

  if (m_bHasPbufferEglSurface && m_bHasEglDisplay) eglDestroySurface(m_eglDisplay, m_eglPbufferSurface);
  m_eglPbufferSurface = EGL_NO_SURFACE;
  m_bHasPbufferEglSurface = false;
  m_pbufferWidth = 0;
  m_pbufferHeight = 0;
  VITREL_LOGI(kLogTagOgl, "eglDestroyContext over: %p", context);

  if (m_bHasEglDisplay) {
    // Other helpers may still be using the display, so it is terminated only when the dropped
    // reference was the last and a helper had initialised it.
    if (EglHelperDropDisplayRef(m_eglDisplay)) eglTerminate(m_eglDisplay);
  }
  m_eglDisplay = EGL_NO_DISPLAY;
  m_bHasEglDisplay = false;
  // Configurations belong to the display: a new display needs new ones.
  m_configs.config = nullptr;
  m_configs.has_config = false;
  m_configs.pbuffer_config = nullptr;
  m_configs.has_pbuffer_config = false;
}

// ---------------------------------------------------------------------------
// Surfaces

bool EglHelper::doCreateEGLWindowSurface() {
  // Held to the end, so that another thread going through setDisplayAndWindow or
  // DestroyOldNativeWindow cannot exchange or release the window while its size is read.
  qtk::AutoLock lock(m_windowMutex);
  if (!m_bHasEglDisplay) {
    VITREL_LOGE(kLogTagOgl, "doCreateEGLWindowSurface failed because the display is NULL");
    return false;
  }
  if (!m_configs.has_config) {
    VITREL_LOGE(kLogTagOgl, "doCreateEGLWindowSurface failed because the config is NULL");
    return false;
  }
  // A window surface is made when the view is in front or when background rendering is asked for.
  // Even then a window must be set and pbuffer-only mode must be off.
  bool readyToDraw = m_bHasFrontSurface || m_bNeedBackgroundRender;
  if (m_n64NativeWindow == 0 || m_isOnlyCreatePBSurface || !readyToDraw) {
    VITREL_LOGE(kLogTagOgl, "Failed! m_n64NativeWindow: %ld, m_isOnlyCreatePBSurface:%d, bReadyToDraw:%d",
                static_cast<long>(m_n64NativeWindow), m_isOnlyCreatePBSurface, readyToDraw);
    return false;
  }
  VITREL_LOGI(kLogTagOgl, "m_n64NativeWindow=%ld", static_cast<long>(m_n64NativeWindow));
  platform::NativeWindow* window = reinterpret_cast<platform::NativeWindow*>(static_cast<intptr_t>(m_n64NativeWindow));
  // Geometry is set only from SDK 26 on; atoi gives 0 for text without a leading number, which
  // skips the call. It comes before the width and height are read below, so the pbuffer takes the
  // size the window reports afterwards.
  if (m_setBuffersGeometry && atoi(platform::GetSystemProperty("ro.build.version.sdk").c_str()) > 25) {
    platform::NativeWindowSetBuffersGeometry(window, m_width, m_height, platform::NativeWindowGetFormat(window));
  }
  // The window's buffers are offscreen here: a pbuffer of their size.
  const EGLint attributes[] = {EGL_WIDTH, platform::NativeWindowGetWidth(window), EGL_HEIGHT,
                               platform::NativeWindowGetHeight(window), EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(m_eglDisplay, m_configs.config, attributes);
  bool created = surface != EGL_NO_SURFACE;
  if (!created) {
    TestEGLError("eglCreateWindowSurface");
  } else {
    m_eglWindowSurface = surface;
    m_bHasWindowEglSurface = true;
  }
  VITREL_LOGI(kLogTagOgl, " success ? : %d, %p", created, surface);
  return created;
}

// Destroys one surface through references to its member pair, so that handle and flag are cleared
// together. If EGL refuses, both keep their values and the result is false. Destroying a surface
// that does not exist succeeds.
bool EglHelper::doDestroyEGLSurface(EGLSurface& surface, bool& has) {
  if (!m_bHasEglDisplay) {
    // Without a display there is no surface of it either: destroying none
    // (a device torn down after its display went) has nothing to fail.
    if (!has || surface == EGL_NO_SURFACE) {
      surface = EGL_NO_SURFACE;
      has = false;
      return true;
    }
    VITREL_LOGE(kLogTagOgl, "doDestroyEGLSurface failed because the display is NULL");
    return false;
  }
  VITREL_LOGI(kLogTagOgl, "bHasFlag %d eglSurface %p m_bHasPbufferEglConfig %d", has, surface,
              m_configs.has_pbuffer_config);
  // Unbinds whatever is current on this thread, even another surface and even when there is
  // nothing to destroy. Callers that go on drawing must bind again, through
  // afterDestroyEGLSurface, CreateEGLSurface or doMakeCurrent.
  eglMakeCurrent(m_eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  m_bindingKind = kEglBindingNone;
  m_bHasMakeCurrent = false;
  if (has && surface != EGL_NO_SURFACE) {
    if (!eglDestroySurface(m_eglDisplay, surface)) {
      TestEGLError("eglDestroySurface");
      return false;
    }
    VITREL_LOGI(kLogTagOgl, "doDestroyEGLSurface eglSurface=%p, bIsDestroy=%d", surface, 1);
  }
  surface = EGL_NO_SURFACE;
  has = false;
  return true;
}

// Binds the context to the pbuffer after doDestroyEGLSurface has left nothing current, so that GL
// calls made before the next window surface still have a context.
bool EglHelper::afterDestroyEGLSurface() {
  if (!m_bHasEglContext) {
    VITREL_LOGE(kLogTagOgl, "doDestroyEGLSurface failed because the context is NULL");
    return false;
  }
  EGLContext context = m_bHasPbufferEglContext ? m_eglPbufferContext : m_eglContext;
  // Without a pbuffer the context is bound with no surface, which EGL accepts only where it
  // supports surfaceless contexts; elsewhere the call fails and is reported.
  EGLSurface surface = m_bHasPbufferEglSurface ? m_eglPbufferSurface : EGL_NO_SURFACE;
  if (!eglMakeCurrent(m_eglDisplay, surface, surface, context)) {
    TestEGLError("doDestroyEGLSurface failed because the eglMakeCurrent is false ");
    return false;
  }
  m_bindingKind = kEglBindingPbufferInitial;
  m_bHasMakeCurrent = true;
  return true;
}

// Brings the pbuffer to the wanted size and does nothing when it already has it. For example, the
// initial 4 by 4 pbuffer is destroyed and replaced when 1080 by 1920 is wanted. The new surface is
// not made current here, and replacing the old one has unbound the context, so the caller has to
// bind afterwards.
bool EglHelper::doCreateEGLPbufferSurface() {
  if (m_bHasPbufferEglSurface && m_pbufferWidth == m_width && m_pbufferHeight == m_height) return true;
  if (m_bHasPbufferEglSurface) {
    bool destroyed = doDestroyEGLSurface(m_eglPbufferSurface, m_bHasPbufferEglSurface);
    VITREL_LOGI(kLogTagOgl,
                "doDestroyEGLSurface=%d wh=[%d/%d],bufferwh=[%d,%d],m_eglPbufferSurface=%p,"
                "m_bHasPbufferEglSurface=%d",
                destroyed, m_width, m_height, m_pbufferWidth, m_pbufferHeight, m_eglPbufferSurface,
                m_bHasPbufferEglSurface);
    if (!destroyed) return false;
    m_pbufferWidth = 0;
    m_pbufferHeight = 0;
  }
  // No usable size is wanted yet. This counts as success, but a pbuffer that existed has already
  // been destroyed above and is not replaced.
  if (m_width <= 0 || m_height <= 0) return true;
  EGLConfig config = m_configs.has_pbuffer_config ? m_configs.pbuffer_config : m_configs.config;
  const EGLint attributes[] = {EGL_WIDTH, m_width, EGL_HEIGHT, m_height, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(m_eglDisplay, config, attributes);
  if (surface == EGL_NO_SURFACE) {
    TestEGLError("doCreateEGLPbufferSurface");
    return false;
  }
  m_eglPbufferSurface = surface;
  m_bHasPbufferEglSurface = true;
  m_pbufferWidth = m_width;
  m_pbufferHeight = m_height;
  VITREL_LOGI(kLogTagOgl, "success: psurface=%p, has= %d, wh=(%d, %d)", surface, m_bHasPbufferEglSurface, m_width,
              m_height);
  return true;
}

// Replaces the window surface and makes it current with m_eglContext. It needs a display, a
// configuration and a context. When it returns false after the old surface went, there may be no
// window surface at all, and the context is then back on the pbuffer if afterDestroyEGLSurface
// succeeded.
bool EglHelper::CreateEGLSurface(int32_t clearColour, bool clearFirst) {
  VITREL_LOGI(kLogTagOgl, "paramter [%d %d %d %d]", clearColour, clearFirst, m_width, m_height);
  VITREL_LOGI(kLogTagOgl, "m_bHasEglDisplay %d, m_bHasEglConfig %d,m_bHasEglContext %d, m_bHasWindowEglSurface %d",
              m_bHasEglDisplay, m_configs.has_config, m_bHasEglContext, m_bHasWindowEglSurface);
  if (!m_bHasEglDisplay || !m_configs.has_config || !m_bHasEglContext) return false;

  if (m_bHasWindowEglSurface) {
    // Kept for the log lines, because a successful doDestroyEGLSurface resets the member.
    EGLSurface old = m_eglWindowSurface;
    bool destroyed = doDestroyEGLSurface(m_eglWindowSurface, m_bHasWindowEglSurface);
    VITREL_LOGI(kLogTagOgl, "doDestroyEGLSurface=%d, m_eglWindowSurface=%p", destroyed, old);
    if (!destroyed) {
      VITREL_LOGE(kLogTagOgl, "CreateEGLSurface doDestroyEGLSurface failed! m_eglWindowSurface=%p", old);
      return false;
    }
    afterDestroyEGLSurface();
  }

  bool created = doCreateEGLWindowSurface();
  bool madeCurrent = false;
  if (created) {
    // Best effort: a configuration without preserved swaps keeps the default.
    if (!eglSurfaceAttrib(m_eglDisplay, m_eglWindowSurface, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED)) {
      // Read directly instead of through TestEGLError, so that this tolerated failure neither
      // changes m_lastError nor is reported as an error.
      EGLint error = eglGetError();
      VITREL_LOGI(kLogTagOgl, "EGL_SWAP_BEHAVIOR preserved not set (%x)", error);
    }
    // Uses m_eglContext and not the pbuffer context, because the window surface was created with
    // m_configs.config.
    madeCurrent = eglMakeCurrent(m_eglDisplay, m_eglWindowSurface, m_eglWindowSurface, m_eglContext) == EGL_TRUE;
    if (madeCurrent) {
      m_bindingKind = kEglBindingWindow;
      m_bHasMakeCurrent = true;
    } else {
      TestEGLError("eglMakeCurrent");
    }
  }
  VITREL_LOGI(kLogTagOgl, "doCreateEGLWindowSurface = %d m_eglWindowSurface = %p m_bHasMakeCurrent = %d ", created,
              m_eglWindowSurface, m_bHasMakeCurrent);
  if (!created || !madeCurrent) return false;

  getReadFormat();
  if (clearFirst) {
    // The colour is packed as ARGB with alpha in the top byte. It is made unsigned so that the
    // shifts do not drag a sign bit along. 0xFF336699 gives red 51 / 255 = 0.2, green 0.4, blue
    // 0.6 and alpha 1.
    uint32_t argb = static_cast<uint32_t>(clearColour);
    glClearColor(static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>((argb >> 24) & 0xFF) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!eglSwapBuffers(m_eglDisplay, m_eglWindowSurface)) {
      TestEGLError("CreateEGLSurface eglSwapBuffers fatal error ");
      return false;
    }
  }
  VITREL_LOGI(kLogTagOgl, "CreateEGLSurface success: %p", m_eglWindowSurface);
  return true;
}

// The pbuffer is brought to the new size first because replacing it unbinds the context; done
// afterwards, it would undo the binding CreateEGLSurface makes. The result speaks for the window
// surface alone, so it is false when there is no window, even if the pbuffer was made.
bool EglHelper::ChangeEGLSurface() {
  if (m_bNeedBackgroundRender) doCreateEGLPbufferSurface();
  VITREL_LOGI(kLogTagOgl, "ChangeEGLSurface: %d, %d, %d， wh=[%d,%d] [%d %d]", m_bNeedBackgroundRender,
              m_bHasFrontSurface, m_bHasWindowEglSurface, m_width, m_height, m_pbufferWidth, m_pbufferHeight);
  return CreateEGLSurface(0, false);
}

// Drops the window surface but keeps the context and the pbuffer. Nothing is current on this
// thread afterwards.
bool EglHelper::DestroyEGLSurface() {
  VITREL_LOGI(kLogTagOgl, "DestroyEGLSurface m_eglWindowSurface=%p,m_bHasWindowEglSurface=%d", m_eglWindowSurface,
              m_bHasWindowEglSurface);
  bool destroyed = doDestroyEGLSurface(m_eglWindowSurface, m_bHasWindowEglSurface);
  VITREL_LOGI(kLogTagOgl, "m_eglWindowSurface=%p,m_bHasWindowEglSurface=%d, isDestroy=%d", m_eglWindowSurface,
              m_bHasWindowEglSurface, destroyed);
  return destroyed;
}

// The replaced window is not released here, as the surface made for it may still exist; it waits
// in the old slot for DestroyOldNativeWindow. Going from window A to B leaves old = A and current
// = B. If the current window is 0, the old slot is left as it is. The display handle is next used
// when a display is created.
void EglHelper::setDisplayAndWindow(int64_t display, int64_t window) {
  VITREL_LOGI(kLogTagOgl, "setDisplayAndWindow n64Display=%ld n64NativeWindow=%ld", static_cast<long>(display),
              static_cast<long>(window));
  qtk::AutoLock lock(m_windowMutex);
  if (m_n64NativeWindow != 0) m_n64OldNativeWindow = m_n64NativeWindow;
  m_n64Display = display;
  m_n64NativeWindow = window;
  VITREL_LOGI(kLogTagOgl, "setDisplayAndWindow n64OldNativeWindow=%ld n64NativeWindow=%ld n64Display = %ld",
              static_cast<long>(m_n64OldNativeWindow), static_cast<long>(m_n64NativeWindow),
              static_cast<long>(m_n64Display));
}

// Releases the replaced window if releasing is enabled and the helper is not in pbuffer-only mode.
// Clearing the slot afterwards keeps a second call from releasing it again. Call it once the
// surface made for that window is gone.
void EglHelper::DestroyOldNativeWindow() {
  qtk::AutoLock lock(m_windowMutex);
  bool release = m_releaseOldWindow && m_n64OldNativeWindow != 0 && !m_isOnlyCreatePBSurface;
  VITREL_LOGI(kLogTagOgl, "m_n64OldNativeWindow = %ld, m_n64NativeWindow = %ld, b=%d",
              static_cast<long>(m_n64OldNativeWindow), static_cast<long>(m_n64NativeWindow), release);
  if (!release) return;
  // The helper holds the reference the host handed over with the window.
  platform::NativeWindowRelease(reinterpret_cast<platform::NativeWindow*>(static_cast<intptr_t>(m_n64OldNativeWindow)));
  m_n64OldNativeWindow = 0;
}

// ---------------------------------------------------------------------------
// Making current and presenting

void EglHelper::doGetActiveEGLSurface(EGLContext& context, EGLSurface& surface, bool& has, bool& isPbuffer) {
  // The front flag alone decides which pair is active, whether or not its surface exists. Callers
  // must look at `has`, since `surface` may be EGL_NO_SURFACE.
  if (m_bHasFrontSurface) {
    context = m_eglContext;
    surface = m_eglWindowSurface;
    has = m_bHasWindowEglSurface;
    isPbuffer = false;
    VITREL_LOGI(kLogTagOgl, "1 m_eglContext=%p, m_eglWindowSurface = %p, m_bHasWindowEglSurface = %d", m_eglContext,
                m_eglWindowSurface, m_bHasWindowEglSurface);
  } else {
    context = m_bHasPbufferEglContext ? m_eglPbufferContext : m_eglContext;
    surface = m_eglPbufferSurface;
    has = m_bHasPbufferEglSurface;
    isPbuffer = true;
    VITREL_LOGI(kLogTagOgl, "2 m_eglPbufferContext=%p, m_eglPbufferSurface = %p, m_bHasPbufferEglSurface = %d",
                m_eglPbufferContext, m_eglPbufferSurface, m_bHasPbufferEglSurface);
  }
}

bool EglHelper::ableToMakeCurrent() {
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;
  bool has = false;
  bool isPbuffer = false;
  doGetActiveEGLSurface(context, surface, has, isPbuffer);
  // Drawing needs a view in front or background rendering, together with the surface that belongs
  // to that mode. A view in front with only a pbuffer is therefore not able, while one in the
  // background with a pbuffer and background rendering on is.
  bool able = (m_bHasFrontSurface || m_bNeedBackgroundRender) && m_bHasEglDisplay && m_configs.has_config &&
              m_bHasEglContext && has;
  VITREL_LOGI(kLogTagOgl,
              "ableToMakeCurrent=%d, m_bHasFrontSurface=%d, m_bNeedBackgroundRender=%d, hasDisplay=%d, "
              "hasConfig=%d, hasContext=%d, hasWindowSurface=%d, hasPbufferSurface=%d",
              able, m_bHasFrontSurface, m_bNeedBackgroundRender, m_bHasEglDisplay, m_configs.has_config,
              m_bHasEglContext, m_bHasWindowEglSurface, m_bHasPbufferEglSurface);
  return able;
}

bool EglHelper::doMakeCurrent() {
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;
  bool has = false;
  bool isPbuffer = false;
  doGetActiveEGLSurface(context, surface, has, isPbuffer);
  // EGL itself is asked what is current instead of relying on m_bHasMakeCurrent, because other
  // code on this thread may have bound something else since.
  EGLDisplay currentDisplay = eglGetCurrentDisplay();
  EGLContext currentContext = eglGetCurrentContext();
  EGLSurface currentDraw = eglGetCurrentSurface(EGL_DRAW);
  EGLSurface currentRead = eglGetCurrentSurface(EGL_READ);
  bool isCurrent =
      currentDisplay == m_eglDisplay && currentContext == context && currentDraw == surface && currentRead == surface;
  VITREL_LOGI(kLogTagOgl, "current=[%p,%p,%p,%p], get=[%p,%p,%p], isCurrentEGLEnv=%d\n", currentDisplay, currentContext,
              currentDraw, currentRead, m_eglDisplay, context, surface, isCurrent);
  // Skips the rebinding, which may make the driver flush. m_bindingKind and m_bHasMakeCurrent keep
  // the values of the last binding. `has` is tested too, so that a missing surface does not count
  // as current merely because nothing is bound.
  if (has && isCurrent) return true;

  m_bindingKind = isPbuffer ? kEglBindingPbuffer : kEglBindingWindow;
  bool made = eglMakeCurrent(m_eglDisplay, surface, surface, context) == EGL_TRUE;
  if (!made) TestEGLError("doMakeCurrent eglMakeCurrent 1");
  m_bHasMakeCurrent = made;
  VITREL_LOGI(kLogTagOgl, "EglHelper eglMakeCurrent111 %p: (%p, %p, %p, %d, %d)", this, m_eglDisplay, surface, context,
              made, isPbuffer);
  VITREL_LOGI(kLogTagOgl, "helper eglMakeCurrent222 %p: (%p, %p, %p, %d, %d)", this, m_eglDisplay, surface, context,
              made, m_bindingKind);
  return made;
}

// Presents the active surface and ends the frame. It returns false without touching EGL unless the
// helper is able to draw and its last binding succeeded. The background pbuffer has nothing to
// present, so it counts as swapped.
bool EglHelper::SwapBuffers() {
  if (!ableToMakeCurrent() || !m_bHasMakeCurrent) return false;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;
  bool has = false;
  bool isPbuffer = false;
  doGetActiveEGLSurface(context, surface, has, isPbuffer);
  bool swapped;
  if (isPbuffer) {
    VITREL_LOGI(kLogTagOgl, " bSwapResult = EGL_TRUE");
    swapped = true;
  } else {
    VITREL_LOGI(kLogTagOgl, "%p: (%p, %p, %p)", this, m_eglDisplay, context, surface);
    swapped = eglSwapBuffers(m_eglDisplay, surface) == EGL_TRUE;
  }
  VITREL_LOGI(kLogTagOgl, "eglSwapBuffers=%d: bIsPbuffer=%d, bHasFlag=%d, display=%p, eglContext=%p, surface=%p)",
              swapped, isPbuffer, has, m_eglDisplay, context, surface);
  // A failed swap returns before the frame throttle is told, so only frames that went through
  // count as ended.
  if (!swapped) {
    TestEGLError("eglSwapBuffers");
    return false;
  }
  // Neither branch hands the frame to the driver on this platform (the
  // window surface is a pbuffer too): submit it, and keep the driver's
  // queue short as a window's swap chain would.
  m_frameThrottle.EndFrame(m_contextMajor >= kRenderSystemGLES3);
  return true;
}

// Changes only the flag. Surfaces are neither made nor destroyed, and the other pair becomes
// current with the next doMakeCurrent.
void EglHelper::SetHasFrontSurface(bool hasFrontSurface) {
  VITREL_LOGI(kLogTagOgl, "bHasFrontSurface %d , m_bHasFrontSurface: %d", hasFrontSurface, m_bHasFrontSurface);
  m_bHasFrontSurface = hasFrontSurface;
}

void EglHelper::SetNeedBackgroudRender(bool needBackgroundRender) {
  VITREL_LOGI(kLogTagOgl, "bNeedBackgroundRender %d , m_bNeedBackgroundRender: %d", needBackgroundRender,
              m_bNeedBackgroundRender);
  m_bNeedBackgroundRender = needBackgroundRender;
  // Prepares the pbuffer right away if a context exists; otherwise ChangeEGLSurface makes it
  // later. Replacing the pbuffer leaves nothing current. Switching background rendering off does
  // not destroy it.
  if (needBackgroundRender && m_bHasEglDisplay && m_configs.has_config && m_bHasEglContext) doCreateEGLPbufferSurface();
}

// ---------------------------------------------------------------------------
// Render context

OGLRenderContext::OGLRenderContext(RenderSystem* owner)
    : RenderContext(owner), m_requestedVersion(kRenderSystemGLES3), m_obtainedVersion(kRenderSystemGLES3) {}

OGLRenderContext::~OGLRenderContext() {}

// Merges the pairs into m_params. Keys that are not given keep their earlier values, so an update
// may pass only what changed; unknown keys are skipped, and when a key is repeated the last value
// wins. A null list changes nothing.
void OGLRenderContext::ApplyPairs(const GraphicsConfig* pairs, uint32_t count) {
  if (pairs == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) {
    int64_t value = pairs[i].value;
    // Sizes and counts use the low 32 bits; the display, window and share context handles keep the
    // full 64.
    int32_t value32 = static_cast<int32_t>(value);
    switch (pairs[i].key) {
      case kConfigNativeDisplay:
        m_params.display = value;
        break;
      case kConfigNativeWindow:
        m_params.window = value;
        break;
      case kConfigVersion:
        m_params.version = value32;
        break;
      case kConfigFlag:
        m_params.flag = value != 0;
        break;
      case kConfigOnlyPbuffer:
        m_params.onlyPbuffer = value != 0;
        break;
      case kConfigWidth:
        m_params.width = value32;
        break;
      case kConfigHeight:
        m_params.height = value32;
        break;
      case kConfigRedSize:
        m_params.attr.red = value32;
        break;
      case kConfigGreenSize:
        m_params.attr.green = value32;
        break;
      case kConfigBlueSize:
        m_params.attr.blue = value32;
        break;
      case kConfigAlphaSize:
        m_params.attr.alpha = value32;
        break;
      case kConfigDepthSize:
        m_params.attr.depth = value32;
        break;
      case kConfigStencilSize:
        m_params.attr.stencil = value32;
        break;
      case kConfigAntialias:
        m_params.attr.antialias = value32;
        break;
      case kConfigSamples:
        m_params.attr.samples = value32;
        // Zero samples also switch antialiasing off, so the order of the pairs matters: antialias
        // 1 followed by samples 0 ends as 0, while samples 0 followed by antialias 1 ends as 1.
        if (value32 == 0) m_params.attr.antialias = 0;
        break;
      case kConfigShareContext:
        m_params.shareContext = value;
        break;
      case kConfigRecordable:
        m_params.recordable = value != 0;
        break;
      default:
        break;
    }
  }
  m_requestedVersion = static_cast<RenderSystemVersion>(m_params.version);
  m_flag = m_params.flag;
}

// Puts the wanted record ahead of the defaults, so it is tried first and the defaults serve as
// fallback. It is included only if a colour size is set: red, green and blue of 8 give 1 + 24 = 25
// records, while a depth or stencil size alone leaves the 24 defaults.
void OGLRenderContext::RebuildConfigList() {
  m_configAttrs.clear();
  const EglConfigAttr& wanted = m_params.attr;
  if (wanted.red > 0 || wanted.green > 0 || wanted.blue > 0 || wanted.alpha > 0) m_configAttrs.push_back(wanted);
  const std::vector<EglConfigAttr>& defaults = EglConfigChooser::DefaultConfigList();
  m_configAttrs.insert(m_configAttrs.end(), defaults.begin(), defaults.end());
  m_egl.ConfigChooser().SetSecondConfigList(m_configAttrs);
}

// Creates everything from m_params. The chooser settings come first because the configuration is
// picked inside CreateEGLContext, and they would have no effect on this context later.
bool OGLRenderContext::CreateAll() {
  RebuildConfigList();
  m_egl.ConfigChooser().SetRecordable(m_params.recordable);
  m_egl.SetOnlyCreatePBSurface(m_params.onlyPbuffer);
  m_egl.SetHasFrontSurface(!m_params.onlyPbuffer);
  // The display the context is created on; the window follows once the
  // context exists.
  m_egl.SetNativeDisplay(m_params.display);
  RenderSystemVersion obtained = kRenderSystemGLES2;
  int32_t minor = 0;
  if (!m_egl.CreateEGLContext(reinterpret_cast<void*>(static_cast<intptr_t>(m_params.shareContext)), m_requestedVersion,
                              obtained, minor)) {
    return false;
  }
  m_obtainedVersion = obtained;
  m_obtainedMinor = minor;
  if (owner_ != nullptr) owner_->SetContextVersion(obtained, minor);

  bool windowSet = false;
  if (m_params.window != 0) {
    m_egl.setDisplayAndWindow(m_params.display, m_params.window);
    windowSet = true;
  }
  // The size is set before the surface, which may use it for the window's buffers. The result of
  // CreateEGLSurface is not passed on: the call succeeds once the context exists, and MakeCurrent
  // returns false while the surface it needs is missing.
  if (m_params.width > 0 && m_params.height > 0) {
    m_egl.SetWantedSize(m_params.width, m_params.height);
    if (windowSet) m_egl.CreateEGLSurface(0, false);
  }
  return true;
}

bool OGLRenderContext::Initialize(const GraphicsConfig* pairs, uint32_t count) {
  ApplyPairs(pairs, count);
  return CreateAll();
}

// Applies changed pairs with as little rebuilding as they allow: a new context for a version or
// configuration change, a new window surface for a changed mode, window or size, and nothing
// otherwise. A new share context or recordable setting is only stored, and is used by the next
// CreateAll.
bool OGLRenderContext::Update(const GraphicsConfig* pairs, uint32_t count) {
  ContextParams old = m_params;
  std::vector<EglConfigAttr> oldAttrs = m_configAttrs;
  ApplyPairs(pairs, count);
  RebuildConfigList();
  // The sizes are compared first so that memcmp reads no further than both lists reach. Comparing
  // bytes is exact here because a record is eight 32-bit integers without padding.
  bool attrsChanged = oldAttrs.size() != m_configAttrs.size() ||
                      (!m_configAttrs.empty() && memcmp(oldAttrs.data(), m_configAttrs.data(),
                                                        m_configAttrs.size() * sizeof(EglConfigAttr)) != 0);
  // A context is tied to its version and configuration, so a change of either replaces it. Going
  // from red 5 to red 8 changes the first record and leads here.
  if (m_params.version != old.version || attrsChanged) {
    DestroyContext();
    return CreateAll();
  }

  bool changed = false;
  if (m_params.onlyPbuffer != old.onlyPbuffer) {
    m_egl.SetOnlyCreatePBSurface(m_params.onlyPbuffer);
    m_egl.SetHasFrontSurface(!m_params.onlyPbuffer);
    changed = true;
  }
  if (m_params.window != old.window) {
    m_egl.setDisplayAndWindow(m_params.display, m_params.window);
    changed = true;
  }
  if (m_params.width != old.width || m_params.height != old.height) {
    m_egl.SetWantedSize(m_params.width, m_params.height);
    // A new size alone needs a new surface only where there is a window.
    if (m_egl.GetNativeWindow() != 0) changed = true;
  }
  if (!changed) return true;
  // The old surface goes first, then the new one is made, and the replaced window is released last
  // and only if the old surface was really destroyed.
  bool destroyed = m_egl.DestroyEGLSurface();
  bool created = m_egl.CreateEGLSurface(0, false);
  if (destroyed) m_egl.DestroyOldNativeWindow();
  // A missing window surface is a failure only if one was expected, so pbuffer-only mode and a
  // context without a window still report success.
  return created || m_params.onlyPbuffer || m_params.window == 0;
}

bool OGLRenderContext::DestroyContext() {
  m_egl.doDestroyEGLContext();
  // Without the front flag ableToMakeCurrent no longer looks at the window surface; CreateAll sets
  // the flag again from the parameters.
  m_egl.SetHasFrontSurface(false);
  return true;
}

// The check has to come first because doMakeCurrent passes its handles to EGL without testing that
// they exist.
bool OGLRenderContext::MakeCurrent() { return m_egl.ableToMakeCurrent() && m_egl.doMakeCurrent(); }

// An unchanged size returns early and spares the surface. The new size is also stored in m_params,
// so a later Update compares against it. The result is that of the window surface, as in
// ChangeEGLSurface.
bool OGLRenderContext::Resize(int32_t width, int32_t height) {
  if (width == m_params.width && height == m_params.height) return true;
  m_params.width = width;
  m_params.height = height;
  m_egl.SetWantedSize(width, height);
  return m_egl.ChangeEGLSurface();
}

bool OGLRenderContext::SwapBuffers() { return m_egl.SwapBuffers(); }

bool OGLRenderContext::ReservedOperation() { return true; }

int64_t OGLRenderContext::GetValue(uint32_t key) {
  // Hands the context out as an integer, the same form in which CreateAll takes a share context
  // from the parameters, so another render context can be given it to share objects.
  if (key == kRenderContextValueContext) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(m_egl.GetContext()));
  }
  return RenderContext::GetValue(key);
}

}  // namespace vitrel
