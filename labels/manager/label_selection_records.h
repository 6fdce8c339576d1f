// The selection of a view's taps on the label side: the selection records
// (the labels a tap's hit tests found, each under the kind of hit that
// found it: 1 map POI, 2 smart POI, 3 WIA) and the click state (the type
// the last tap selected and whether it was a click). A tap clears the
// records, its hit tests add theirs, and once the tap is resolved only the
// records of the selected kind stay: those labels are the selected ones
// until the next tap clears them.
//
// Threads: the view's logic thread only (the tap path).
#pragma once

#include <stdint.h>

#include <vector>

#include "glyph/label_base/base_label_hash_map.h"

namespace veld {

struct LabelSelectionRecord {
  int32_t kind = 0;
  BaseLabelItemRef label;
};

class LabelSelectionRecords {
 public:
  // Adds the record of `label` under `kind`; a label already recorded under
  // that kind is not added twice. Null labels are refused (false).
  bool add(int32_t kind, BaseLabelItem* label);
  void clear() { m_records.clear(); }
  // Keeps only the records of `kind`.
  void keepOnly(int32_t kind);
  bool isSelected(const BaseLabelItem* label) const;
  const std::vector<LabelSelectionRecord>& records() const { return m_records; }

 private:
  std::vector<LabelSelectionRecord> m_records;
};

// The label side's click state: the type the last tap selected (the
// gesture's selected type, 0 none) with its clicked flag.
class LabelClickState {
 public:
  void set(int32_t selectedType, bool clicked) {
    m_selectedType = selectedType;
    m_clicked = clicked;
  }
  // Takes the click back; with `clearType` the selected type too.
  void reset(bool clearType) {
    m_clicked = false;
    if (clearType) m_selectedType = 0;
  }
  int32_t selectedType() const { return m_selectedType; }
  bool clicked() const { return m_clicked; }

 private:
  int32_t m_selectedType = 0;
  bool m_clicked = false;
};

}  // namespace veld
