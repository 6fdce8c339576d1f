// The bases of the data providers a tile loader hands its queues to:
// DataProviderBase (the provider state word) and OnlineDataProvider (the
// pending-request table and the CDN path).
//
// Provider states: 1 constructed, no load task in flight; 2 busy, a load task
// of the provider has been accepted by task proxy 0; 8 its last load task has
// ended, or the provider was shut down. The word is atomic: the logic thread
// stores 2 before a task is handed over and the task's end on a pool thread
// stores 8.
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>

#include "map_base/core/grid/pending_request_table.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class GraphicsResource;
class LoadParameter;
}  // namespace vitrel

namespace maco {

class CDNRequester;
class KeyList;
class TileLoader;

inline constexpr int32_t kProviderIdle = 1;
inline constexpr int32_t kProviderBusy = 2;
inline constexpr int32_t kProviderEnded = 8;

class DataProviderBase : public vitrel::RefCounted {
 public:
  // `loader` owns the provider (null for providers of a load task); not
  // referenced.
  DataProviderBase(vitrel::Framework* framework, TileLoader* loader, int32_t dataType);
  ~DataProviderBase() override;
  DataProviderBase(const DataProviderBase&) = delete;
  DataProviderBase& operator=(const DataProviderBase&) = delete;

  // Sets the state to 2.
  virtual void MarkBusy();
  // Base: true.
  virtual bool Load(vitrel::LoadParameter* parameter);
  // Base: false.
  virtual bool IsLoading();
  // Sets the state to 8.
  virtual void Shutdown();

  // A load task is about to be handed over: counts it in flight and marks
  // the provider busy (MarkBusy) before the hand-over, so that the end of a
  // quick task can never be overtaken by the busy mark.
  void BeginTask();
  // The hand-over was refused: the task leaves the count and, when no other
  // task is in flight, the state goes back to what it was before BeginTask.
  void AbandonTask();
  // A handed-over task ended (its destructor): when it was the last one in
  // flight and the provider is still busy, the state becomes 8.
  void EndTask();

  int32_t GetState() const { return m_state.load(std::memory_order_acquire); }
  int32_t GetTasksInFlight();
  vitrel::Framework* GetFramework() const { return m_framework; }
  TileLoader* GetLoader() const { return m_loader; }
  int32_t GetDataType() const { return m_dataType; }

 protected:
  void SetState(int32_t state) { m_state.store(state, std::memory_order_release); }

 private:
  vitrel::Framework* m_framework;
  TileLoader* m_loader;
  int32_t m_dataType;
  std::atomic<int32_t> m_state{kProviderIdle};
  // Guards the in-flight count and the state changes of the task hand-over.
  std::mutex m_taskMutex;
  int32_t m_tasksInFlight = 0;
  int32_t m_stateBeforeTasks = kProviderIdle;
};

class OnlineDataProvider : public DataProviderBase {
 public:
  OnlineDataProvider(vitrel::Framework* framework, TileLoader* loader, int32_t dataType);
  // Releases the CDN requester and the pending-request table.
  ~OnlineDataProvider() override;

  // The CDN path: false (a refusal: the loader sends the resources back to
  // state 3) without requests, with the CDN path disabled, or when the
  // source of the first resource does not ask for it (its GetFlag); the
  // parameter's source becomes that source. Otherwise the CDN requester
  // (made on first use) requests the resources and answers. Defined with
  // the requester (data_provider_cdn.cpp).
  bool Load(vitrel::LoadParameter* parameter) override;
  // Shuts the CDN requester down when there is one, then the base.
  void Shutdown() override;
  // The keys the view wants now. Empty here.
  virtual void SetRequestTiles(KeyList* keys);

  // Registers `resource` in the pending-request table.
  void WaitForData(vitrel::GraphicsResource* resource);
  PendingRequestTable* GetPendingRequests() const { return m_pending.Get(); }

  bool IsCdnEnabled() const { return m_cdnEnabled != 0; }
  void SetCdnEnabled(bool enabled) { m_cdnEnabled = enabled ? 1 : 0; }
  // Null until the CDN path was first taken.
  CDNRequester* GetCdnRequester() const { return m_cdnRequester.Get(); }

 private:
  int32_t m_cdnEnabled = 1;
  vitrel::SmartPtr<CDNRequester> m_cdnRequester;
  vitrel::SmartPtr<PendingRequestTable> m_pending;
};

}  // namespace maco
