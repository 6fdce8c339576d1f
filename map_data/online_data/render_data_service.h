// The render data of the online map data service: the data sets of one
// {group id, business id}, read by numeric or by text keys.
//
// A read answers every key from the online store (the id's own store files,
// IOnlineTileStore::readRenderData) and asks the render-data host for the
// keys it lacks, or for all of them when the read is forced: one request
// per read, naming the id and the keys with the versions stored. The
// answer is a tile response envelope (bmd/tile_envelope.h) whose tiles of
// type kEnvelopeRenderDataType are the data sets (key: the numeric key, or
// the text key's position in the request; version; payload and extra
// payload). It is decoded and checked on the tile service's thread, each
// data set filed and told to the render-data observers
// (onNotifyRenderDataSuccess, its bytes valid during the call), then the
// outcome of the request's keys (onNotifyRenderDataResult: 0 for those
// that came, kTileErrorNoTile for the others; a failed request or an
// answer that does not decode: its error code for every key).
//
// Stored layout of a data set (little-endian): magic "RDS1", version,
// time in seconds, payload size, extra size, the CRC-32 of those 20 bytes
// and the two payloads, then the payload and the extra payload. Bytes that
// fail the check read as missing and are asked for again.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "map_data/online_data/map_data_records.h"

namespace veld {

class IDataProvider;

namespace sd {

class IOnlineTileStore;

class RenderDataService {
 public:
  // `provider` (not owned) outlives the service; its tile service sends
  // the requests.
  explicit RenderDataService(IDataProvider* provider);
  // Cancels the requests in flight while the tile service still runs (the
  // provider ends its tile service first, which drops them all).
  ~RenderDataService();
  RenderDataService(const RenderDataService&) = delete;
  RenderDataService& operator=(const RenderDataService&) = delete;

  // Where data sets are filed and read (null: nowhere; reads find none).
  void setStore(std::shared_ptr<IOnlineTileStore> store);

  // For every key of `param`, in order: a blob with the stored data set
  // (status kBlobStatusCurrent, or kBlobStatusRefreshing when the key is
  // forced) or with status kBlobStatusMissing, handed to the param's blob
  // callback and appended to `blobs`; the data lie in `bytes`. Missing and
  // forced keys not yet in flight are requested (not for a local-only
  // read). False (nothing read) without keys or before the tile service
  // runs.
  bool read(const RenderDataReadParam& param, std::vector<RenderDataBlob>* blobs, RenderDataBytes* bytes);
  // Drops every stored data set of the id (the next read asks again).
  bool clear(RenderDataID id);
  // Requests sent and not yet answered.
  size_t inFlightCount() const;

  // The stored form of a data set; false for bytes that fail their check.
  static std::string pack(uint32_t version, uint32_t time, const uint8_t* data, size_t size, const uint8_t* extra,
                          size_t extraSize);
  struct Unpacked {
    uint32_t version = 0;
    uint32_t time = 0;
    size_t dataAt = 0;
    size_t size = 0;
    size_t extraAt = 0;
    size_t extraSize = 0;
  };
  static bool unpack(const std::string& stored, Unpacked* out);

 private:
  class Listener;
  struct Request {
    RenderDataID id;
    SDDataType dataType = 0;
    bool text = false;
    std::vector<uint64_t> keys;
    std::vector<std::string> textKeys;
    std::vector<std::string> flightKeys;
    uint64_t sentAtMs = 0;
    uint64_t serviceRequestId = 0;
    std::unique_ptr<Listener> listener;
  };

  void send(const RenderDataReadParam& param, const std::vector<size_t>& indexes,
            const std::vector<uint32_t>& versions);
  // On the tile service's thread: the answer of request `id`.
  void onAnswer(uint64_t id, const mapdata::MapDataRequestBuffer& buffer);
  void notifyOutcome(const Request& request, const std::vector<size_t>& indexes, int32_t errorCode);
  // Under mutex_: whether the key is being asked for (a request taken for
  // lost is forgotten here).
  bool inFlightLocked(const std::string& flightKey, uint64_t nowMs);

  std::shared_ptr<IOnlineTileStore> store() const;

  IDataProvider* const provider_;
  mutable std::mutex mutex_;
  std::shared_ptr<IOnlineTileStore> store_;
  uint64_t nextId_ = 1;
  std::map<uint64_t, Request> requests_;
  // Keys in flight → the request asking for them.
  std::map<std::string, uint64_t> inFlight_;
};

}  // namespace sd
}  // namespace veld
