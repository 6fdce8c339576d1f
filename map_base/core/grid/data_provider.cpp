/*
 * Counts a provider's load tasks and derives its state word from that count. BeginTask raises the
 * count before a hand-over; either AbandonTask or EndTask lowers it again. The mutex keeps count
 * and state in step, though Shutdown stores its state without it.
 */
#include "map_base/core/grid/data_provider.h"

#include "map_base/core/grid/cdn_requester.h"
#include "map_base/core/keys/key_list.h"
#include "render/framework/scenes/loader.h"

namespace maco {

// ---------------------------------------------------------------------------
// DataProviderBase

DataProviderBase::DataProviderBase(vitrel::Framework* framework, TileLoader* loader, int32_t dataType)
    : m_framework(framework), m_loader(loader), m_dataType(dataType) {}

DataProviderBase::~DataProviderBase() = default;

void DataProviderBase::MarkBusy() { SetState(kProviderBusy); }

bool DataProviderBase::Load(vitrel::LoadParameter* parameter) {
  (void)parameter;
  return true;
}

bool DataProviderBase::IsLoading() { return false; }

void DataProviderBase::Shutdown() { SetState(kProviderEnded); }

void DataProviderBase::BeginTask() {
  std::lock_guard<std::mutex> lock(m_taskMutex);
  // Only the step from 0 to 1 saves the state; an overlapping task would save 2, and abandoning it
  // last would leave the provider busy.
  if (m_tasksInFlight++ == 0) m_stateBeforeTasks = GetState();
  // Virtual call under a non-recursive mutex: an override that calls GetTasksInFlight would
  // deadlock.
  MarkBusy();
}

void DataProviderBase::AbandonTask() {
  std::lock_guard<std::mutex> lock(m_taskMutex);
  // If Shutdown stored 8 meanwhile, the busy test keeps the saved state from overwriting it.
  if (m_tasksInFlight > 0 && --m_tasksInFlight == 0 && GetState() == kProviderBusy) SetState(m_stateBeforeTasks);
}

void DataProviderBase::EndTask() {
  std::lock_guard<std::mutex> lock(m_taskMutex);
  // With two tasks, the first end leaves 2, the second stores 8.
  if (m_tasksInFlight > 0 && --m_tasksInFlight == 0 && GetState() == kProviderBusy) SetState(kProviderEnded);
}

int32_t DataProviderBase::GetTasksInFlight() {
  std::lock_guard<std::mutex> lock(m_taskMutex);
  return m_tasksInFlight;
}

// ---------------------------------------------------------------------------
// OnlineDataProvider

OnlineDataProvider::OnlineDataProvider(vitrel::Framework* framework, TileLoader* loader, int32_t dataType)
    : DataProviderBase(framework, loader, dataType), m_pending(vitrel::MakeSmart<PendingRequestTable>()) {}

OnlineDataProvider::~OnlineDataProvider() = default;

void OnlineDataProvider::Shutdown() {
  if (m_cdnRequester) m_cdnRequester->Shutdown();
  DataProviderBase::Shutdown();
}

void OnlineDataProvider::SetRequestTiles(KeyList* keys) { (void)keys; }

void OnlineDataProvider::WaitForData(vitrel::GraphicsResource* resource) { m_pending->Register(resource); }

}  // namespace maco
