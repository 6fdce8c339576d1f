/*
 * Stores card style data and looks it up by key, name, number or index. Styles and rules sit in
 * vectors, and the index returned on adding is their handle: a style key goes through indexOf to
 * styleAt. A template lists element numbers, which elementByNumber resolves one at a time. Nothing
 * here locks the table's own containers, so filling must end before other threads read.
 */
#include "style/card/card_style_table.h"

CZvCardStyleTable::CZvCardStyleTable() : store_(std::make_shared<veld::CardStyleDataStore>()) {}

const std::string* CZvCardStyleTable::findEntry(const std::string& name) const {
  auto it = entries_.find(name);
  return it != entries_.end() ? &it->second : nullptr;
}

const CardStyleTemplate* CZvCardStyleTable::findTemplate(const std::string& name) const {
  auto it = templates_.find(name);
  return it != templates_.end() ? &it->second : nullptr;
}

vitrel::SmartPtr<veld::CardStyleElement> CZvCardStyleTable::elementByNumber(int32_t number) const {
  auto it = elements_.find(number);
  return it != elements_.end() ? it->second : vitrel::SmartPtr<veld::CardStyleElement>();
}

void CZvCardStyleTable::addElement(int32_t number, vitrel::SmartPtr<veld::CardStyleElement> element) {
  elements_[number] = std::move(element);
}

// The child is asked for without requestLoad, so a name lookup doesn't read a pending child
// source; until childTable loads it, the answer is null. Passing 0 on makes the child search its
// own elements.
vitrel::SmartPtr<veld::CardStyleElement> CZvCardStyleTable::findElement(const std::string& name,
                                                                        uint16_t subStyleId) const {
  if (subStyleId != 0) {
    std::shared_ptr<CZvCardStyleTable> child = childTable(subStyleId, false);
    return child ? child->findElement(name, 0) : vitrel::SmartPtr<veld::CardStyleElement>();
  }
  // A linear scan in unspecified map order: if two elements share a name, either may be returned.
  for (const auto& entry : elements_) {
    if (entry.second && entry.second->name == name) return entry.second;
  }
  return vitrel::SmartPtr<veld::CardStyleElement>();
}

bool CZvCardStyleTable::findAnchor(int32_t id, CardStyleAnchor* out) const {
  auto it = anchors_.find(id);
  if (it == anchors_.end()) return false;
  // A null `out` turns the call into a plain existence test.
  if (out != nullptr) *out = it->second;
  return true;
}

const CardStyleRules* CZvCardStyleTable::rulesAt(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= rules_.size()) return nullptr;
  // Points into the vector, so a later addRules may leave it dangling.
  return &rules_[static_cast<size_t>(index)];
}

int32_t CZvCardStyleTable::addRules(CardStyleRules rules) {
  rules_.push_back(std::move(rules));
  return static_cast<int32_t>(rules_.size() - 1);
}

int32_t CZvCardStyleTable::indexOf(uint64_t styleKey) const {
  auto it = style_index_.find(styleKey);
  return it != style_index_.end() ? it->second : veld::kCardStyleNoId;
}

veld::CardStyleRef CZvCardStyleTable::styleAt(int32_t index, uint16_t /*version*/) const {
  if (index < 0 || static_cast<size_t>(index) >= styles_.size()) return veld::CardStyleRef();
  return styles_[static_cast<size_t>(index)];
}

int32_t CZvCardStyleTable::addStyle(uint64_t styleKey, veld::CardStyleRef style) {
  styles_.push_back(std::move(style));
  const int32_t index = static_cast<int32_t>(styles_.size() - 1);
  // Adding a key again repoints it but keeps the old style: in an empty table, adding one key
  // twice gives 0, then 1; indexOf answers 1, and styleAt(0) still returns the first.
  style_index_[styleKey] = index;
  return index;
}
