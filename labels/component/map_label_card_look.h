// The look values the host gives a point label's card item: the keep-sizes
// flag, the fill colour and the fill colours of single widgets (set while
// the item's fill colour entry is read), and the item's external value.
//
// Threads: the logic thread (as the component).
#pragma once

#include <stdint.h>

#include <map>
#include <string>

namespace veld {

class MapLabelCardLook {
 public:
  void SetKeepSizes(bool flag) { keepSizes_ = flag ? 1 : 0; }
  void SetFillColor(int32_t colour) { fillColor_ = colour; }
  void SetWidgetFillColor(const std::string& widget, int32_t colour) { widgetFillColors_[widget] = colour; }
  void SetExternalValue(int32_t v) { externalValue_ = v; }
  int32_t GetExternalValue() const { return externalValue_; }

 private:
  uint8_t keepSizes_ = 0;
  int32_t fillColor_ = 0;
  std::map<std::string, int32_t> widgetFillColors_;
  int32_t externalValue_ = 0;
};

}  // namespace veld
