// The skin configuration of a style service: its four configuration slots,
// the name of the view's configuration document and the static style name
// (the base style of map mode 1, time 0, state 0). Documents are read
// through the loader the service hands over at construction.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>

#include "style/framework/zv_skin_config.h"
#include "style/service/style_service_host.h"

namespace style_service {

class StyleSkinSlots {
 public:
  explicit StyleSkinSlots(SkinDocumentLoader loader) : m_loader(std::move(loader)) {}
  StyleSkinSlots(const StyleSkinSlots&) = delete;
  StyleSkinSlots& operator=(const StyleSkinSlots&) = delete;

  CZvSkinConfigManager* GetConfig() { return &m_skin; }
  const std::string& GetConfigName() const { return m_configName; }
  const std::string& GetStaticStyleName() const { return m_staticStyleName; }
  void SetStaticStyleName(const std::string& name) { m_staticStyleName = name; }

  // Loads the view's document `name` into slot 1 (custom theme) or 0 and
  // records the static style name; false (the name is kept) when nothing
  // loads.
  bool LoadConfigTable(const std::string& name, uint8_t customTheme);
  // Loads the view's document into `slot` when the slot is not loaded yet
  // (the custom theme's for slot 1, the default theme's otherwise).
  void EnsureSlot(uint32_t slot);
  // The animation switch of the skin entry of `ms` in `slot`; false when
  // there is no entry.
  bool FindAnimationSwitch(uint32_t slot, const MapModeState& ms, bool* on);

 private:
  SkinDocumentLoader m_loader;
  CZvSkinConfigManager m_skin;
  std::string m_configName;
  std::string m_staticStyleName;
};

}  // namespace style_service
