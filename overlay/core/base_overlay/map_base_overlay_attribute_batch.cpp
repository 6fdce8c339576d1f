// The attribute batch of MapBaseOverlay, run on the overlay that holds them;
// declared below the overlay, the body is built on it.
#include "overlay/core/base_overlay/overlay_attribute_batch.h"
#include "overlay/core/map_base_overlay.h"

namespace veld {

namespace {

// Copies the values a host has marked present into an overlay's settings, item order and
// visibility, and clears each mark, so applying the same batch again changes nothing until a value
// is set anew. Plain values go through one helper; the priorities, the comparator and the display
// levels are handled apart because they are pairs or need a fallback. No lock is taken here.
template <class T, class Target>
void TakeBatchValue(OverlayBatchValue<T>& entry, Target& target) {
  if (!entry.present) return;
  target = entry.value;
  entry.present = false;
}

}  // namespace

void OverlayAttributeBatch::applyTo(MapBaseOverlay& overlay) {
  OverlayAttributes& attributes = overlay.m_attributes;
  OverlayItemOrder& order = overlay.m_order;
  TakeBatchValue(subType, attributes.m_subType);
  if (layerPriority.present || subPriority.present) {
    // Starting from the current pair keeps the half the batch leaves out: layer 2, sub 5 with only
    // sub 9 present becomes 2 and 9. The single store lets an unlocked reader see both new halves
    // together.
    OverlayPriorityPair pair = attributes.m_priority.load();
    TakeBatchValue(layerPriority, pair.layer);
    TakeBatchValue(subPriority, pair.sub);
    attributes.m_priority.store(pair);
  }
  TakeBatchValue(sortEnabled, order.m_sortEnabled);
  if (itemComparator.present) {
    // A plain copy would store the null, so this value bypasses the helper and its mark is cleared
    // by hand.
    order.m_comparator = itemComparator.value != nullptr ? itemComparator.value : CompareOverlayItemPriority;
    itemComparator.present = false;
  }
  TakeBatchValue(autoItemIds, attributes.m_autoItemIds);
  TakeBatchValue(clickable, attributes.m_clickable);
  TakeBatchValue(visible, overlay.m_visible);
  if (minDisplayLevel.present && maxDisplayLevel.present) {
    // With both bounds given they go in as one change, so no reader meets a new minimum beside an
    // old maximum.
    attributes.m_displayLevels.set(minDisplayLevel.value, maxDisplayLevel.value);
  } else if (minDisplayLevel.present) {
    attributes.m_displayLevels.setMin(minDisplayLevel.value);
  } else if (maxDisplayLevel.present) {
    attributes.m_displayLevels.setMax(maxDisplayLevel.value);
  }
  minDisplayLevel.present = false;
  maxDisplayLevel.present = false;
  TakeBatchValue(auxFlag, attributes.m_auxFlag);
  TakeBatchValue(topItemPriorityFloor, attributes.m_topItemPriorityFloor);
  // Only the stored tag changes; unlike setItemsTag, this does not walk the items.
  TakeBatchValue(itemsTag, attributes.m_itemsTag);
  TakeBatchValue(secondaryValue, attributes.m_secondaryValue);
  TakeBatchValue(featureCode, attributes.m_featureCode);
}

void OverlayGuidBatch::applyTo(MapBaseOverlay& overlay) { TakeBatchValue(guid, overlay.m_attributes.m_guid); }

}  // namespace veld
