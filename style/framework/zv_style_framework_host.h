// What the style framework of a map view needs from the view that owns it
// (the view's user parameters, its render framework's scenes and engine
// parameters, its logic thread). The view, above this library, implements
// IStyleFrameworkHost; tests use a recording fake.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "map_base/core/param/map_mode_state.h"
#include "render/base/ref_counted.h"

namespace maco {
class StyleManager;
class StyleRecord;
class LightStyleControler;
struct LightStyleTargets;

// A request for a style file the framework found named in another one (a
// group file): the view proxy forwards it to the style service.
struct RequireStyleParam {
  std::string name;
  int32_t styleType = 0;
  int32_t key = 0;
  bool nameComplete = false;
  // The file is the one the skin configuration names for the scene (the
  // name is not used).
  bool byState = false;
  bool custom = false;
  // Handed to the style load task of a custom requirement without a name.
  uint8_t taskFlag = 0;
  // Never held back until the view's first frame.
  bool immediate = false;
  bool themeDefault = false;
  bool background = false;
};
}  // namespace maco

class CMapStyleControlerImpl;

// A typed style consumer of the user parameters (scene ids 15, 24, 26, 27
// and 31): takes the special records of a style or the style manager of a
// scene.
class IStyleConsumer {
 public:
  virtual ~IStyleConsumer() {}
  virtual void SetSpecialRecords(const std::vector<vitrel::SmartPtr<maco::StyleRecord>>& records) = 0;
  // Null: the scene's style could not be found or made.
  virtual void SetStyleManager(maco::StyleManager* manager) = 0;
};

class IStyleFrameworkHost {
 public:
  virtual ~IStyleFrameworkHost() {}

  // The view's map mode state as the user parameters hold it.
  virtual veld::MapModeState GetModeState() const = 0;
  // The view's runtime theme id.
  virtual std::string GetRuntimeThemeId() const = 0;
  // The typed consumer of `sceneId`, or null when the scene has none.
  virtual IStyleConsumer* GetStyleConsumer(int32_t sceneId) = 0;

  // Scene operation `op` with `argument` to scene `target` (-1: all).
  virtual void NotifyScene(int32_t target, int32_t op, void* argument) = 0;

  // Engine parameters of the view.
  virtual bool GetBoolParam(int32_t id) const = 0;
  virtual void SetBoolParam(int32_t id, bool value) = 0;
  virtual int32_t GetIntParam(int32_t id) const = 0;
  virtual void SetIntParam(int32_t id, int32_t value) = 0;

  // The view proxy's style requirement (forwarded to the style service).
  virtual void RequireStyleData(const maco::RequireStyleParam& param) = 0;
  // The label refresh controller's immediate refresh.
  virtual void RefreshLabelImmediately(int32_t source) = 0;
  virtual void RequestRender() = 0;
  // The style-change hook of the map core's render-request component.
  virtual void RunStyleChangeHook() {}
  // Clears the process-wide cache of parsed card expression rules.
  virtual void ClearCardExpressionCache() {}

  // Light style: clears the two light lists of the view's render settings
  // and gives the targets the light style is parsed into (false: none).
  virtual void ClearRenderLights() {}
  virtual bool GetLightStyleTargets(maco::LightStyleTargets* /*targets*/) { return false; }

  // Publishes the style controllers in the user parameters (null: removes
  // them).
  virtual void PublishStyleControllers(CMapStyleControlerImpl* /*style*/, maco::LightStyleControler* /*light*/) {}

  // A style error for the host's observers: {code, name}.
  virtual void ReportStyleError(int32_t /*code*/, const std::string& /*name*/) {}

  // The smart map's style-rule operation for (static manager id, key,
  // enable); nothing when the view has no smart-map interface.
  virtual void ApplySmartMapStyleRule(uint64_t /*managerId*/, int32_t /*key*/, bool /*enable*/) {}

  // The view's logic thread: whether the caller runs on it, and a post of
  // `work` to it (false when the thread no longer takes work).
  virtual bool IsLogicThread() const = 0;
  virtual bool PostToLogicThread(std::function<void()> work) = 0;
};
