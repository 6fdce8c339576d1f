/*
 * Picks the EGL configurations for rendering by walking ordered lists of wanted sizes and taking
 * the first one the display can match. Choose tries the entries set through SetConfigParams first,
 * then the second list or, when that is empty, the default one. For each list, ChooseFromList
 * looks for one configuration to serve both surfaces before it looks for one per surface type.
 * BuildAttributes turns an entry into an EGL query and ChooseByAttr filters what comes back. Only
 * the last list may end in ChooseAnyConfig, which drops the size requirements.
 */
#include "render/gles/egl/egl_config_chooser.h"

#include <string.h>

#include "render/base/log.h"

namespace vitrel {

namespace {

// The window surface is a pbuffer of the native window's size on this
// platform, so the configuration for "window" rendering must render to
// pbuffers.
constexpr EGLint kEglChooserWindowBit = EGL_PBUFFER_BIT;
// Has the same value as the window bit here, so OR-ing the two asks for nothing more than either
// alone.
constexpr EGLint kEglChooserPbufferBit = EGL_PBUFFER_BIT;
constexpr EGLint kEglChooserRecordableAndroid = 0x3142;  // EGL_RECORDABLE_ANDROID
// Upper limit on the matches examined per entry; it sizes an array on the stack in ChooseByAttr.
constexpr int kEglChooserMaxConfigs = 256;

EglConfigAttr EglChooserAttr(int32_t r, int32_t g, int32_t b, int32_t a, int32_t depth, int32_t stencil,
                             int32_t antialias, int32_t samples) {
  EglConfigAttr attr;
  attr.red = r;
  attr.green = g;
  attr.blue = b;
  attr.alpha = a;
  attr.depth = depth;
  attr.stencil = stencil;
  attr.antialias = antialias;
  attr.samples = samples;
  return attr;
}

}  // namespace

// Looks for `name` as a whole space-separated word, since a plain strstr would also accept a
// prefix: for "EGL_KHR_image" in "EGL_KHR_image_base EGL_KHR_image" the first hit is followed by
// '_' and rejected, the second ends the string and counts. A null list, such as a failed
// eglQueryString returns, holds no words.
bool EglListHasWord(const char* list, const char* name) {
  if (list == nullptr || name == nullptr) return false;
  size_t len = strlen(name);
  if (len == 0) return false;
  // Stepping over the whole hit skips no valid match: for a name without spaces, one starting
  // inside a rejected hit would not follow a space.
  for (const char* p = list; (p = strstr(p, name)) != nullptr; p += len) {
    // The comparison with `list` has to come first, as p[-1] does not exist at the start of the
    // string.
    bool starts = p == list || p[-1] == ' ';
    bool ends = p[len] == '\0' || p[len] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

// eglGetError also resets the error, so it is read once here and handed back; a caller asking EGL
// again would no longer get this code.
EGLint EglReportError(const char* what) {
  EGLint error = eglGetError();
  VITREL_REPORT(kLogTagOgl, "%s failed eglGetErrorCode (%x)", what != nullptr ? what : "", error);
  return error;
}

// The order is the preference. The first sixteen entries are multisampled, in pairs of 4 then 2
// samples, and entries without alpha come before those with 8 bits of it. The last eight have no
// multisampling: they are the only ones tried when antialiasing is off, and the next resort when
// it is on but nothing multisampled fits.
const std::vector<EglConfigAttr>& EglConfigChooser::DefaultConfigList() {
  // Allocated once and never freed, so the returned reference stays valid even while static
  // objects are being destroyed at exit.
  static const std::vector<EglConfigAttr>* list = new std::vector<EglConfigAttr>{
      EglChooserAttr(8, 8, 8, 0, 24, 8, 1, 4), EglChooserAttr(8, 8, 8, 0, 24, 8, 1, 2),
      EglChooserAttr(5, 6, 5, 0, 24, 8, 1, 4), EglChooserAttr(5, 6, 5, 0, 24, 8, 1, 2),
      EglChooserAttr(5, 6, 5, 0, 16, 8, 1, 4), EglChooserAttr(5, 6, 5, 0, 16, 8, 1, 2),
      EglChooserAttr(8, 8, 8, 0, 16, 8, 1, 4), EglChooserAttr(8, 8, 8, 0, 16, 8, 1, 2),
      EglChooserAttr(5, 6, 5, 8, 24, 8, 1, 4), EglChooserAttr(5, 6, 5, 8, 24, 8, 1, 2),
      EglChooserAttr(8, 8, 8, 8, 24, 8, 1, 4), EglChooserAttr(8, 8, 8, 8, 24, 8, 1, 2),
      EglChooserAttr(5, 6, 5, 8, 16, 8, 1, 4), EglChooserAttr(5, 6, 5, 8, 16, 8, 1, 2),
      EglChooserAttr(8, 8, 8, 8, 16, 8, 1, 4), EglChooserAttr(8, 8, 8, 8, 16, 8, 1, 2),
      EglChooserAttr(5, 6, 5, 0, 24, 8, 0, 0), EglChooserAttr(8, 8, 8, 0, 24, 8, 0, 0),
      EglChooserAttr(5, 6, 5, 0, 16, 8, 0, 0), EglChooserAttr(8, 8, 8, 0, 16, 8, 0, 0),
      EglChooserAttr(5, 6, 5, 8, 24, 8, 0, 0), EglChooserAttr(8, 8, 8, 8, 24, 8, 0, 0),
      EglChooserAttr(5, 6, 5, 8, 16, 8, 0, 0), EglChooserAttr(8, 8, 8, 8, 16, 8, 0, 0),
  };
  return *list;
}

EglConfigChooser::EglConfigChooser() : default_list_(DefaultConfigList()) {}

// Replaces the earlier entries. Null or a negative count leaves none, which makes Choose go
// straight to its other lists; entries beyond kEglMaxConfigParams are dropped.
void EglConfigChooser::SetConfigParams(const EglConfigAttr* attrs, int32_t count) {
  if (attrs == nullptr || count < 0) count = 0;
  if (count > kEglMaxConfigParams) count = kEglMaxConfigParams;
  for (int32_t i = 0; i < count; ++i) params_[i] = attrs[i];
  param_count_ = count;
}

void EglConfigChooser::PrintConfig(EGLDisplay display, EGLConfig config) {
  // The zeros are what gets logged for an attribute whose query fails.
  EGLint r = 0, g = 0, b = 0, a = 0, depth = 0, stencil = 0, sampleBuffers = 0, samples = 0, surfaceType = 0,
         renderable = 0, id = 0;
  eglGetConfigAttrib(display, config, EGL_CONFIG_ID, &id);
  eglGetConfigAttrib(display, config, EGL_RED_SIZE, &r);
  eglGetConfigAttrib(display, config, EGL_GREEN_SIZE, &g);
  eglGetConfigAttrib(display, config, EGL_BLUE_SIZE, &b);
  eglGetConfigAttrib(display, config, EGL_ALPHA_SIZE, &a);
  eglGetConfigAttrib(display, config, EGL_DEPTH_SIZE, &depth);
  eglGetConfigAttrib(display, config, EGL_STENCIL_SIZE, &stencil);
  eglGetConfigAttrib(display, config, EGL_SAMPLE_BUFFERS, &sampleBuffers);
  eglGetConfigAttrib(display, config, EGL_SAMPLES, &samples);
  eglGetConfigAttrib(display, config, EGL_SURFACE_TYPE, &surfaceType);
  eglGetConfigAttrib(display, config, EGL_RENDERABLE_TYPE, &renderable);
  VITREL_LOGI(kLogTagOgl,
              "config %p id=%d rgba=[%d,%d,%d,%d] depth=%d stencil=%d sampleBuffers=%d samples=%d "
              "surfaceType=0x%x renderableType=0x%x",
              config, id, r, g, b, a, depth, stencil, sampleBuffers, samples, surfaceType, renderable);
}

// Writes name and value pairs ended by EGL_NONE. `out` must hold the longest case: ten pairs with
// EGL_SAMPLES, one more for the recordable attribute and the terminator, 23 values in all. Any new
// attribute needs two more.
void EglConfigChooser::BuildAttributes(EGLDisplay display, const EglConfigAttr& attr, EGLint surface_type,
                                       int32_t major, int32_t* out) const {
  int i = 0;
  out[i++] = EGL_SURFACE_TYPE;
  out[i++] = surface_type;
  out[i++] = EGL_RED_SIZE;
  out[i++] = attr.red;
  out[i++] = EGL_GREEN_SIZE;
  out[i++] = attr.green;
  out[i++] = EGL_BLUE_SIZE;
  out[i++] = attr.blue;
  out[i++] = EGL_ALPHA_SIZE;
  out[i++] = attr.alpha;
  out[i++] = EGL_DEPTH_SIZE;
  out[i++] = attr.depth;
  out[i++] = EGL_STENCIL_SIZE;
  out[i++] = attr.stencil;
  out[i++] = EGL_SAMPLE_BUFFERS;
  out[i++] = attr.antialias;
  if (attr.antialias == 1) {
    out[i++] = EGL_SAMPLES;
    out[i++] = attr.samples;
  }
  out[i++] = EGL_RENDERABLE_TYPE;
  // Every major version other than 3 asks for an ES 2 configuration.
  out[i++] = major == 3 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT;
  // Only a display that knows the attribute gets it: others refuse the
  // whole list.
  if (recordable_ && EglListHasWord(eglQueryString(display, EGL_EXTENSIONS), "EGL_ANDROID_recordable")) {
    out[i++] = kEglChooserRecordableAndroid;
    out[i++] = 1;
  }
  out[i++] = EGL_NONE;
}

// Returns the first configuration that fits `attr`, leaving `config` untouched otherwise.
// `last_error` is written only when eglChooseConfig itself fails; a skipped entry or a query
// without a match leaves the earlier value in place.
bool EglConfigChooser::ChooseByAttr(EGLDisplay display, int32_t* attributes, EglConfigAttr& attr, EGLConfig& config,
                                    EGLint* last_error) {
  VITREL_LOGI(kLogTagOgl, "m_isNeedAntialias m_isRecordeable sample = [%d,%d,%d], attr=[%d,%d,%d,%d,%d,%d,%d,%d]",
              need_antialias_, recordable_, samples_, attr.red, attr.green, attr.blue, attr.alpha, attr.depth,
              attr.stencil, attr.antialias, attr.samples);
  if (!need_antialias_ && attr.antialias == 1) {
    VITREL_LOGI(kLogTagOgl, "m_isNeedAntialias == false && attr.antialias == 1");
    return false;
  }
  // With samples_ at 2, the 4-sample entries are passed over and the 2-sample ones tried. Entries
  // without multisampling ask for 0 samples and so get past this for any samples_ that is not
  // negative.
  if (need_antialias_ && samples_ < attr.samples) {
    VITREL_LOGI(kLogTagOgl, "m_samples < attr.samples [%d %d]", samples_, attr.samples);
    return false;
  }
  EGLConfig configs[kEglChooserMaxConfigs];
  EGLint count = 0;
  if (!eglChooseConfig(display, attributes, configs, kEglChooserMaxConfigs, &count)) {
    *last_error = EglReportError("eglChooseConfig");
    return false;
  }
  if (count > kEglChooserMaxConfigs) count = kEglChooserMaxConfigs;
  for (EGLint i = 0; i < count; ++i) {
    EGLint depth = 0, stencil = 0;
    eglGetConfigAttrib(display, configs[i], EGL_DEPTH_SIZE, &depth);
    eglGetConfigAttrib(display, configs[i], EGL_STENCIL_SIZE, &stencil);
    // A failed attribute query leaves 0 here, so such a configuration is passed over whenever the
    // entry asks for depth or stencil bits.
    if (depth < attr.depth || stencil < attr.stencil) {
      VITREL_LOGI(kLogTagOgl, "compare config: ds=%d-%d, attr ds=%d-%d continue", depth, stencil, attr.depth,
                  attr.stencil);
      continue;
    }
    EGLint r = 0, g = 0, b = 0, a = 0, samples = 0;
    eglGetConfigAttrib(display, configs[i], EGL_RED_SIZE, &r);
    eglGetConfigAttrib(display, configs[i], EGL_GREEN_SIZE, &g);
    eglGetConfigAttrib(display, configs[i], EGL_BLUE_SIZE, &b);
    eglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &a);
    eglGetConfigAttrib(display, configs[i], EGL_SAMPLES, &samples);
    // EGL treats the colour sizes as minimums and sorts deeper colours first, so a 5-6-5 request
    // can return 8-8-8 configurations ahead of the exact one. Colours are therefore compared for
    // equality, while more samples than asked for are accepted: a 2-sample entry may yield a
    // 4-sample configuration.
    if (r == attr.red && g == attr.green && b == attr.blue && a == attr.alpha && samples >= attr.samples) {
      PrintConfig(display, configs[i]);
      VITREL_LOGI(kLogTagOgl, "eglChooseConfig success: %p", configs[i]);
      config = configs[i];
      return true;
    }
  }
  return false;
}

// Last resort: of the configurations EGL returns for an empty attribute list, takes the first that
// supports one of the bits in `surface_type`. Colour, depth, stencil and samples are not compared,
// so the caller may get sizes that no list entry names.
bool EglConfigChooser::ChooseAnyConfig(EGLDisplay display, EGLint surface_type, const char* type_name,
                                       EGLConfig& config) {
  VITREL_LOGI(kLogTagOgl, "ChooseRandom EglConfig :");
  const EGLint attributes[] = {EGL_NONE};
  EGLint count = 0;
  // A null output array makes EGL report only the number of matches, which then sizes the vector.
  EGLBoolean counted = eglChooseConfig(display, attributes, nullptr, 0, &count);
  VITREL_LOGI(kLogTagOgl, "[EGLContext] ChooseRandom nNumConfig: %d, %d", counted, count);
  if (!counted || count <= 0) {
    VITREL_LOGI(kLogTagOgl, "failed to get random cofigure %s!!!", type_name);
    return false;
  }
  std::vector<EGLConfig> configs(static_cast<size_t>(count));
  EGLint fetched = 0;
  if (!eglChooseConfig(display, attributes, configs.data(), count, &fetched)) {
    VITREL_LOGI(kLogTagOgl, "failed to get random cofigure %s!!!", type_name);
    return false;
  }
  if (fetched > count) fetched = count;
  for (EGLint i = 0; i < fetched; ++i) {
    EGLint type = 0;
    eglGetConfigAttrib(display, configs[i], EGL_SURFACE_TYPE, &type);
    if ((type & surface_type) != 0) {
      PrintConfig(display, configs[i]);
      VITREL_LOGI(kLogTagOgl, "success random: %s configure %p", type_name, configs[i]);
      config = configs[i];
      return true;
    }
  }
  return false;
}

// Tries the entries in order for a single surface type and, if none fits and `fallback` is set,
// settles for any configuration with that type. The outputs are cleared first, so on failure
// `config` is null and `has_config` false.
bool EglConfigChooser::ChooseOneSurfaceType(EGLDisplay display, const EglConfigAttr* attrs, int32_t count,
                                            int32_t major, EGLint surface_type, const char* type_name, bool fallback,
                                            EGLConfig& config, bool& has_config, EGLint* last_error) {
  config = nullptr;
  has_config = false;
  int32_t attributes[kAttribListSize];
  for (int32_t i = 0; i < count; ++i) {
    EglConfigAttr attr = attrs[i];
    BuildAttributes(display, attr, surface_type, major, attributes);
    EGLConfig found = nullptr;
    if (ChooseByAttr(display, attributes, attr, found, last_error)) {
      config = found;
      has_config = true;
      VITREL_LOGI(kLogTagOgl, "success %s eglConfig=%p", type_name, found);
      return true;
    }
  }
  if (!fallback) return false;
  EGLConfig found = nullptr;
  if (!ChooseAnyConfig(display, surface_type, type_name, found)) return false;
  config = found;
  has_config = true;
  return true;
}

// On success either one configuration serves both surfaces, with has_pbuffer_config false, or both
// flags are set and each surface has its own.
bool EglConfigChooser::ChooseFromList(EGLDisplay display, const EglConfigAttr* attrs, int32_t count, int32_t major,
                                      bool fallback, EglChosenConfigs* chosen, EGLint* last_error) {
  int32_t attributes[kAttribListSize];
  for (int32_t i = 0; i < count; ++i) {
    EglConfigAttr attr = attrs[i];
    BuildAttributes(display, attr, kEglChooserWindowBit | kEglChooserPbufferBit, major, attributes);
    EGLConfig found = nullptr;
    if (ChooseByAttr(display, attributes, attr, found, last_error)) {
      chosen->config = found;
      chosen->has_config = true;
      // One configuration serves both surfaces.
      chosen->pbuffer_config = nullptr;
      chosen->has_pbuffer_config = false;
      VITREL_LOGI(kLogTagOgl, "EGL_PBUFFER_BIT|EGL_WINDOW_BIT m_eglConfig=%p", found);
      return true;
    }
  }
  // The && stops at the first failure, so without a window configuration the pbuffer search never
  // runs and its handle keeps its previous value.
  bool ok = ChooseOneSurfaceType(display, attrs, count, major, kEglChooserWindowBit, "EGL_WINDOW_BIT", fallback,
                                 chosen->config, chosen->has_config, last_error) &&
            ChooseOneSurfaceType(display, attrs, count, major, kEglChooserPbufferBit, "EGL_PBUFFER_BIT", fallback,
                                 chosen->pbuffer_config, chosen->has_pbuffer_config, last_error);
  if (!ok) {
    // Both flags are cleared even if the window search succeeded, yet its handle stays in
    // chosen->config. After a failure the flags tell the result, not the handles.
    chosen->has_config = false;
    chosen->has_pbuffer_config = false;
    VITREL_LOGI(kLogTagOgl, "failed random:m_eglConfig %p m_eglPbufferConfig %p", chosen->config,
                chosen->pbuffer_config);
  }
  return ok;
}

bool EglConfigChooser::Choose(EGLDisplay display, int32_t major, EglChosenConfigs* chosen, EGLint* last_error) {
  VITREL_LOGI(kLogTagOgl, "m_configAttrNum %d", param_count_);
  bool ok = false;
  if (param_count_ > 0) {
    // No fallback for this list: otherwise an arbitrary configuration would win before the entries
    // of the next list had been tried.
    ok = ChooseFromList(display, params_, param_count_, major, false, chosen, last_error);
    VITREL_LOGI(kLogTagOgl, "in m_param, ret %d", ok);
  }
  if (!ok) {
    // A second list that is not empty replaces the default entries; the two are not tried in turn.
    const std::vector<EglConfigAttr>& list = second_list_.empty() ? default_list_ : second_list_;
    ok = ChooseFromList(display, list.data(), static_cast<int32_t>(list.size()), major, true, chosen, last_error);
  }
  return ok;
}

}  // namespace vitrel
