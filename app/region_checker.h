// Tells whether the device's location lies in one of two built-in regions
// and answers listeners with the region's code once a valid location is
// known.
#pragma once

#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/app_context.h"

namespace orvo_app {

// Answered once with the region code of the location, then released.
class IRegionListener {
 public:
  virtual ~IRegionListener() {}
  virtual void onRegion(int32_t code) = 0;
  // Called right after onRegion; the checker no longer uses the listener.
  virtual void release() = 0;
};

class RegionChecker : public IRegionChecker {
 public:
  // Codes handed to listeners.
  static constexpr int32_t kOutside = 1;
  static constexpr int32_t kRegionA = 2;
  static constexpr int32_t kRegionB = 3;
  // The location before any was set.
  static constexpr double kUnknownCoordinate = -999999.0;

  RegionChecker();
  ~RegionChecker() override;
  RegionChecker(const RegionChecker&) = delete;
  RegionChecker& operator=(const RegionChecker&) = delete;

  // Queues `listener` (not owned; null is ignored). When the location is
  // known and no evaluation is under way, evaluates at once on the calling
  // thread; otherwise a later evaluation answers it.
  virtual void requestRegion(IRegionListener* listener);

  // Stores the location; a valid one (both absolute values at most 180)
  // is evaluated at once on the calling thread.
  void setLocation(double longitude, double latitude) override;
  // True when the point lies in region A or region B.
  bool inAnyRegion(double longitude, double latitude) override;
  // The region code of a point: 2 in region A, 3 in region B, else 1.
  int32_t regionCodeOf(double longitude, double latitude);

  // The built-in outlines: "lon,lat" vertices separated by ";", the last
  // equal to the first.
  static const char* const kRegionAOutline;
  static const char* const kRegionBOutline;

 private:
  struct Region {
    struct Vertex {
      double x = 0.0;
      double y = 0.0;
    };
    std::vector<Vertex> vertices;
    double minX = 999999.0;
    double maxX = -999999.0;
    double minY = 999999.0;
    double maxY = -999999.0;

    void parse(const char* text);
    bool contains(double x, double y) const;
  };

  void loadRegions();
  void evaluate();

  std::mutex mutex_;
  std::vector<IRegionListener*> pending_;
  bool evaluating_ = false;
  std::once_flag loadOnce_;
  Region regionA_;
  Region regionB_;
  // Guarded by mutex_: the location is written and read on any thread.
  double longitude_ = kUnknownCoordinate;
  double latitude_ = kUnknownCoordinate;
};

}  // namespace orvo_app
