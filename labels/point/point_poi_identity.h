// What identifies a point label's POI: its class and subclass codes and
// the map core's extra value, the POI key made from them with the style and
// the card's name, the type text, the indoor test and the label's id
// string.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <string>

namespace veld {
class PointLabelItem;

// Label types of indoor labels, and their subclass range.
inline constexpr uint32_t kPointLabelIndoorTypeA = 0x200001;
inline constexpr uint32_t kPointLabelIndoorTypeB = 0x10400;
inline constexpr uint32_t kIndoorSubclassFirst = 90000;
inline constexpr uint32_t kIndoorSubclassLast = 99999;

class PointPoiIdentity {
 public:
  // `item` owns the part and outlives it.
  explicit PointPoiIdentity(const PointLabelItem& item) : item_(item) {}
  PointPoiIdentity(const PointPoiIdentity&) = delete;
  PointPoiIdentity& operator=(const PointPoiIdentity&) = delete;

  // The POI key (computed once, until ForgetKey).
  uint64_t GetPoiKey();
  // The key is made again once the style, type, text or name changed.
  void ForgetKey() { poiKey_ = 0; }
  // The codes, the extra value and the key of `other`.
  void CopyFrom(const PointPoiIdentity& other);
  // The class code followed by the subclass code (nothing for class 0).
  void AppendTypeText(std::string* out) const;
  bool IsIndoorLabel() const;
  // The label's id string at its anchor and height (see MakeIdString).
  char16_t* GetIdString(char16_t* out, int32_t capacityBytes, int32_t type, const char16_t* text) const;

  uint32_t classCode = 0;
  uint32_t subclassCode = 0;
  int64_t extraValue = 0;

 private:
  const PointLabelItem& item_;
  uint64_t poiKey_ = 0;
};

}  // namespace veld
