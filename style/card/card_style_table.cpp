#include "style/card/card_style_table.h"

#include "render/base/log.h"
#include "style/card/card_style_sheet.h"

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

vitrel::SmartPtr<veld::CardStyleElement> CZvCardStyleTable::findElement(const std::string& name,
                                                                        uint16_t subStyleId) const {
  if (subStyleId != 0) {
    std::shared_ptr<CZvCardStyleTable> child = childTable(subStyleId, false);
    return child ? child->findElement(name, 0) : vitrel::SmartPtr<veld::CardStyleElement>();
  }
  for (const auto& entry : elements_) {
    if (entry.second && entry.second->name == name) return entry.second;
  }
  return vitrel::SmartPtr<veld::CardStyleElement>();
}

bool CZvCardStyleTable::findAnchor(int32_t id, CardStyleAnchor* out) const {
  auto it = anchors_.find(id);
  if (it == anchors_.end()) return false;
  if (out != nullptr) *out = it->second;
  return true;
}

const CardStyleRules* CZvCardStyleTable::rulesAt(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= rules_.size()) return nullptr;
  return &rules_[static_cast<size_t>(index)];
}

int32_t CZvCardStyleTable::addRules(CardStyleRules rules) {
  rules_.push_back(std::move(rules));
  return static_cast<int32_t>(rules_.size() - 1);
}

std::shared_ptr<CZvCardStyleTable> CZvCardStyleTable::childTable(uint16_t subStyleId, bool requestLoad) const {
  std::lock_guard<std::mutex> lock(child_lock_);
  auto it = children_.find(subStyleId);
  if (it != children_.end()) return it->second;
  if (!requestLoad) return nullptr;
  auto source = child_sources_.find(subStyleId);
  if (source == child_sources_.end()) return nullptr;
  const std::string bytes = std::move(source->second);
  child_sources_.erase(source);
  ++child_loads_;
  std::shared_ptr<CZvCardStyleTable> child =
      veld::ReadCardStyleSheet(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), subStyleId, this);
  if (!child) {
    VITREL_LOGW(veld::kCardStyleLogTag, "card style sheet of sub-style %u refused; the sub-style has no table",
                static_cast<unsigned>(subStyleId));
  }
  children_[subStyleId] = child;
  return child;
}

void CZvCardStyleTable::addChildTable(uint16_t subStyleId, std::shared_ptr<CZvCardStyleTable> table) {
  std::lock_guard<std::mutex> lock(child_lock_);
  child_sources_.erase(subStyleId);
  children_[subStyleId] = std::move(table);
}

void CZvCardStyleTable::addChildSource(uint16_t subStyleId, std::string encodedSheet) {
  std::lock_guard<std::mutex> lock(child_lock_);
  if (children_.count(subStyleId) != 0) return;
  child_sources_[subStyleId] = std::move(encodedSheet);
}

size_t CZvCardStyleTable::childLoadCount() const {
  std::lock_guard<std::mutex> lock(child_lock_);
  return child_loads_;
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
  style_index_[styleKey] = index;
  return index;
}
