#include "map_modules/components/card_component/card_collision_items.h"

#include <stdint.h>
#include <stdlib.h>

#include <algorithm>

#include "map_modules/components/card/style_keywords.h"

namespace veld {

namespace {

constexpr char kValid[] = "collision-valid";
constexpr char kPadding[] = "collision-padding";
constexpr char kPriority[] = "show_priority";
constexpr char kCascade[] = "is_cascade";
constexpr char kOverlap[] = "is_overlap";
constexpr char kMapOverlap[] = "is_mapoverlap";
constexpr char kSameOverlap[] = "is_sameoverlap";
constexpr char kSameOverlapId[] = "sameoverlap_id";
constexpr char kMain[] = "is_main";
constexpr char kLayer[] = "layer_idx";
constexpr int32_t kPaddingValues = 4;
// Half the 1 × 1 box of a view whose rectangle is disabled.
constexpr float kHalfPoint = 0.5f;
// The card kind whose paddings are fractions of the view's size.
constexpr int32_t kFractionPaddingKind = 0;
constexpr int32_t kSameOverlapOn = 1;
constexpr int32_t kSameOverlapOff = -1;
constexpr int32_t kDecimal = 10;

// A yes/no attribute; anything else leaves `field`.
void ReadYesNo(const std::string& value, bool& field) {
  if (value.empty()) return;
  if (value[0] == 'Y' || value[0] == 'y') field = true;
  if (value[0] == 'N' || value[0] == 'n') field = false;
}

// A decimal integer of the whole text, within the 32-bit range.
bool Integer(const std::string& text, int32_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long long v = strtoll(text.c_str(), &end, kDecimal);
  if (end == text.c_str() || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// Four finite numbers separated by spaces.
bool Padding(const std::string& text, float out[kPaddingValues]) {
  const char* p = text.c_str();
  for (int i = 0; i < kPaddingValues; ++i) {
    char* end = nullptr;
    const float v = strtof(p, &end);
    if (end == p || !(v == v) || v > 1e9f || v < -1e9f) return false;
    out[i] = v;
    p = end;
  }
  return true;
}

void Box(const card::View& view, float scale, int32_t cardKind, float box[4]) {
  const float x = view.getAbsoluteLeft();
  const float y = view.getAbsoluteTop();
  const float w = view.getLayoutWidth();
  const float h = view.getLayoutHeight();
  box[0] = x;
  box[1] = y;
  box[2] = x + w;
  box[3] = y + h;
  const card::ViewRecords& r = view.records();
  if (r.getAttribute(kValid) == "N") {
    box[0] = x + w * kHalfPoint - kHalfPoint;
    box[1] = y + h * kHalfPoint - kHalfPoint;
    box[2] = box[0] + 2.0f * kHalfPoint;
    box[3] = box[1] + 2.0f * kHalfPoint;
    return;
  }
  float pad[kPaddingValues];  // top, right, bottom, left
  if (!Padding(r.getAttribute(kPadding), pad)) return;
  for (float& v : pad) v *= scale;
  if (cardKind == kFractionPaddingKind) {
    pad[0] *= h;
    pad[2] *= h;
    pad[1] *= w;
    pad[3] *= w;
  }
  if (pad[3] + pad[1] < w && pad[0] + pad[2] < h) {
    box[0] = x + pad[3];
    box[1] = y + pad[0];
    box[2] = x + w - pad[1];
    box[3] = y + h - pad[2];
  }
}

void Collect(MapCardCollisionInfo& info, const card::View& group, bool takePart, float scale, int32_t cardKind,
             int32_t* layerCount, int32_t depth) {
  if (depth > card::kMaxViewDepth || group.getType() != card::kViewGroup) return;
  for (const auto& entry : static_cast<const card::ViewGroup&>(group).getChildren()) {
    const card::View& v = *entry.second;
    bool takes = false;
    std::string marker;
    if (takePart) {
      if (!info.cascadeIds().empty()) {
        takes = info.cascadeIds().count(v.getId()) != 0;
        marker = v.getId();
      } else {
        marker = CardMarkerIdOf(v.getId());
        takes = !marker.empty();
      }
    }
    if (takes) {
      MapCardCollisionItem item;
      item.group = marker;
      item.showId = v.getId();
      Box(v, scale, cardKind, item.box);
      const card::ViewRecords& r = v.records();
      int32_t number = 0;
      if (Integer(r.getAttribute(kPriority), number)) item.priority = number;
      ReadYesNo(r.getAttribute(kCascade), item.cascade);
      ReadYesNo(r.getAttribute(kOverlap), item.overlap);
      ReadYesNo(r.getAttribute(kMapOverlap), item.mapOverlap);
      const std::string& same = r.getAttribute(kSameOverlap);
      if (!same.empty()) {
        ReadYesNo(same, item.sameOverlap);
        item.sameOverlapId = item.sameOverlap ? kSameOverlapOn : kSameOverlapOff;
      }
      if (Integer(r.getAttribute(kSameOverlapId), number)) item.sameOverlapId = number;
      ReadYesNo(r.getAttribute(kMain), item.followCard);
      // Only layers 0..15: the layer pass walks layer + 1 layers.
      if (Integer(r.getAttribute(kLayer), number) && number >= 0 && number <= kCardMaxMarkerLayer) {
        item.layer = number;
        if (layerCount != nullptr) *layerCount = std::max(*layerCount, number + 1);
      }
      info.add(item);
    }
    Collect(info, v, takePart && !takes, scale, cardKind, layerCount, depth + 1);
  }
}

}  // namespace

std::string CardMarkerIdOf(const std::string& id) {
  if (id.size() < kCardMarkerIdLength || id.compare(0, 2, kCardMarkerIdPrefix) != 0) return std::string();
  return id.substr(0, kCardMarkerIdLength);
}

void MapCardCollisionInfo::chooseInitialItems() {
  selected_.clear();
  for (size_t i = 0; i < items_.size(); ++i) {
    auto it = selected_.find(items_[i].group);
    if (it == selected_.end()) {
      selected_[items_[i].group] = i;
    } else if (items_[i].priority < items_[it->second].priority) {
      it->second = i;
    }
  }
}

bool MapCardCollisionInfo::setHidden(const std::string& marker, bool show) {
  size_t first = items_.size();
  for (size_t i = 0; i < items_.size() && first == items_.size(); ++i) {
    if (items_[i].group == marker) first = i;
  }
  if (first == items_.size()) return false;
  const bool wasValid = selected_.count(marker) != 0;
  if (show) {
    selected_[marker] = first;
    return !wasValid;
  }
  selected_.erase(marker);
  return wasValid;
}

bool MapCardCollisionInfo::hidesElement(const std::string& id) const {
  if (id.empty()) return false;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].showId != id) continue;
    auto it = selected_.find(items_[i].group);
    return it == selected_.end() || it->second != i;
  }
  return false;
}

const MapCardCollisionItem* MapCardCollisionInfo::selected(const std::string& group) const {
  auto it = selected_.find(group);
  return it == selected_.end() ? nullptr : &items_[it->second];
}

void CollectMarkedItems(MapCardCollisionInfo& info, const card::View& group, float scale, int32_t cardKind,
                        int32_t* layerCount) {
  Collect(info, group, true, scale, cardKind, layerCount, 0);
}

}  // namespace veld
