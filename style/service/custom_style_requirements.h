// The custom styles and the style requirements of a style service. It loads
// the resources of a custom style key (material, skin configuration, base
// and light styles) into the view's style framework, and serves the map
// core's style requirements: from the style cache or loaded, held back
// until the view's first frame where the view asks for that.
//
// Owned by its style service and called on the view's logic thread, like
// the service; it reaches the view through the service's host and chooses
// and loads files through the service.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <utility>

#include "style/framework/zv_style_framework_host.h"
#include "style/service/style_service_host.h"

namespace style_service {

class StyleSkinSlots;
class StyleThemeState;

// What the custom styles choose and load files through: the style service
// that owns them implements it.
class CustomStyleService {
 public:
  // The file name of `styleType` for `ms`; may set ms.mapState to 0. Empty:
  // none.
  virtual std::string GetStyleName(MapModeState& ms, int32_t styleType, bool second) = 0;
  virtual const StyleThemeState& GetThemeState() const = 0;
  virtual StyleSkinSlots& GetSkinSlots() = 0;
  // The file name of `styleType` in the skin entry of (mode, time, state)
  // of configuration slot `slot`; false when there is none.
  virtual bool FindStyleFileName(int32_t mode, int32_t time, int32_t state, int32_t styleType, uint32_t slot,
                                 std::string* name) = 0;
  virtual int32_t loadIconAndStyleByName(int32_t type, const std::string& name, int32_t assetType, uint8_t** out,
                                         uint64_t* version, int8_t* theme) = 0;
  virtual int32_t loadCustomIconOrStyle(uint32_t customStyleKey, const std::string& name, int32_t assetType,
                                        uint8_t** out, uint64_t* version) = 0;

 protected:
  virtual ~CustomStyleService() = default;
};

class CustomStyleRequirements {
 public:
  // `service` owns this object; `host` (not owned) is the service's view.
  CustomStyleRequirements(CustomStyleService& service, IStyleServiceHost* host, int32_t engineId);
  CustomStyleRequirements(const CustomStyleRequirements&) = delete;
  CustomStyleRequirements& operator=(const CustomStyleRequirements&) = delete;

  // Loads the custom resource `name` of `customStyleKey` (a style group file
  // for style type 15) into the style framework's custom style data.
  bool ReloadCustomStyle(const std::string& name, int32_t styleType, uint16_t customStyleKey);
  // Loads the material, the skin configuration and (lowest bit of
  // styleMgrType) the base styles of a custom style key; true when the base
  // style loaded.
  bool SetInternationCustomStyle(int32_t styleMgrType, uint16_t customStyleKey, bool forceUpdate);
  // The view proxy's entry: serves the requirement now, or holds it back
  // until the view's first frame (DeferStyleRequirement).
  void RequireStyleData(const maco::RequireStyleParam* param, bool cancelPending);
  // Serves the held-back requirements in (styleType, key) order once the
  // first frame has completed.
  void FlushDeferredRequirements();
  void RequireStyleDataInner(const maco::RequireStyleParam* param, bool cancelPending);
  size_t DeferredRequirementCount() const { return m_deferred.size(); }

 private:
  // Holds `param` back (replacing an earlier one of its pair) when
  // requirements are deferred now; false otherwise.
  bool DeferStyleRequirement(const maco::RequireStyleParam* param);

  CustomStyleService& m_service;
  IStyleServiceHost* m_host;
  int32_t m_engineId;
  // Requirements held back until the first frame, by (styleType, key).
  std::map<std::pair<int32_t, int32_t>, maco::RequireStyleParam> m_deferred;
};

}  // namespace style_service
