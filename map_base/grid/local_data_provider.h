// The local data provider of a tile loader and the base of the tile load
// tasks it hands to the thread pool (task proxy 0).
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "map_base/grid/data_provider.h"
#include "map_base/grid/tile_data_record.h"
#include "map_data/online_data/map_data_records.h"
#include "render/base/ref_counted.h"
#include "render/framework/async_task_proxy.h"

namespace vitrel {
class Framework;
class GraphicsResource;
class LoadParameter;
}  // namespace vitrel

namespace maco {

class LocalDataProvider;
class TileLoader;

// A load task of a source: reads the tiles of its resources on a pool
// thread. The provider that handed it over is kept with a reference and told
// when the task ends (in its destructor, on whatever thread drops the last
// reference).
class TileLoadTaskBase : public zrc::AsyncTask {
 public:
  TileLoadTaskBase(vitrel::Framework* framework, int32_t dataType);
  // Ends the task for its provider (EndTask) when it was handed over.
  ~TileLoadTaskBase() override;

  // The provider whose task this is; the hand-over is still to come.
  void SetProvider(LocalDataProvider* provider);
  // Appends a resource to load, with a reference.
  void AddResource(vitrel::GraphicsResource* resource);

  // Called by the provider around the hand-over to the pool.
  void MarkHandedOver() { m_handedOver = true; }
  // The hand-over was refused: the provider is forgotten (and not told at
  // the task's end).
  void DropProvider();

  LocalDataProvider* GetProvider() const { return m_provider.Get(); }
  const std::vector<vitrel::SmartPtr<vitrel::GraphicsResource>>& GetResources() const { return m_resources; }
  int32_t GetDataType() const { return m_dataType; }

 private:
  int32_t m_dataType;
  vitrel::SmartPtr<LocalDataProvider> m_provider;
  std::vector<vitrel::SmartPtr<vitrel::GraphicsResource>> m_resources;
  bool m_handedOver = false;
};

// Reads the tile data the device holds.
class LocalDataProvider : public DataProviderBase {
 public:
  // Makes the load task of a data type for the queue whose first resource is
  // given; null when the source has none.
  using TaskFactory =
      std::function<vitrel::SmartPtr<TileLoadTaskBase>(int32_t dataType, vitrel::GraphicsResource* first)>;

  LocalDataProvider(int32_t dataType, TileLoader* loader, vitrel::Framework* framework);
  ~LocalDataProvider() override;

  // Turns the parameter's request array into one load task and hands it to
  // task proxy 0 of the framework. False for an empty or absent array or
  // when no task is made; true otherwise, also when the proxy refused the
  // task (its resources then stay in state 1 and the provider state is as
  // before).
  bool Load(vitrel::LoadParameter* parameter) override;

  // Placeholder: the load task comes from this factory (the resource's own
  // source is not asked yet); without a factory Load makes no task.
  void SetTaskFactory(TaskFactory factory) { m_taskFactory = std::move(factory); }
  // The proxy the tasks go to: the framework's proxy 0, or the one given
  // here (for a provider without framework).
  void SetTaskProxy(zrc::AsyncTaskProxy* proxy) { m_taskProxy = proxy; }

 private:
  vitrel::SmartPtr<zrc::AsyncTaskProxy> FindTaskProxy() const;

  TaskFactory m_taskFactory;
  vitrel::SmartPtr<zrc::AsyncTaskProxy> m_taskProxy;
};

// Grid data of a tile blob of the data service for the map-core `dataType`:
// key, data access manager of the framework, flags, record state code,
// payload and extra payload, versions and time, terrain variant, blob word
// and language. Placeholder: the payloads are always copied (`copy` is not
// looked at yet) and the content hash is the blob's second version also
// when the blob has an etag.
vitrel::SmartPtr<CZvCommonGridData> MakeGridDataFromBlob(int32_t dataType, vitrel::Framework* framework,
                                                         const veld::mapdata::MapDataBlob& blob, bool copy);
// Grid data of a render-data blob addressed by text for the map-core
// `dataType`; null for an unusable status (usable: 0, 1, and 6 with its
// flag). Placeholder: the payload is always copied and the grid data's key
// is left unset (the text hash key is not built yet).
vitrel::SmartPtr<CZvCommonGridData> MakeGridDataFromRenderBlobEx(vitrel::Framework* framework,
                                                                 const veld::sd::RenderDataBlob& blob,
                                                                 int32_t dataType, bool copy);

}  // namespace maco
