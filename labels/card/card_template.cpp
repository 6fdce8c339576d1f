/*
 * Expands a card style record into card nodes by choosing one template entry and building nodes
 * from the style table. ExpandCardTemplate runs the whole path: it settles on a table, has
 * SelectCardTemplate pick an entry, then builds the root node from that entry and one node for
 * each mapped sub-card. The choice runs on a compiled rule set, which FetchRuleSet gets from the
 * shared cache. The record carries state between calls, since its rule-set key and rules index are
 * updated here, so a later call reuses a compiled set or skips rules that were given up.
 */
#include "labels/card/card_template.h"

#include <algorithm>

namespace veld {

namespace {

// Null tells the caller to select without rules. A stored key of 0 means nothing is compiled for
// the record, and the returned shared_ptr keeps the set alive while the caller works, even if the
// cache drops it.
std::shared_ptr<CardRuleSet> FetchRuleSet(CardTemplateRecord& record, const CZvCardStyleTable& table) {
  RuleSetCache& cache = RuleSetCache::Instance();
  std::shared_ptr<CardRuleSet> set;
  uint64_t key = record.ruleSetKey.load(std::memory_order_acquire);
  if (key != 0) {
    set = cache.Find(key);
    if (!set) {
      // Dropped from the cache: compiled again below.
      record.ruleSetKey.store(0, std::memory_order_release);
      key = 0;
    }
  }
  const int32_t rulesIndex = record.rulesIndex.load(std::memory_order_acquire);
  if (key == 0 && rulesIndex != kCardStyleNoId) {
    const CardStyleRules* rules = table.rulesAt(rulesIndex);
    // Clearing the index makes this outcome stick: later calls find key 0 and no index, and return
    // null without asking the table again.
    if (rules == nullptr || rules->text.empty()) {
      record.rulesIndex.store(kCardStyleNoId, std::memory_order_release);
      return nullptr;
    }
    // The rules record's flag byte is compiled into the set (one set per
    // text and flag: records sharing a text keep their own flags).
    key = cache.CompileOrFind(rules->text, rules->flag);
    if (key == 0) {
      // A refused text: the record keeps its templates and selects without
      // rules from now on.
      record.rulesIndex.store(kCardStyleNoId, std::memory_order_release);
      return nullptr;
    }
    record.ruleSetKey.store(key, std::memory_order_release);
    set = cache.Find(key);
  }
  return set;
}

// Needs at least `count` keys and every name of the group among them, in any order. With count 2
// and names a and b, the keys c, b, a pass, while a, c fail at b. Count 0 passes for any keys.
bool GroupApplies(int32_t count, const std::set<std::string>& names, const CardKeyList& keys) {
  if (count < 0 || keys.size() < static_cast<size_t>(count)) return false;
  if (count == 0) return true;
  for (const std::string& name : names) {
    if (std::find(keys.begin(), keys.end(), name) == keys.end()) return false;
  }
  return true;
}

// The result points into record.entries, so it holds only while that container is left unchanged.
// When two entries share a name id, the first one wins.
const CardTemplateEntry* EntryOfName(const CardTemplateRecord& record, int32_t nameId) {
  if (nameId == kCardStyleNoId) return nullptr;
  for (const CardTemplateEntry& entry : record.entries) {
    if (entry.nameId == nameId) return &entry;
  }
  return nullptr;
}

const CardTemplateEntry* SelectByKeys(const CardTemplateRecord& record, const CardRuleSet* set,
                                      const CardStyleDataStore& store, const CardKeyList& keys) {
  // With no rules to choose, the first entry is the default.
  if (set == nullptr) return record.entries.empty() ? nullptr : &record.entries.front();
  CardRuleContext context;
  context.mode = CardRuleMode::kKeySelection;
  context.keys = keys;
  set->Evaluate(context);
  if (context.resultText.empty()) {
    const CardRuleSet::KeyGroups& groups = set->keyGroups();
    // Groups are tried from last to first, and only the first that applies is evaluated, even if
    // it gives no text either. For groups 0, 1 (a) and 2 (a, b) in that order and the keys a, c:
    // group 2 fails on b, group 1 applies, and the rules run again with a alone.
    for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
      if (!GroupApplies(group->first, group->second, keys)) continue;
      context.keys.clear();
      if (group->first == 0) {
        context.keys.emplace_back(kCardKeyPlaceholder);
      } else {
        context.keys.assign(group->second.begin(), group->second.end());
      }
      set->Evaluate(context);
      break;
    }
  }
  // A name the string table does not hold names no entry (and is not
  // added to the table).
  return EntryOfName(record, store.Find(context.resultText));
}

void FillNode(const CZvCardStyleTable& table, const CardStyleTemplate& style, int32_t anchorId, CardNode& node) {
  for (int32_t number : style.elementNumbers) {
    // Numbers without an element are skipped, so the node may hold fewer elements than the
    // template lists.
    vitrel::SmartPtr<CardStyleElement> element = table.elementByNumber(number);
    if (element) node.elements.push_back(element);
  }
  CardStyleAnchor anchor;
  // An anchor id given by the entry replaces the template's default. If that id is not found, the
  // default is not tried and the anchor values stay 0, 0.
  if (table.findAnchor(anchorId == kCardStyleNoId ? style.defaultAnchorId : anchorId, &anchor)) {
    node.anchorValues[0] = anchor.first;
    node.anchorValues[1] = anchor.second;
  }
  node.templateValue = style.value;
  node.templateFlag = style.flag;
}

}  // namespace

// Works in three steps: parameters give the sub-cards, keys give the entry, and a result selection
// is the last resort. A match by keys returns the set's flag, or 0 without a set, so a 0 here is a
// match and callers must compare with kCardRuleNoMatch.
int32_t SelectCardTemplate(CardTemplateRecord& record, const CZvCardStyleTable& table, const CardKeyList& keys,
                           const CardValueLists* strings, const CardIntegerLists* integers,
                           const CardParameterMap& parameters, CardMarkerRenderData* marker,
                           const CardTemplateEntry** outEntry, float zoom, CardSubCardNames& outSubCards) {
  if (outEntry != nullptr) *outEntry = nullptr;
  const std::shared_ptr<CardStyleDataStore>& store = table.dataStore();
  if (!store) {
    outSubCards.clear();
    return kCardRuleNoMatch;
  }
  std::shared_ptr<CardRuleSet> set = FetchRuleSet(record, table);

  if (!parameters.empty() && set) {
    CardRuleContext mapping;
    mapping.mode = CardRuleMode::kParameterMapping;
    mapping.parameters = parameters;
    set->Evaluate(mapping);
    if (!mapping.resultMap.empty()) {
      outSubCards = mapping.resultMap;
      // Without both lists and a marker the sub-card names are still handed out; just the marker's
      // second preparation is left out.
      if (strings != nullptr && integers != nullptr && marker != nullptr) {
        std::vector<std::string> names;
        names.reserve(mapping.resultMap.size());
        for (const auto& entry : mapping.resultMap) names.push_back(entry.first);
        marker->SetChangedNames(names);
        marker->Reprepare(keys, *strings, *integers, zoom);
      }
    }
  }

  const CardTemplateEntry* entry = SelectByKeys(record, set.get(), *store, keys);
  if (entry != nullptr) {
    if (outEntry != nullptr) *outEntry = entry;
    return set ? set->flag() : 0;
  }
  // Reached when the keys chose no entry; a set whose flag is 0 never gets this second chance.
  if (set && set->flag() != 0 && !record.entries.empty()) {
    CardRuleContext result;
    result.mode = CardRuleMode::kResultSelection;
    set->Evaluate(result);
    if (!result.resultText.empty()) entry = EntryOfName(record, store->Find(result.resultText));
    if (entry != nullptr) {
      if (outEntry != nullptr) *outEntry = entry;
      return kCardRuleResultSelected;
    }
  }
  // Sub-cards mapped above are dropped as well, so a no-match result never carries any.
  outSubCards.clear();
  return kCardRuleNoMatch;
}

CardNodeRef BuildCardNode(const CZvCardStyleTable& table, const CardTemplateEntry& entry) {
  const std::shared_ptr<CardStyleDataStore>& store = table.dataStore();
  if (!store) return nullptr;
  const std::string name = store->GetString(entry.nameId);
  const CardStyleTemplate* style = name.empty() ? nullptr : table.findTemplate(name);
  if (style == nullptr) return nullptr;
  auto node = std::make_shared<CardNode>();
  node->name = name;
  FillNode(table, *style, entry.anchorId, *node);
  for (uint32_t id : entry.extraElementIds) {
    CardStyleObjectRef object = store->GetObject(static_cast<int32_t>(id));
    // Objects of another type give null in the cast and are left out.
    auto* element = dynamic_cast<CardStyleElement*>(object.Get());
    if (element != nullptr) node->elements.emplace_back(element);
  }
  return node;
}

// A bare name brings no entry, so the node gets the template's default anchor and no extra
// elements.
CardNodeRef BuildCardNodeByName(const CZvCardStyleTable& table, const std::string& templateName) {
  const CardStyleTemplate* style = table.findTemplate(templateName);
  if (style == nullptr) return nullptr;
  auto node = std::make_shared<CardNode>();
  node->name = templateName;
  FillNode(table, *style, kCardStyleNoId, *node);
  return node;
}

bool ExpandCardTemplate(CardTemplateRecord& record, const CZvCardStyleTable& table, const CardKeyList& keys,
                        const CardValueLists* strings, const CardIntegerLists* integers,
                        const CardParameterMap* elements, CardExpansionResult& result, uint16_t subStyleId, float zoom,
                        CardMarkerRenderData* marker) {
  // When no child table is returned, the given table is used instead, but the nodes still carry
  // the requested sub-style id. `child` must live as long as `used`, which may refer to it.
  std::shared_ptr<CZvCardStyleTable> child = subStyleId != 0 ? table.childTable(subStyleId, false) : nullptr;
  const CZvCardStyleTable& used = child ? *child : table;
  // Held while working: the table may swap its store meanwhile.
  std::shared_ptr<CardStyleDataStore> store = used.dataStore();
  if (!store) return false;

  CardSubCardNames subCards;
  const CardTemplateEntry* entry = nullptr;
  // A named constant of the same type lets the conditional below bind a reference; a temporary
  // there would copy the caller's map.
  static const CardParameterMap kNoParameters;
  result.ruleResult =
      SelectCardTemplate(record, used, keys, strings, integers, elements != nullptr ? *elements : kNoParameters, marker,
                         &entry, zoom, subCards);
  if (result.ruleResult != kCardRuleNoMatch && entry != nullptr) {
    result.root = BuildCardNode(used, *entry);
    if (result.root) result.root->subStyleId = static_cast<int16_t>(subStyleId);
    if (!subCards.empty()) {
      auto map = std::make_shared<CardSubCardMap>();
      for (const auto& pair : subCards) {
        // A name without a template stays in the map with a null node, so readers must test the
        // pointer.
        CardNodeRef node = BuildCardNodeByName(used, pair.second);
        if (node) node->subStyleId = static_cast<int16_t>(subStyleId);
        (*map)[pair.first] = node;
      }
      result.subCards = std::move(map);
    }
  }
  return result.root != nullptr;
}

}  // namespace veld
