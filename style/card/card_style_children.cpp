// The child tables of a card style table: the sources of sub-styles and
// the tables read from them on request. They sit over the sheet reader,
// which fills tables of its own, so that the table itself stays below it.
#include "render/base/log.h"
#include "style/card/card_style_sheet.h"
#include "style/card/card_style_table.h"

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
