// Label lists for the label tests: copies of groups the test builds on its
// stack, in a list that owns them as the data engine's lists do.
#pragma once

#include <initializer_list>
#include <memory>

#include "OrvoCommon/labels/tile_label.h"

namespace orvo_common {

// A list holding a copy of each group; null entries stay null.
inline TileLabelListData LabelListOf(std::initializer_list<const TileLabelListGroup*> groups) {
  TileLabelListData list;
  for (const TileLabelListGroup* group : groups) {
    list.groups.push_back(group != nullptr ? std::make_unique<TileLabelListGroup>(*group) : nullptr);
  }
  return list;
}

}  // namespace orvo_common
