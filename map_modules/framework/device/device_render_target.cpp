/*
 * Drives one EglHelper through context creation, window surface, binding and presentation, and
 * mirrors the outcome of these steps into atomics. The GL thread writes the mirror after the EGL
 * calls, and getStatus reads only the mirror, so a status report never touches the helper from
 * another thread. Sample settings feed the configuration chooser and therefore have to precede
 * createContext. Creating the context also joins the render system to a share group, which
 * destroyContext leaves again.
 */
#include "map_modules/framework/device/device_render_target.h"

#include <EGL/egl.h>
#include <math.h>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "platform/native_window.h"
#include "render/system/render_share_group.h"

namespace veld {

DeviceRenderTarget::DeviceRenderTarget(vitrel::RenderSystem* renderSystem, int32_t deviceId)
    : m_renderSystem(renderSystem), m_deviceId(deviceId) {
  // The window's buffers follow the scaled surface size.
  m_egl.SetBuffersGeometry(true);
}

DeviceRenderTarget::~DeviceRenderTarget() { m_egl.doDestroyEGLContext(); }

// Stores the handles in the status itself, because publishStatus does not copy them.
void DeviceRenderTarget::setDisplayAndWindow(int64_t display, int64_t window) {
  m_egl.setDisplayAndWindow(display, window);
  m_statusDisplay.store(display, std::memory_order_release);
  m_statusWindow.store(window, std::memory_order_release);
}

void DeviceRenderTarget::setHasFrontSurface(bool hasFrontSurface) {
  m_egl.SetHasFrontSurface(hasFrontSurface);
  m_statusFrontSurface.store(hasFrontSurface, std::memory_order_release);
}

// Refreshes only what the helper can be asked for at any time. The results of binding and
// presenting are stored by makeCurrent and presentFrame, where they arise.
void DeviceRenderTarget::publishStatus() {
  m_statusError.store(m_egl.GetLastError(), std::memory_order_release);
  m_statusFrontSurface.store(m_egl.HasFrontSurface(), std::memory_order_release);
  m_statusBinding.store(m_egl.GetBindingKind(), std::memory_order_release);
}

// Each field is loaded atomically but the set is not: a report taken during a GL thread update can
// mix older and newer values. Do not derive an invariant between two fields from it.
DeviceEglStatus DeviceRenderTarget::getStatus() const {
  DeviceEglStatus status;
  status.eglError = m_statusError.load(std::memory_order_acquire);
  status.hasFrontSurface = m_statusFrontSurface.load(std::memory_order_acquire);
  status.bindingKind = m_statusBinding.load(std::memory_order_acquire);
  status.display = m_statusDisplay.load(std::memory_order_acquire);
  status.window = m_statusWindow.load(std::memory_order_acquire);
  status.madeCurrent = m_statusMadeCurrent.load(std::memory_order_acquire);
  status.presented = m_statusPresented.load(std::memory_order_acquire);
  status.makeCurrentFailures = m_statusMakeCurrentFailures.load(std::memory_order_acquire);
  return status;
}

// Switches both ways: passing null records for more than one sample removes the list that an
// earlier call with one sample or fewer installed.
void DeviceRenderTarget::setSurfaceSamples(int32_t samples) {
  vitrel::EglConfigChooser& chooser = m_egl.ConfigChooser();
  if (samples > 1) {
    chooser.SetNeedAntialias(true);
    chooser.SetSamples(samples);
    chooser.SetConfigParams(nullptr, 0);
    return;
  }
  // The default records in their order, each without multisampling, so the
  // surface keeps the colour, depth and stencil bits a multisampled choice
  // would have had.
  chooser.SetNeedAntialias(false);
  // Clearing the sample fields can make two default records equal. For example, records that
  // differ only in having 4 samples and 0 samples become the same, and the first one is kept.
  // Order matters, since the list keeps the sequence of the defaults.
  vitrel::EglConfigAttr records[vitrel::kEglMaxConfigParams];
  int32_t count = 0;
  for (vitrel::EglConfigAttr attr : vitrel::EglConfigChooser::DefaultConfigList()) {
    attr.antialias = 0;
    attr.samples = 0;
    bool known = false;
    for (int32_t i = 0; i < count && !known; ++i) {
      const vitrel::EglConfigAttr& r = records[i];
      known = r.red == attr.red && r.green == attr.green && r.blue == attr.blue && r.alpha == attr.alpha &&
              r.depth == attr.depth && r.stencil == attr.stencil;
    }
    if (known) continue;
    records[count++] = attr;
    // The array has room for exactly kEglMaxConfigParams records, so the loop has to stop here
    // before another write.
    if (count == vitrel::kEglMaxConfigParams) break;
  }
  chooser.SetConfigParams(records, count);
}

bool DeviceRenderTarget::isReady() { return m_egl.ableToMakeCurrent(); }

bool DeviceRenderTarget::createContext(void* sharedContext) {
  if (m_renderSystem == nullptr) return false;
  // Only two requests are possible: any version from GLES 3 up asks for 3, and anything lower asks
  // for 2.
  const vitrel::RenderSystemVersion requested = m_renderSystem->GetVersion() >= vitrel::kRenderSystemGLES3
                                                    ? vitrel::kRenderSystemGLES3
                                                    : vitrel::kRenderSystemGLES2;
  vitrel::RenderSystemVersion obtained = vitrel::kRenderSystemVersion0;
  int32_t minor = 0;
  const bool created = m_egl.CreateEGLContext(sharedContext, requested, obtained, minor);
  // Published before the result is tested, so that the EGL error of a failed creation also reaches
  // the status.
  publishStatus();
  if (!created) return false;
  m_obtainedVersion = obtained;
  VELD_LOGI("render_target", "device %d context %d.%d", m_deviceId, static_cast<int>(obtained), minor);
  // The render system shares objects with the devices whose contexts share
  // with this one: it joins their group (or starts one).
  vitrel::RenderShareGroup::Join(m_renderSystem, m_egl.GetContext(), sharedContext);
  return true;
}

// Undoes createContext in reverse order: the share group is left while the context still exists,
// then the context goes.
void DeviceRenderTarget::destroyContext() {
  vitrel::RenderShareGroup::Leave(m_renderSystem);
  m_egl.doDestroyEGLContext();
  publishStatus();
}

bool DeviceRenderTarget::createWindowSurface(int32_t width, int32_t height, int32_t colour, bool option) {
  // CreateEGLSurface takes no size, so the wanted size has to be in the helper before the call;
  // changeSurfaceSize depends on the same order.
  m_egl.SetWantedSize(width, height);
  const bool created = m_egl.CreateEGLSurface(colour, option);
  publishStatus();
  return created;
}

bool DeviceRenderTarget::changeSurfaceSize(int32_t width, int32_t height) {
  m_egl.SetWantedSize(width, height);
  const bool changed = m_egl.ChangeEGLSurface();
  publishStatus();
  return changed;
}

void DeviceRenderTarget::destroyWindowSurface() {
  m_egl.DestroyEGLSurface();
  publishStatus();
}

// The pbuffer is queried only when the window surface yields nothing. On false the outputs stay
// untouched, and a null output pointer just skips that value.
bool DeviceRenderTarget::getSurfaceBuffers(int32_t* depthBits, int32_t* stencilBits, int32_t* samples) const {
  vitrel::EglSurfaceBuffers buffers;
  if (!m_egl.GetWindowSurfaceBuffers(&buffers) && !m_egl.GetPbufferSurfaceBuffers(&buffers)) return false;
  if (depthBits != nullptr) *depthBits = buffers.depth_bits;
  if (stencilBits != nullptr) *stencilBits = buffers.stencil_bits;
  if (samples != nullptr) *samples = buffers.samples;
  return true;
}

// Unlike getSurfaceBuffers this does not fall back to the pbuffer. A failed eglQuerySurface leaves
// its output unmodified, so the zero start values also cover that case.
void DeviceRenderTarget::getSurfaceSize(int32_t* width, int32_t* height) {
  EGLint w = 0;
  EGLint h = 0;
  if (m_egl.HasWindowSurface()) {
    eglQuerySurface(m_egl.GetDisplay(), m_egl.GetWindowSurface(), EGL_WIDTH, &w);
    eglQuerySurface(m_egl.GetDisplay(), m_egl.GetWindowSurface(), EGL_HEIGHT, &h);
  }
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
}

bool DeviceRenderTarget::hostContextCurrent() { return eglGetCurrentContext() != EGL_NO_CONTEXT; }

// A target that is not ready counts as a failed attempt without doMakeCurrent being called. The
// binding kind is refreshed on both outcomes.
bool DeviceRenderTarget::makeCurrent(bool /*force*/) {
  const bool made = m_egl.ableToMakeCurrent() && m_egl.doMakeCurrent();
  m_statusMadeCurrent.store(made, std::memory_order_release);
  if (!made) m_statusMakeCurrentFailures.fetch_add(1, std::memory_order_acq_rel);
  m_statusBinding.store(m_egl.GetBindingKind(), std::memory_order_release);
  return made;
}

void DeviceRenderTarget::setContextScale(float scale) {
  // The second test lets a scaled target return to 1. From 1.0, a request for 1.00005 is ignored;
  // from 2.0, a request for 1.0 is stored because the current scale is outside the tolerance.
  if (fabsf(scale - 1.0f) > kScaleTolerance || fabsf(m_scale - 1.0f) > kScaleTolerance) m_scale = scale;
}

bool DeviceRenderTarget::presentFrame() {
  const bool presented = m_egl.SwapBuffers();
  m_statusPresented.store(presented, std::memory_order_release);
  // The error is read only after a failed swap, so a successful one leaves the previously
  // published error in place.
  if (!presented) m_statusError.store(m_egl.GetLastError(), std::memory_order_release);
  return presented;
}

int32_t DeviceRenderTarget::getPixelFormat() {
  const int64_t window = m_egl.GetNativeWindow();
  if (window == 0) return 2;
  // The 64-bit handle goes through intptr_t so that it has pointer width before it becomes a
  // pointer, also on 32-bit platforms.
  const platform::NativeWindow* native = reinterpret_cast<const platform::NativeWindow*>(static_cast<intptr_t>(window));
  return platform::NativeWindowGetFormat(native) == platform::kWindowFormatRgb565 ? 0 : 2;
}

}  // namespace veld
