/*
 * Maps operation names to integer ids and calls the function behind an id. Register fills the
 * tables before Start, and Call works only after it, going straight from the id to an entry
 * without a name lookup. Entries are not erased, so an id stays valid once given.
 */
#include "render/framework/scenes/scene_api.h"

SceneApi::SceneApi() = default;

SceneApi::~SceneApi() = default;

int32_t SceneApi::Register(Signature signature, const std::string& name, Method method) {
  if (m_state != kStateCreated || signature < 0 || signature >= kSignatureCount) return kInvalidId;
  std::unique_ptr<Table>& table = m_tables[signature];
  if (!table) {
    table = std::make_unique<Table>();
    table->names.max_load_factor(1.0f);
  }
  const int32_t candidate = static_cast<int32_t>(table->entries.size());
  // An index above the 20-bit mask would spill into the tag bits of the id.
  if (static_cast<uint32_t>(candidate) > kIndexMask) return kInvalidId;
  auto inserted = table->names.emplace(name, candidate);
  int32_t index = candidate;
  if (inserted.second) {
    table->entries.push_back(Entry{true, std::move(method)});
  } else {
    index = inserted.first->second;
    Entry& entry = table->entries[static_cast<size_t>(index)];
    // A name registers once.
    if (entry.registered) return kInvalidId;
    entry.registered = true;
    entry.method = std::move(method);
  }
  // The third name under kInput has index 2 and gets 0x200000 | 2 = 0x200002.
  return static_cast<int32_t>(kTags[signature] | static_cast<uint32_t>(index));
}

int32_t SceneApi::Call(Signature signature, int32_t id, const vitrel::Variants* in, vitrel::Variants* out) {
  if (m_state != kStateStarted) return kCallNotStarted;
  if (signature < 0 || signature >= kSignatureCount || !m_tables[signature]) return kCallNoTable;
  const uint32_t word = static_cast<uint32_t>(id);
  // Stops an id from indexing another signature's table: 0x200002 called as kOutput has tag
  // 0x200000, not 0x1100000.
  if ((word & kTagMask) != kTags[signature]) return kCallWrongTag;
  const Table& table = *m_tables[signature];
  const size_t index = word & kIndexMask;
  // The last test catches an empty std::function, which would throw when called.
  if (index >= table.entries.size() || !table.entries[index].registered || !table.entries[index].method) {
    return kCallNoEntry;
  }
  return table.entries[index].method(in, out);
}

int32_t SceneApi::FindId(Signature signature, const std::string& name) const {
  if (signature < 0 || signature >= kSignatureCount || !m_tables[signature]) return kInvalidId;
  const Table& table = *m_tables[signature];
  auto it = table.names.find(name);
  if (it == table.names.end() || !table.entries[static_cast<size_t>(it->second)].registered) return kInvalidId;
  return static_cast<int32_t>(kTags[signature] | static_cast<uint32_t>(it->second));
}
