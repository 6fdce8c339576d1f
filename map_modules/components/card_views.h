// What a map card keeps for its views: float properties, external
// parameters (template data), the view list, the view events dispatched to
// it, the click event text, and the image slots with their textures.
//
// Threads: the logic thread (as the card).
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/system/texture.h"

namespace veld {

class CardViews {
 public:
  struct ViewEvent {
    std::string name;
    std::string value;
    bool forced = false;
  };

  void setFloatProperty(const std::string& name, float value) { floatProperties_[name] = value; }
  // False when the property was never set.
  bool floatProperty(const std::string& name, float& out) const;
  void updateExternalParam(const std::string& key, const std::string& value) { externalParams_[key] = value; }
  const std::unordered_map<std::string, std::string>& externalParams() const { return externalParams_; }
  void copyViewList(std::vector<std::string>& out) const { out = viewList_; }
  void setViewList(const std::vector<std::string>& list) { viewList_ = list; }

  // A view event (view name, value), forced or not.
  // Placeholder: the fixed card has no views to run an event on; the event
  // is recorded and the answer is false (nothing handled).
  bool dispatchViewEvent(const std::string& name, const std::string& value, bool forced);
  const std::vector<ViewEvent>& viewEvents() const { return viewEvents_; }
  // The state of the view `name`.
  // Placeholder: the fixed card has no views; answers false and leaves
  // `result` unchanged.
  bool queryView(const std::string& name, std::string& result) const;
  void setClickEventText(const std::string& text) { clickEventText_ = text; }
  const std::string& clickEventText() const { return clickEventText_; }

  // The texture of image slot `slot` (its size and kind are not kept).
  void setImageTexture(int32_t slot, vitrel::SmartPtr<vitrel::Texture> texture, int32_t width, int32_t height,
                       int32_t kind);
  void dropImageTexture(int32_t slot) { slotTextures_.erase(slot); }
  void setImageSlots(const std::vector<int32_t>& slots) { imageSlots_ = slots; }
  const std::vector<int32_t>& imageSlots() const { return imageSlots_; }
  const std::map<int32_t, vitrel::SmartPtr<vitrel::Texture>>& slotTextures() const { return slotTextures_; }
  bool hasImageTexture(int32_t slot) const {
    auto found = slotTextures_.find(slot);
    return found != slotTextures_.end() && found->second;
  }

 private:
  std::unordered_map<std::string, float> floatProperties_;
  std::unordered_map<std::string, std::string> externalParams_;
  std::vector<std::string> viewList_;
  std::string clickEventText_;
  std::vector<ViewEvent> viewEvents_;
  std::vector<int32_t> imageSlots_;
  std::map<int32_t, vitrel::SmartPtr<vitrel::Texture>> slotTextures_;
};

}  // namespace veld
