// The local data providers: they read the tile data the device already
// holds, through the view's data access manager.
//
//  - The loader's provider (LocalDataProvider::Load) turns a local queue
//    into one load task of the resources' source and hands it to task proxy
//    0, the view's thread pool.
//  - A load task, on a pool thread, makes a provider of its data type for
//    one call and reads the stored blobs of its keys (LoadDataByListener);
//    each result reaches a listener as a tile data record, or as null when
//    the key has no usable data.
//  - LocalRenderDataProvider reads render data, the data sets of a
//    {group id, business id}, by numeric or by text keys.
//
// Ownership of the tile bytes: the data service keeps the buffers of the
// blobs it hands out and frees them itself, so every record built here holds
// its own copy of the payload and the extra payload; no buffer is ever freed
// by both.
//
// Threads: one provider serves one load at a time (its loads are
// serialised). The data service calls the blob callbacks during the load
// call; the listener is installed for that call only and is cleared, after
// any listener call in progress has returned, before the call returns.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "map_base/core/grid/data_provider.h"
#include "map_base/core/grid/local_data_constants.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_data/online_data/map_data_records.h"
#include "render/base/ref_counted.h"
#include "render/framework/tasks/framework_task.h"
#include "render/framework/tasks/task.h"

namespace vitrel {
class Framework;
class GraphicsResource;
class LoadParameter;
}  // namespace vitrel

namespace maco {

class LocalDataProvider;
class TileLoader;

// A caller's description of a local load.
struct LocalDataParameter {
  // Grid key of a single load (LoadSingle).
  uint64_t key = 0;
  // Map-core data type.
  int32_t dataType = 0;
  // Only logged.
  int32_t geoType = 0;
  // The zoom level; its low byte goes to the data service.
  int32_t zoom = 0;
  // Render-data set.
  uint32_t groupId = 0;
  uint32_t businessId = 0;
  // Handed to the data service in swapped order.
  int32_t value1 = 0;
  int32_t value2 = 0;
  std::string language = kDefaultLoadLanguage;
  std::string secondText;
  // LoadSingle tries the hook by key first.
  bool preferKeyHook = false;
  // Set: request kind 1 (local and online), and LoadSingle may use the hook
  // by key and level. Clear: request kind 4.
  bool kindFlag = false;
  // Request every key online (bit 0 of the request flags).
  bool forceRequest = false;
  // LoadMultiRenderDataEx installs its blob callback only when set.
  bool listenForTextKeys = true;
  // Copied into render-data queries when not null.
  const char* theme = nullptr;
};

// Receives the result of one key: its index in the load's key list and its
// record, or null when the key has no usable data. The record is valid for
// the call; a listener that keeps it takes a reference.
using OnDataListener = std::function<void(int32_t index, CZvCommonGridData* data)>;

// A load task of a source: reads the tiles of its resources on a pool
// thread. The provider that handed it over is kept with a reference and told
// when the task ends (in its destructor, on whatever thread drops the last
// reference).
class TileLoadTaskBase : public zrc::AsyncTask {
 public:
  // Receives one resource of the task with its record (null: no usable
  // data).
  using TileCallback = std::function<void(vitrel::GraphicsResource* resource, CZvCommonGridData* data)>;

  // A load of category 1, priority 0, without a type of its own.
  TileLoadTaskBase(vitrel::Framework* framework, int32_t dataType);
  // With the three task words the proxies see (category, priority, type).
  TileLoadTaskBase(vitrel::Framework* framework, int32_t dataType, int32_t category, int32_t priority, int32_t type);
  // When no worker took the task (it was refused, or dropped unrun), sends
  // its resources still queued (state 1) back to state 0; then ends the task
  // for its provider (EndTask) when it was handed over.
  ~TileLoadTaskBase() override;

  // The provider whose task this is; the hand-over is still to come.
  virtual void SetProvider(LocalDataProvider* provider);
  // Appends a resource to load, with a reference.
  virtual void AddResource(vitrel::GraphicsResource* resource);

  // Called by the provider around the hand-over to the pool.
  void MarkHandedOver() { m_handedOver = true; }
  // The hand-over was refused: the provider is forgotten (and not told at
  // the task's end).
  void DropProvider();

  LocalDataProvider* GetProvider() const { return m_provider.Get(); }
  const std::vector<vitrel::SmartPtr<vitrel::GraphicsResource>>& GetResources() const { return m_resources; }
  int32_t GetDataType() const { return m_dataType; }
  vitrel::Framework* GetFramework() const { return m_framework; }

 protected:
  // Reads the stored tiles of the task's resources (their keys, in order)
  // through a provider of the task's data type made for this call, with
  // `parameter` (its data type set to the task's). Every resource is handed
  // to `onTile` exactly once, in the order the data service reports them,
  // with its record or with null (no usable data, or not reported at all);
  // the unreported ones come last. Answers the data service's result.
  bool LoadLocalTiles(LocalDataParameter& parameter, const TileCallback& onTile);

 private:
  vitrel::Framework* m_framework;
  int32_t m_dataType;
  vitrel::SmartPtr<LocalDataProvider> m_provider;
  std::vector<vitrel::SmartPtr<vitrel::GraphicsResource>> m_resources;
  bool m_handedOver = false;
};

// Read modes of a local provider (SetReadMode).
inline constexpr int32_t kLocalReadAsParameter = 0;
inline constexpr int32_t kLocalReadLocalAndOnline = 1;
inline constexpr int32_t kLocalReadLocalOnly = 2;

// Reads the tile data the device holds.
class LocalDataProvider : public DataProviderBase {
 public:
  // `loader` owns the provider (null for the providers of load tasks).
  LocalDataProvider(int32_t dataType, TileLoader* loader, vitrel::Framework* framework);
  ~LocalDataProvider() override;

  // Turns the parameter's request array into one load task of the first
  // resource's source (for that resource's data type) and hands it to task
  // proxy 0 of the framework; the provider is busy (state 2) while the task
  // exists. False for an empty or absent array. When no task is made or the
  // proxy refuses it, every resource of the array still queued (state 1)
  // goes back to state 0, so that its grid requests it again, the provider
  // state stays as it was, and the answer is false.
  bool Load(vitrel::LoadParameter* parameter) override;

  // One record for `parameter.key` from the single-load hooks (see the
  // hooks); null when they have none. A found record gets the key.
  virtual vitrel::SmartPtr<CZvCommonGridData> LoadSingle(LocalDataParameter& parameter);

  // Reads the stored blobs of `keys` from the data service and hands each
  // result to `listener` during the call (OnGetTileBlob). The three vectors
  // are moved into the query: afterwards they are empty. Answers the data
  // service's result (false without data access manager).
  virtual bool LoadDataByListener(LocalDataParameter& parameter, std::vector<uint64_t>& keys,
                                  std::vector<bool>& forceFlags, std::vector<uint32_t>& versions,
                                  OnDataListener listener);

  // The single-load hooks: by key, and by key and level. None here.
  virtual vitrel::SmartPtr<CZvCommonGridData> LoadSingleByKey(uint64_t key, LocalDataParameter& parameter);
  virtual vitrel::SmartPtr<CZvCommonGridData> LoadSingleByKeyAndLevel(uint64_t key, int32_t level,
                                                                      LocalDataParameter& parameter);

  // The blob callback of LoadDataByListener: result `index` of the load.
  // With a listener installed, a usable blob (status 0 or 1, or status 6
  // with its flag) becomes a record of the provider's data type, marked as
  // needing online data for status 6; any other blob reaches the listener
  // as null.
  void OnGetTileBlob(int32_t index, const veld::mapdata::MapDataBlob& blob);

  // The read mode of the provider's stored-data reads: 0 (the default) as
  // each load's parameter says (its kind flag), kLocalReadLocalAndOnline
  // the data service may fetch what the device lacks, kLocalReadLocalOnly
  // only what the device holds is read.
  void SetReadMode(int32_t mode) { m_readMode.store(mode, std::memory_order_relaxed); }
  int32_t GetReadMode() const { return m_readMode.load(std::memory_order_relaxed); }
  // The data service's request kind of a read with `parameter`.
  int32_t ReadKind(const LocalDataParameter& parameter) const;

  // The proxy the tasks go to: the framework's proxy 0, or the one given
  // here (for a provider without framework).
  void SetTaskProxy(vitrel::Task* proxy) { m_taskProxy = proxy; }

 protected:
  // Installs the listener of one load call and clears it again; clearing
  // waits for a listener call in progress.
  void InstallListener(OnDataListener listener);
  void ClearListener();
  // Calls the installed listener with (index, the record `make` builds);
  // nothing (and `make` is not called) without one.
  void NotifyListener(int32_t index, const std::function<vitrel::SmartPtr<CZvCommonGridData>()>& make);
  // Serialises the loads of one provider.
  std::mutex& LoadMutex() { return m_loadMutex; }
  // The load task of the source of `first`, or null: by default for a grid
  // resource whose grid still exists; a provider whose loader also loads
  // other resources (index tiles) makes their tasks.
  virtual vitrel::SmartPtr<TileLoadTaskBase> MakeLoadTask(vitrel::GraphicsResource* first) const;

 private:
  vitrel::SmartPtr<vitrel::Task> FindTaskProxy() const;

  vitrel::SmartPtr<vitrel::Task> m_taskProxy;
  std::atomic<int32_t> m_readMode{0};
  std::mutex m_loadMutex;
  std::mutex m_listenerMutex;
  OnDataListener m_listener;
};

// Reads render data: the data sets of a {group id, business id}.
class LocalRenderDataProvider : public LocalDataProvider {
 public:
  LocalRenderDataProvider(int32_t dataType, TileLoader* loader, vitrel::Framework* framework);
  ~LocalRenderDataProvider() override;

  // Queries the render data of numeric `keys` (with their force flags and
  // force ids; the three vectors are moved into the query and are empty
  // afterwards). Each result reaches `listener` during the call. On success
  // with `out` given and an empty listener, `out` receives the records (null
  // for unusable results), or, when the data service answered nothing, is
  // resized to the number of keys with nulls. A failed query is reported
  // (error log and host log sink) and leaves `out` as it was. Answers the
  // query's result.
  virtual bool LoadMultiRenderData(LocalDataParameter& parameter, std::vector<uint64_t>& keys,
                                   std::vector<bool>& forceFlags, std::vector<uint32_t>& forceIds,
                                   OnDataListener listener, std::vector<vitrel::SmartPtr<CZvCommonGridData>>* out);
  // The same by text data keys with their tile ids (both moved into the
  // query); the blob callback is installed only when the parameter's
  // listen-for-text-keys flag is set.
  virtual bool LoadMultiRenderDataEx(LocalDataParameter& parameter, std::vector<std::string>& dataKeys,
                                     std::vector<std::string>& tileIds, OnDataListener listener,
                                     std::vector<vitrel::SmartPtr<CZvCommonGridData>>* out);

  // The blob callbacks of the two queries.
  void OnGetRenderBlob(int32_t index, const veld::sd::RenderDataBlob& blob);
  void OnGetRenderBlobEx(int32_t index, const veld::sd::RenderDataBlob& blob);
};

// True for a blob status with usable data: 0 or 1, or 6 with its status-6
// flag.
bool IsUsableBlobStatus(int32_t status, uint8_t status6Flag);

// The record of a stored or online tile blob for `dataType`: guid = the
// blob's key, the view's data access manager, status code 4/6/5 for blob
// status 0/1/other, the payload (then OnDataSet) and the extra payload,
// version, content hash (of the etag, else the blob's second version),
// time, flags, blob word and language. The record holds copies of the
// payloads whatever `copy` says: the data service keeps and frees the
// blob's buffers. A payload larger than a record can describe is dropped.
vitrel::SmartPtr<CZvCommonGridData> MakeGridDataFromBlob(int32_t dataType, vitrel::Framework* framework,
                                                         const veld::mapdata::MapDataBlob& blob, bool copy);
// The record of a key the server has no tile for (blob status
// kBlobStatusNoTile): no data, guid = the blob's key, its language.
vitrel::SmartPtr<CZvCommonGridData> MakeNoDataRecord(int32_t dataType, vitrel::Framework* framework,
                                                     const veld::mapdata::MapDataBlob& blob);
// The record of a render-data blob for the provider's data type (guid = the
// blob's numeric key); null for an unusable status.
vitrel::SmartPtr<CZvCommonGridData> MakeGridDataFromRenderBlob(const DataProviderBase* provider,
                                                               const veld::sd::RenderDataBlob& blob);
// The same for `dataType`, with guid = the key of the blob's text data key
// (veld::StringToHashKey). The payload is copied whatever `copy` says.
vitrel::SmartPtr<CZvCommonGridData> MakeGridDataFromRenderBlobEx(vitrel::Framework* framework,
                                                                 const veld::sd::RenderDataBlob& blob, int32_t dataType,
                                                                 bool copy);

}  // namespace maco
