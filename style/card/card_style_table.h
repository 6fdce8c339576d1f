// The card style table of a view: the templates, elements, anchors and
// rules of the card styles, with the data store of their parsed file and
// the child tables of sub-styles.
//
// The style service fills a table from the card styles of the style file a
// view shows (card_style_sheet.h: the sheet of style id 0), and gives it the
// sheets of the other style ids as child sources: a child table is read when
// a card first asks for it (childTable with requestLoad), once; a sheet that
// does not read is remembered as absent. The POI card style reader
// (map_modules/components/card_poi) fills a table of its own with the
// template texts of a POI card style record.
//
// Threads: filled before it is shared; read-only afterwards, except the
// child tables, which a mutex guards.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "style/card/card_style.h"
#include "style/card/card_style_data_store.h"

// A card template of the table.
struct CardStyleTemplate {
  // Numbers of the table's elements, in order.
  std::vector<int32_t> elementNumbers;
  int32_t defaultAnchorId = veld::kCardStyleNoId;
  int32_t value = 0;
  uint8_t flag = 0;
};

// Two values of an anchor record.
struct CardStyleAnchor {
  int32_t first = 0;
  int32_t second = 0;
};

// Rules text of a record and its flag byte.
struct CardStyleRules {
  std::string text;
  uint8_t flag = 0;
};

class CZvCardStyleTable {
 public:
  CZvCardStyleTable();
  CZvCardStyleTable(const CZvCardStyleTable&) = delete;
  CZvCardStyleTable& operator=(const CZvCardStyleTable&) = delete;

  // The index of a style key; kCardStyleNoId when the table has none.
  int32_t indexOf(uint64_t styleKey) const;
  // The style at an index (null when out of range). The table keeps one
  // version of each style: `version` selects nothing here.
  veld::CardStyleRef styleAt(int32_t index, uint16_t version) const;
  // The index of the added style.
  int32_t addStyle(uint64_t styleKey, veld::CardStyleRef style);

  const std::shared_ptr<veld::CardStyleDataStore>& dataStore() const { return store_; }
  void setDataStore(std::shared_ptr<veld::CardStyleDataStore> store) { store_ = std::move(store); }

  // Template text of a name (the source of the template); null when none.
  const std::string* findEntry(const std::string& name) const;
  void addEntry(const std::string& name, std::string text) { entries_[name] = std::move(text); }

  const CardStyleTemplate* findTemplate(const std::string& name) const;
  void addTemplate(const std::string& name, CardStyleTemplate record) { templates_[name] = std::move(record); }

  vitrel::SmartPtr<veld::CardStyleElement> elementByNumber(int32_t number) const;
  void addElement(int32_t number, vitrel::SmartPtr<veld::CardStyleElement> element);
  // The element of a name under a sub-style id (0: the table itself, else
  // the child table of that id when it exists); null when none.
  vitrel::SmartPtr<veld::CardStyleElement> findElement(const std::string& name, uint16_t subStyleId) const;

  bool findAnchor(int32_t id, CardStyleAnchor* out) const;
  void addAnchor(int32_t id, CardStyleAnchor anchor) { anchors_[id] = anchor; }

  const CardStyleRules* rulesAt(int32_t index) const;
  // The index of the added rules.
  int32_t addRules(CardStyleRules rules);

  // Child tables (card_style_children.cpp, which reads them with the sheet
  // reader). The child table of a sub-style id; null when it is neither added nor
  // loaded. With `requestLoad` a child source of the id not read yet is
  // read now (once: a source that does not read answers null from then on).
  std::shared_ptr<CZvCardStyleTable> childTable(uint16_t subStyleId, bool requestLoad) const;
  void addChildTable(uint16_t subStyleId, std::shared_ptr<CZvCardStyleTable> table);
  // The encoded card style sheet of a child table, read on request. A
  // source of an id that has a table already is dropped.
  void addChildSource(uint16_t subStyleId, std::string encodedSheet);
  // How many child sources were read (each is read at most once).
  size_t childLoadCount() const;

  size_t styleCount() const { return styles_.size(); }

 private:
  std::shared_ptr<veld::CardStyleDataStore> store_;
  std::unordered_map<uint64_t, int32_t> style_index_;
  std::vector<veld::CardStyleRef> styles_;
  std::unordered_map<std::string, std::string> entries_;
  std::unordered_map<std::string, CardStyleTemplate> templates_;
  std::unordered_map<int32_t, vitrel::SmartPtr<veld::CardStyleElement>> elements_;
  std::unordered_map<int32_t, CardStyleAnchor> anchors_;
  std::vector<CardStyleRules> rules_;
  mutable std::mutex child_lock_;
  // A null table: a source that did not read.
  mutable std::unordered_map<uint16_t, std::shared_ptr<CZvCardStyleTable>> children_;
  mutable std::unordered_map<uint16_t, std::string> child_sources_;
  mutable size_t child_loads_ = 0;
};

namespace veld {

// The style key of (styleId, subId): styleId in the high, subId in the low
// 32 bits, as the label styles key them.
inline uint64_t CardStyleKey(int32_t styleId, int32_t subId) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(styleId)) << 32) | static_cast<uint32_t>(subId);
}

}  // namespace veld
