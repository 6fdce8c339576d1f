// The EGL configuration choice of EglHelper: the configuration records an
// owner asks for, the built-in ordered lists, the antialias, sample and
// recordable settings, and the passes that turn them into the configuration
// of the context and window surface and, where one configuration cannot
// serve both, the configuration of the pbuffer surface.
#pragma once

#include <stdint.h>

#include <vector>

#ifndef EGL_NO_X11
#define EGL_NO_X11
#endif
#include <EGL/egl.h>

namespace vitrel {

// One wanted configuration: colour, depth and stencil sizes, whether it is
// multisampled (antialias 0 or 1) and with how many samples.
struct EglConfigAttr {
  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;
  int32_t alpha = 0;
  int32_t depth = 0;
  int32_t stencil = 0;
  int32_t antialias = 0;
  int32_t samples = 0;
};

// Most configuration records an owner may supply through SetConfigParams.
inline constexpr int32_t kEglMaxConfigParams = 10;

// The configurations a choice produced (and their has-flags).
struct EglChosenConfigs {
  EGLConfig config = nullptr;
  bool has_config = false;
  EGLConfig pbuffer_config = nullptr;
  bool has_pbuffer_config = false;
};

// Whether the space-separated list holds `name` as a whole word.
bool EglListHasWord(const char* list, const char* name);
// Reads eglGetError, reports it for the failed call `what` (error level, to
// the engine logger and the host's application log sink) and returns it.
EGLint EglReportError(const char* what);

class EglConfigChooser {
 public:
  // Size of the attribute list of one record.
  static constexpr int kAttribListSize = 32;

  EglConfigChooser();
  EglConfigChooser(const EglConfigChooser&) = delete;
  EglConfigChooser& operator=(const EglConfigChooser&) = delete;

  void SetRecordable(bool recordable) { recordable_ = recordable; }
  void SetNeedAntialias(bool need) { need_antialias_ = need; }
  void SetSamples(int32_t samples) { samples_ = samples; }
  // Copies `count` records (at most kEglMaxConfigParams; more are cut, a
  // negative count or null list clears them) tried before the built-in lists.
  void SetConfigParams(const EglConfigAttr* attrs, int32_t count);
  // A list that replaces the default list when not empty.
  void SetSecondConfigList(const std::vector<EglConfigAttr>& attrs) { second_list_ = attrs; }

  // The 24 default records, in the order they are tried.
  static const std::vector<EglConfigAttr>& DefaultConfigList();

  // The steps of the choice on `display` (the bodies of EglHelper's
  // doChooseEGLConfig, doChooseEGLConfigFunc, doChooseOneSurfaceTypeConfig
  // and doChooseEGLConfigByAttr). They write into `chosen`; a failing EGL
  // call stores its error code in `*last_error`.
  bool Choose(EGLDisplay display, int32_t major, EglChosenConfigs* chosen, EGLint* last_error);
  bool ChooseFromList(EGLDisplay display, const EglConfigAttr* attrs, int32_t count, int32_t major, bool fallback,
                      EglChosenConfigs* chosen, EGLint* last_error);
  // `type_name` names the pass in the log ("EGL_WINDOW_BIT" or
  // "EGL_PBUFFER_BIT").
  bool ChooseOneSurfaceType(EGLDisplay display, const EglConfigAttr* attrs, int32_t count, int32_t major,
                            EGLint surface_type, const char* type_name, bool fallback, EGLConfig& config,
                            bool& has_config, EGLint* last_error);
  bool ChooseByAttr(EGLDisplay display, int32_t* attributes, EglConfigAttr& attr, EGLConfig& config,
                    EGLint* last_error);
  // Logs the attributes of `config`.
  static void PrintConfig(EGLDisplay display, EGLConfig config);

 private:
  // The attribute list of one record for a surface type and major version
  // (at least kAttribListSize entries).
  void BuildAttributes(EGLDisplay display, const EglConfigAttr& attr, EGLint surface_type, int32_t major,
                       int32_t* out) const;
  static bool ChooseAnyConfig(EGLDisplay display, EGLint surface_type, const char* type_name, EGLConfig& config);

  bool recordable_ = false;
  bool need_antialias_ = true;
  int32_t samples_ = 4;
  int32_t param_count_ = 0;
  EglConfigAttr params_[kEglMaxConfigParams];
  std::vector<EglConfigAttr> default_list_;
  std::vector<EglConfigAttr> second_list_;
};

}  // namespace vitrel
