/*
 * Looks up float properties, queues view events and holds image textures by slot.
 */
#include "map_modules/components/card_views.h"

#include <utility>

namespace veld {

bool CardViews::floatProperty(const std::string& name, float& out) const {
  auto found = floatProperties_.find(name);
  // On a miss `out` keeps the caller's value.
  if (found == floatProperties_.end()) return false;
  out = found->second;
  return true;
}

bool CardViews::dispatchViewEvent(const std::string& name, const std::string& value, bool forced) {
  ViewEvent event;
  event.name = name;
  event.value = value;
  event.forced = forced;
  viewEvents_.push_back(std::move(event));
  return false;
}

void CardViews::setImageTexture(int32_t slot, vitrel::SmartPtr<vitrel::Texture> texture, int32_t, int32_t, int32_t) {
  // Replaces the slot's earlier texture; a null one still leaves an entry, so hasImageTexture
  // tests the pointer too.
  slotTextures_[slot] = texture;
}

bool CardViews::queryView(const std::string& name, std::string& result) const {
  (void)name;
  (void)result;
  return false;
}

}  // namespace veld
