// The lane-level data managers of a lane-level data provider (map, guide,
// position and VAE kinds), the lane-level accessor each of them reads
// through, and the lane-level tile content parser, the index of the
// lane-level tiles that the provider and the offline data manager consult.
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>

namespace veld {

class IDataProvider;

namespace lnds {

// Kinds of lane-level data managers.
constexpr int32_t kLndsManagerMap = 0;
constexpr int32_t kLndsManagerPos = 1;
constexpr int32_t kLndsManagerGuide = 2;
constexpr int32_t kLndsManagerVAE = 3;

// Parser type of the provider's lane-level tile content parser.
constexpr int32_t kLndsContentParserMain = 0;

// The accessor through which a lane-level manager reads its tiles.
//
// Placeholder: keeps the standard-map provider and the content text it is
// given; reads no tiles, so nothing is ever pending.
class LndsDataAccessor {
 public:
  LndsDataAccessor() = default;
  LndsDataAccessor(const LndsDataAccessor&) = delete;
  LndsDataAccessor& operator=(const LndsDataAccessor&) = delete;

  // The standard-map provider (not owned) whose offline mapping tiles the
  // accessor may read.
  void setSDDataProvider(IDataProvider* provider) { sdProvider_.store(provider); }
  IDataProvider* getSDDataProvider() const { return sdProvider_.load(); }
  void setContentText(const std::string& text);
  std::string contentText() const;
  // Reads in progress.
  int32_t getPendingCount() const { return 0; }

 private:
  std::atomic<IDataProvider*> sdProvider_{nullptr};
  mutable std::mutex mutex_;
  std::string contentText_;
};

// Placeholder: keeps its provider, kind and content text and hands the
// text to its accessor; registers no lane-level data sources and requests
// no tiles, so nothing is ever in flight.
class LndsDataManagerImpl {
 public:
  LndsDataManagerImpl() = default;
  LndsDataManagerImpl(const LndsDataManagerImpl&) = delete;
  LndsDataManagerImpl& operator=(const LndsDataManagerImpl&) = delete;

  // The lane-level provider (not owned) outlives the manager.
  void setDataProvider(IDataProvider* provider) { provider_ = provider; }
  IDataProvider* getDataProvider() const { return provider_; }
  // kLndsManagerMap, kLndsManagerPos, kLndsManagerGuide or kLndsManagerVAE.
  void setManagerType(int32_t type) { managerType_ = type; }
  int32_t getManagerType() const { return managerType_; }
  // An empty text is ignored; any other is kept and handed to the accessor.
  void setContentText(const std::string& text);
  std::string contentText() const { return accessor_.contentText(); }
  // The accessor's pending reads plus the manager's own requests.
  int32_t getInFlightCount() const { return accessor_.getPendingCount(); }
  LndsDataAccessor* getLndsDataAccessor() { return &accessor_; }

 private:
  IDataProvider* provider_ = nullptr;
  int32_t managerType_ = kLndsManagerMap;
  LndsDataAccessor accessor_;
};

// Placeholder: loads no content index, so no request is near a city, no
// city is listed and nobody is ever using the content.
class LndsTileContentParser {
 public:
  explicit LndsTileContentParser(int32_t parserType = kLndsContentParserMain) : parserType_(parserType) {}
  virtual ~LndsTileContentParser() = default;
  LndsTileContentParser(const LndsTileContentParser&) = delete;
  LndsTileContentParser& operator=(const LndsTileContentParser&) = delete;

  // Readers using the loaded content index now.
  virtual int32_t getUserCount() const { return userCount_.load(); }

  void setDataProvider(IDataProvider* provider) { provider_ = provider; }
  IDataProvider* getDataProvider() const { return provider_; }
  int32_t getParserType() const { return parserType_; }
  bool isRequestLndsNearCities(int32_t x, int32_t y, uint32_t level, uint32_t radius, uint32_t* firstCity,
                               uint32_t* secondCity);
  // The number of cities of `kind`; *cities receives a list allocated with
  // malloc (null when there are none).
  int32_t getCities(int32_t kind, uint32_t** cities);
  // Releases the loaded content index; it is loaded again on the next use.
  void uninitTileContent() {}

 private:
  const int32_t parserType_;
  IDataProvider* provider_ = nullptr;
  std::atomic<int32_t> userCount_{0};
};

}  // namespace lnds
}  // namespace veld
