// Batched drawing of scene components: a draw list that items of one
// overlay fill with their draw records and that goes into a frame as one
// batched draw task, and a card batch that collects the cards of one draw
// pass.
//
// Placeholder: neither has a renderer behind it yet. Submitting answers
// false and queues nothing; the records stay with the list or batch so that
// its owner can see what one frame collected.
#pragma once

#include <stdint.h>

#include <vector>

namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace veld {

// One draw record of a draw list: the drawing item and what it asks for.
struct DrawRecord {
  const void* source = nullptr;
  int32_t kind = 0;
};

class DrawList {
 public:
  void add(const DrawRecord& record) { m_records.push_back(record); }
  const std::vector<DrawRecord>& records() const { return m_records; }
  // Placeholder: no batched draw task exists; answers false.
  bool submit(vitrel::LayoutParameter* layout, int32_t renderKey, int32_t code) {
    (void)layout;
    (void)renderKey;
    (void)code;
    return false;
  }

 private:
  std::vector<DrawRecord> m_records;
};

// One card drawn into a batch: the drawing item and its pass.
struct CardBatchEntry {
  const void* source = nullptr;
  int32_t pass = 0;
};

class CardBatch {
 public:
  void begin() {
    m_entries.clear();
    m_open = true;
  }
  void add(const CardBatchEntry& entry) {
    if (m_open) m_entries.push_back(entry);
  }
  void end() { m_open = false; }
  bool isOpen() const { return m_open; }
  const std::vector<CardBatchEntry>& entries() const { return m_entries; }
  // Placeholder: no card renderer takes batches; answers false.
  bool submit(vitrel::LayoutParameter* layout, int32_t renderKey) {
    (void)layout;
    (void)renderKey;
    return false;
  }

 private:
  std::vector<CardBatchEntry> m_entries;
  bool m_open = false;
};

}  // namespace veld
