#include "map_modules/framework/device/canvas_view_manager.h"

namespace veld {

// ---------------------------------------------------------------------------
// Command channel and sink

void CCanvasCommandChannel::commit() {
  m_channel.commit();
  // The new write list is the one the GL thread never took (or an empty
  // one); its commands go now. clear() keeps the capacity for the next frame.
  m_channel.writeSlot().clear();
}

void CCanvasCommandChannel::execute(int32_t arg) {
  for (const vitrel::SmartPtr<CCanvasCommand>& command : m_channel.readSlot()) {
    if (command != nullptr) command->execute(arg);
  }
}

void CCanvasCommandSink::append(CCanvasCommand* command) {
  if (command == nullptr || m_channel == nullptr) return;
  m_channel->writeList().push_back(vitrel::SmartPtr<CCanvasCommand>(command));
}

// ---------------------------------------------------------------------------
// Manager

CCanvasViewManager::CCanvasViewManager() : m_lists(kDeviceLists) { qtk::RWLockInit(&m_lock); }

CCanvasViewManager::~CCanvasViewManager() {
  m_lists.clear();
  qtk::RWLockDestroy(&m_lock);
}

bool CCanvasViewManager::addCanvasView(int32_t deviceId, CCanvasView* view) {
  if (!validDevice(deviceId) || view == nullptr) return false;
  CanvasViewEntry entry;
  entry.view = view;
  entry.slot = vitrel::MakeSmart<CanvasViewSlot>();
  entry.slot->view = view;
  entry.channel = vitrel::SmartPtr<CCanvasCommandChannel>::Adopt(new CCanvasCommandChannel());
  qtk::RWLockWriteLock(&m_lock);
  m_lists[static_cast<size_t>(deviceId)].push_back(std::move(entry));
  qtk::RWLockUnlock(&m_lock);
  return true;
}

int32_t CCanvasViewManager::getCanvasViewCount(int32_t deviceId) {
  if (!validDevice(deviceId)) return 0;
  qtk::RWLockReadLock(&m_lock);
  const int32_t count = static_cast<int32_t>(m_lists[static_cast<size_t>(deviceId)].size());
  qtk::RWLockUnlock(&m_lock);
  return count;
}

CCanvasView* CCanvasViewManager::getCanvasView(int32_t deviceId, int32_t index) {
  return getCanvasEntry(deviceId, index).view;
}

CanvasViewEntry CCanvasViewManager::getCanvasEntry(int32_t deviceId, int32_t index) {
  CanvasViewEntry entry;
  if (!validDevice(deviceId) || index < 0) return entry;
  qtk::RWLockReadLock(&m_lock);
  const std::vector<CanvasViewEntry>& list = m_lists[static_cast<size_t>(deviceId)];
  if (static_cast<size_t>(index) < list.size()) entry = list[static_cast<size_t>(index)];
  qtk::RWLockUnlock(&m_lock);
  return entry;
}

bool CCanvasViewManager::containsCanvasView(CCanvasView* view) {
  bool found = false;
  qtk::RWLockReadLock(&m_lock);
  for (const std::vector<CanvasViewEntry>& list : m_lists) {
    for (const CanvasViewEntry& entry : list) {
      if (entry.view == view) {
        found = true;
        break;
      }
    }
    if (found) break;
  }
  qtk::RWLockUnlock(&m_lock);
  return found;
}

namespace {

// Lets go of the view of a removed entry: waits for a call in progress (it
// holds the slot's mutex) and leaves the slot empty for frames that copied
// the entry before it was removed.
void ReleaseSlot(CanvasViewEntry& entry) {
  if (entry.slot == nullptr) return;
  std::lock_guard<std::mutex> lock(entry.slot->mutex);
  entry.slot->view = nullptr;
}

}  // namespace

int32_t CCanvasViewManager::removeCanvasView(CCanvasView* view) {
  // The slot is let go of after the list lock: a frame that copied the entry
  // keeps its own references and finds the slot empty.
  CanvasViewEntry removed;
  int32_t deviceId = -1;
  qtk::RWLockWriteLock(&m_lock);
  for (size_t d = 0; d < m_lists.size() && deviceId < 0; ++d) {
    std::vector<CanvasViewEntry>& list = m_lists[d];
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].view != view) continue;
      removed = std::move(list[i]);
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      deviceId = static_cast<int32_t>(d);
      break;
    }
  }
  qtk::RWLockUnlock(&m_lock);
  ReleaseSlot(removed);
  return deviceId;
}

std::vector<CCanvasView*> CCanvasViewManager::clearCanvasViews(int32_t deviceId) {
  std::vector<CCanvasView*> views;
  if (!validDevice(deviceId)) return views;
  std::vector<CanvasViewEntry> removed;
  qtk::RWLockWriteLock(&m_lock);
  removed.swap(m_lists[static_cast<size_t>(deviceId)]);
  qtk::RWLockUnlock(&m_lock);
  views.reserve(removed.size());
  for (CanvasViewEntry& entry : removed) {
    ReleaseSlot(entry);
    views.push_back(entry.view);
  }
  return views;
}

void CCanvasViewManager::recordFrame(int32_t deviceId) {
  if (!validDevice(deviceId)) return;
  // Entries are fetched one by one under the read lock, so that a canvas
  // view may be added or removed while others record; each view is called
  // under its slot's mutex while the slot still holds it.
  for (int32_t i = 0;; ++i) {
    CanvasViewEntry entry = getCanvasEntry(deviceId, i);
    if (entry.view == nullptr && entry.channel == nullptr) break;
    if (entry.slot == nullptr || entry.channel == nullptr) continue;
    CCanvasCommandSink sink(entry.channel.Get());
    std::lock_guard<std::mutex> lock(entry.slot->mutex);
    if (entry.slot->view != nullptr) entry.slot->view->recordCommands(&sink);
  }
  for (int32_t i = 0;; ++i) {
    CanvasViewEntry entry = getCanvasEntry(deviceId, i);
    if (entry.channel == nullptr) break;
    entry.channel->commit();
  }
}

int32_t CCanvasViewManager::fetchFrame(int32_t deviceId) {
  if (!validDevice(deviceId)) return 0;
  int32_t fetched = 0;
  for (;; ++fetched) {
    CanvasViewEntry entry = getCanvasEntry(deviceId, fetched);
    if (entry.channel == nullptr) break;
    entry.channel->fetch();
  }
  return fetched;
}

void CCanvasViewManager::executeFrame(int32_t deviceId, int32_t arg) {
  if (!validDevice(deviceId)) return;
  for (int32_t i = 0;; ++i) {
    CanvasViewEntry entry = getCanvasEntry(deviceId, i);
    if (entry.channel == nullptr) break;
    entry.channel->execute(arg);
  }
}

void CCanvasViewManager::changeScale(int32_t deviceId, float scale) {
  if (!validDevice(deviceId)) return;
  for (int32_t i = 0;; ++i) {
    CanvasViewEntry entry = getCanvasEntry(deviceId, i);
    if (entry.view == nullptr) break;
    std::lock_guard<std::mutex> lock(entry.slot->mutex);
    if (entry.slot->view != nullptr) entry.slot->view->changeScale(scale);
  }
}

}  // namespace veld
