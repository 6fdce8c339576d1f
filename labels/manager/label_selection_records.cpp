/*
 * Keeps one record per pair of kind and label for a tap, and narrows the records to one kind.
 */
#include "labels/manager/label_selection_records.h"

#include <algorithm>

namespace veld {

bool LabelSelectionRecords::add(int32_t kind, BaseLabelItem* label) {
  if (label == nullptr) return false;
  for (const LabelSelectionRecord& r : m_records) {
    // The same label under another kind gets a record of its own, so keepOnly can drop one and
    // leave the other.
    if (r.kind == kind && r.label.Get() == label) return true;
  }
  LabelSelectionRecord record;
  record.kind = kind;
  record.label = BaseLabelItemRef(label);
  m_records.push_back(std::move(record));
  return true;
}

void LabelSelectionRecords::keepOnly(int32_t kind) {
  m_records.erase(std::remove_if(m_records.begin(), m_records.end(),
                                 [kind](const LabelSelectionRecord& r) { return r.kind != kind; }),
                  m_records.end());
}

bool LabelSelectionRecords::isSelected(const BaseLabelItem* label) const {
  if (label == nullptr) return false;
  return std::any_of(m_records.begin(), m_records.end(),
                     [label](const LabelSelectionRecord& r) { return r.label.Get() == label; });
}

}  // namespace veld
