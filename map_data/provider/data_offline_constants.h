// Numbers of the offline data manager: offline data types and actions,
// offline file types, the kinds reported to the host's error observer,
// region statuses, and the table of the file types whose observers an update
// of each offline data type tells.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "map_data/paths/data_file_naming.h"

namespace veld {

// Offline data types with a meaning of their own.
constexpr int32_t kOfflineTypeMain = 1;
constexpr int32_t kOfflineTypeRoute = 2;
constexpr int32_t kOfflineTypeSecondRoot = 3;
constexpr int32_t kOfflineTypeAll = 5;
constexpr int32_t kOfflineTypeRouteAll = 6;
constexpr int32_t kOfflineTypeLndsParser = 7;
constexpr int32_t kOfflineTypeSecondLndsParser = 8;
constexpr int32_t kOfflineTypeNoRegion = 9;
constexpr int32_t kOfflineTypeEverything = 10;
constexpr int32_t kOfflineTypeMainKeepHandles = 11;
constexpr int32_t kOfflineTypeRouteKeepHandles = 12;
constexpr int32_t kOfflineTypeRegionSet13 = 13;
constexpr int32_t kOfflineTypeRegionSet14 = 14;
constexpr int32_t kOfflineTypeRegionSet15 = 15;

// Offline actions: 1 to 3 act on one region, 4 on the whole offline store.
constexpr int32_t kOfflineActionRegionFirst = 1;
constexpr int32_t kOfflineActionRegionLast = 3;
constexpr int32_t kOfflineActionWholeStore = 4;

// Offline file types.
// (kOfflineFileMain, kOfflineFileSecondRoot and the lane-level index file
// types are in map_data/data_file_naming.h.)
constexpr int32_t kOfflineFileMainSecond = 2;
constexpr int32_t kOfflineFileRegionVersion = 3;
constexpr int32_t kOfflineFileEngineStamp9A = 15;
constexpr int32_t kOfflineFileEngineStamp9B = 16;
constexpr int32_t kOfflineFileNoRegionA = 17;
constexpr int32_t kOfflineFileNoRegionB = 18;

// Keys of the version stamps that an offline file's model version is
// compared with, and the stamp that stands for an unset one.
constexpr int32_t kStampKeyMain = 1;
constexpr int32_t kStampKeyRegionVersion = 2;
constexpr int32_t kStampKeyEngine9 = 9;
constexpr int32_t kStampKeyOther = 0;
constexpr uint32_t kStampUnset = 0;
constexpr uint32_t kStampDefault = 4;

// Update regions with a status byte, and the statuses.
constexpr uint32_t kOfflineRegionCount = 512;
constexpr uint8_t kRegionUnknown = 0;
constexpr uint8_t kRegionMatches = 1;
constexpr uint8_t kRegionNotMatched = 2;

// The country of every administrative code looked up here.
constexpr int32_t kOfflineCountryCode = 156;

// Error kinds told to the host's error observer.
constexpr int32_t kErrorKindMain = 1;
constexpr int32_t kErrorKindRegion = 2;
constexpr int32_t kErrorKindSecondRoot = 3;  // reports nothing
constexpr int32_t kErrorKindLnds = 6;
constexpr int32_t kErrorKindLndsShare = 6;
constexpr int32_t kErrorKindLndsUrIndex = 7;
constexpr int32_t kErrorKindLndsTileIndex = 8;
constexpr int32_t kErrorKindNoRegion = 9;
constexpr int32_t kErrorKindParser9 = 10;
// With onDataNotMatched: the region does not match.
constexpr int32_t kErrorKindNotMatched = 2;

// Parser types of setDataParserError.
constexpr int32_t kParserTypeRegion = 2;
constexpr int32_t kParserTypeSilent = 4;
constexpr int32_t kParserTypeNoRegion = 8;
constexpr int32_t kParserType9 = 9;
// (The tile ids of setDataParserError with a meaning, kReportDamagedTile
// and kReportVersionMismatch, are in map_data/data_accessor_constants.h.)

// Value handed to the accessors' cache drop for a whole-store update.
constexpr int32_t kDropAllRegions = -1;

// The lane-level index files, tested in this order.
constexpr const char* kLndsShareFile = "share.kpz";
constexpr const char* kLndsUrIndexFile = "ur_tile_index.kpz";
constexpr const char* kLndsTileIndexFile = "data_tile_index_v4.kpz";
// Lane-level files under this directory are reported with onDataOpenErrorInH.
constexpr const char* kLndsHDirectory = "/h/";

// The offline file types whose observers an update of an offline data type
// tells, in order.
struct OfflineFileTypeList {
  const int32_t* types;
  size_t count;
  const int32_t* begin() const { return types; }
  const int32_t* end() const { return types + count; }
};

namespace offline_tables {
constexpr int32_t kMain[] = {1, 2};
constexpr int32_t kRoute[] = {1, 2, 3, 5, 6};
constexpr int32_t kSecondRoot[] = {4};
constexpr int32_t kAll[] = {1, 2, 3, 4, 5, 6, 8, 9};
constexpr int32_t kRegion[] = {1, 2, 3, 4, 5, 6};
constexpr int32_t kNoRegion[] = {17, 18};
constexpr int32_t kEverything[] = {1, 2, 3, 4, 5, 6, 8, 9, 14, 15, 16};
constexpr int32_t kSet13[] = {1, 2, 3, 4, 5, 6, 15, 16};
constexpr int32_t kSet14[] = {1, 2, 3, 4, 5, 6, 9, 15, 16};
constexpr int32_t kSet15[] = {1, 2, 3, 4, 5, 6, 8, 9, 15, 16};

template <size_t N>
constexpr OfflineFileTypeList list(const int32_t (&types)[N]) {
  return OfflineFileTypeList{types, N};
}
}  // namespace offline_tables

inline OfflineFileTypeList offlineObserverFileTypes(int32_t offlineDataType) {
  using namespace offline_tables;
  switch (offlineDataType) {
    case kOfflineTypeMain:
    case kOfflineTypeMainKeepHandles:
      return list(kMain);
    case kOfflineTypeRoute:
    case kOfflineTypeRouteKeepHandles:
      return list(kRoute);
    case kOfflineTypeSecondRoot:
      return list(kSecondRoot);
    case kOfflineTypeAll:
      return list(kAll);
    case kOfflineTypeRouteAll:
      return list(kRegion);
    case kOfflineTypeLndsParser:
    case kOfflineTypeSecondLndsParser:
      return OfflineFileTypeList{nullptr, 0};
    case kOfflineTypeNoRegion:
      return list(kNoRegion);
    case kOfflineTypeEverything:
      return list(kEverything);
    case kOfflineTypeRegionSet13:
      return list(kSet13);
    case kOfflineTypeRegionSet14:
      return list(kSet14);
    case kOfflineTypeRegionSet15:
      return list(kSet15);
    default:
      return list(kRegion);
  }
}

}  // namespace veld
