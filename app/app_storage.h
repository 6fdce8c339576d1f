// The storage interface of the application layer: keyed blob stores by
// store type and file name, as the layer's feature caches use them (store
// type 98 holds the POI layouts of the labels). File names are plain names
// inside the store type's directory; an implementation refuses anything
// else.
#pragma once

#include <stdint.h>

#include <map>
#include <string>

namespace orvo_app {

// Store type of the POI layout store files.
inline constexpr int32_t kStoreTypePoiLayout = 98;
// Store type of the smart map's tile cache (one store file per layer).
inline constexpr int32_t kStoreTypeSmartTile = 78;

// Bytes handed to a batch write (not owned by the record).
struct StoreBytes {
  const void* data = nullptr;
  uint32_t size = 0;
};

class IAppStorage {
 public:
  virtual ~IAppStorage() = default;

  // The blob of `key`: true with *bytes (malloc'd, freed by the caller) and
  // *size when one is stored; false, with *bytes null and *size 0, when
  // none is or the store cannot be read.
  virtual bool ReadBlob(int32_t storeType, const std::string& fileName, uint64_t key, void** bytes, uint32_t* size) = 0;
  // Writes every entry (replacing stored ones) as one batch; false when the
  // batch was not written (nothing of it is kept then).
  virtual bool WriteBatch(int32_t storeType, const std::string& fileName,
                          const std::map<uint64_t, StoreBytes>& entries) = 0;
  // Makes what was written durable; false when the file cannot be opened.
  virtual bool CommitFile(int32_t storeType, const std::string& fileName) = 0;
  // Closes and removes the file; false when it was not removed.
  virtual bool DeleteFile(int32_t storeType, const std::string& fileName) = 0;
  // The directory of the store type's files; empty for a type the storage
  // does not keep.
  virtual std::string GetStoreDirectory(int32_t storeType) = 0;
};

// The application-layer object that owns a feature cache and gives it the
// storage.
class IAppStorageOwner {
 public:
  virtual ~IAppStorageOwner() = default;
  // The storage, or null when the application layer has none.
  virtual IAppStorage* GetStorage() = 0;
};

}  // namespace orvo_app
