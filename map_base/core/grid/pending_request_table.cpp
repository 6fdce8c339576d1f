/*
 * Tracks, for each grid key, the resources waiting on an online answer and moves them between tile
 * states as that answer progresses. Register creates or joins an entry, MarkSent and MarkAnswered
 * advance it, and Expire takes stale entries out of the map. Expired entries go to a pool that
 * Register draws from before allocating. One lock guards the map, the pool, the clock and the last
 * sent time.
 */
#include "map_base/core/grid/pending_request_table.h"

#include <utility>
#include <vector>

#include "map_base/core/keys/grid_key.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/resource_state.h"

namespace maco {

namespace {

uint64_t NowMillis() { return static_cast<uint64_t>(vitrel::EngineTimeMillis()); }

// MarkSent, MarkAnswered and the getters look a key up exactly as given, so their callers must
// pass it already masked like this.
uint64_t GuidOf(vitrel::GraphicsResource* resource) { return resource->GetKey() & kBareGridKeyMask; }

}  // namespace

// An entry is either owned by the map's unique_ptr or linked in the pool, never both.
struct PendingRequestTable::Entry : vitrel::IntrusiveListNode {
  vitrel::TypedObjectArray<vitrel::GraphicsResource> waiting;
  uint64_t stampMs = 0;
  uint8_t state = kPendingRegistered;

  void SetWaitingState(int32_t state_value) {
    waiting.ForEach([state_value](vitrel::GraphicsResource* resource) { resource->SetState(state_value); });
  }
  // Empties the waiting list; the references move to `released`.
  void TakeWaiting(std::vector<vitrel::SmartPtr<vitrel::GraphicsResource>>* released) {
    waiting.ForEach([released](vitrel::GraphicsResource* resource) { released->emplace_back(resource); });
    waiting.Clear();
  }
};

PendingRequestTable::PendingRequestTable() : m_clock(&NowMillis) { m_entries.max_load_factor(1.0f); }

PendingRequestTable::~PendingRequestTable() {
  // The pool links bare nodes, so its entries have to be deleted by hand, unlike those of the map.
  m_entries.clear();
  while (vitrel::IntrusiveListNode* node = m_pool.PopFront()) std::unique_ptr<Entry> gone(static_cast<Entry*>(node));
}

void PendingRequestTable::SetClock(Clock clock) {
  qtk::AutoLock lock(&m_lock);
  m_clock = clock ? std::move(clock) : Clock(&NowMillis);
}

uint64_t PendingRequestTable::Now() const { return m_clock(); }

void PendingRequestTable::Register(vitrel::GraphicsResource* resource) {
  if (resource == nullptr) return;
  const uint64_t key = GuidOf(resource);
  qtk::AutoLock lock(&m_lock);
  const uint64_t now = Now();
  auto it = m_entries.find(key);
  if (it == m_entries.end()) {
    std::unique_ptr<Entry> entry;
    if (vitrel::IntrusiveListNode* node = m_pool.PopFront()) {
      entry.reset(static_cast<Entry*>(node));
    } else {
      entry = std::make_unique<Entry>();
    }
    // A recycled entry still carries its old state and stamp; its waiting list was emptied by
    // Expire.
    entry->state = kPendingRegistered;
    entry->stampMs = now;
    entry->waiting.Append(resource);
    m_entries.emplace(key, std::move(entry));
    resource->SetState(vitrel::kTileNeedsOnline);
    return;
  }
  Entry* entry = it->second.get();
  switch (entry->state) {
    // The stamp is left alone, so late arrivals do not prolong an answered entry.
    case kPendingAnswered:
      resource->SetState(vitrel::kTileNeedsData);
      break;
    case kPendingSent:
      entry->stampMs = now;
      entry->waiting.Append(resource);
      resource->SetState(vitrel::kTileRequested);
      break;
    default:
      // Each newcomer restarts the wait for the whole entry: registered at 1000 and joined at
      // 1400, it survives Expire(1600).
      entry->stampMs = now;
      entry->waiting.Append(resource);
      resource->SetState(vitrel::kTileNeedsOnline);
      break;
  }
}

bool PendingRequestTable::MarkSent(uint64_t key) {
  qtk::AutoLock lock(&m_lock);
  auto it = m_entries.find(key);
  if (it == m_entries.end() || it->second->state != kPendingRegistered) return false;
  it->second->state = kPendingSent;
  it->second->SetWaitingState(vitrel::kTileRequested);
  m_lastSentMs = Now();
  return true;
}

void PendingRequestTable::MarkAnswered(uint64_t key) {
  qtk::AutoLock lock(&m_lock);
  auto it = m_entries.find(key);
  if (it == m_entries.end()) return;
  it->second->state = kPendingAnswered;
  it->second->stampMs = Now();
  it->second->SetWaitingState(vitrel::kTileNeedsData);
}

void PendingRequestTable::Expire(uint64_t nowMs) {
  // Released after the lock is dropped.
  std::vector<vitrel::SmartPtr<vitrel::GraphicsResource>> released;
  // Must stay declared after `released`: locals are destroyed in reverse order, so the lock goes
  // first.
  qtk::AutoLock lock(&m_lock);
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    Entry* entry = it->second.get();
    // The first test keeps the unsigned difference from wrapping when the stamp is newer. With
    // stamp 1000 and time-out 500, 1500 keeps the entry and 1501 drops it.
    const bool old = nowMs > entry->stampMs && nowMs - entry->stampMs > m_timeoutMs;
    if (!old || entry->state == kPendingSent) {
      ++it;
      continue;
    }
    // Answered entries had their resources set to this state by MarkAnswered; those may have moved
    // on since.
    if (entry->state != kPendingAnswered) entry->SetWaitingState(vitrel::kTileNeedsData);
    entry->TakeWaiting(&released);
    // Releasing before the erase leaves the map a null pointer; otherwise erase would delete the
    // pooled entry.
    m_pool.PushBack(it->second.release());
    it = m_entries.erase(it);
  }
}

size_t PendingRequestTable::GetEntryCount() {
  qtk::AutoLock lock(&m_lock);
  return m_entries.size();
}

int32_t PendingRequestTable::GetRecycledCount() {
  qtk::AutoLock lock(&m_lock);
  return m_pool.Count();
}

uint8_t PendingRequestTable::GetEntryState(uint64_t key) {
  qtk::AutoLock lock(&m_lock);
  auto it = m_entries.find(key);
  return it == m_entries.end() ? 0 : it->second->state;
}

size_t PendingRequestTable::GetWaitingCount(uint64_t key) {
  qtk::AutoLock lock(&m_lock);
  auto it = m_entries.find(key);
  return it == m_entries.end() ? 0 : it->second->waiting.Count();
}

// Stays 0 until a MarkSent succeeds.
uint64_t PendingRequestTable::GetLastSentTime() {
  qtk::AutoLock lock(&m_lock);
  return m_lastSentMs;
}

}  // namespace maco
