// Built-in hosts, paths and texts of the engine's network service.
#pragma once

#include <stdint.h>

namespace lbs {
namespace network {

// Built-in hosts (scheme and host, no trailing "/").
inline constexpr char kDefaultMapTileHost[] = "https://mps.map-tiles.invalid";
inline constexpr char kRenderServerHost[] = "https://render-server.map-tiles.invalid";
inline constexpr char kPositionLogHost[] = "https://poslog.map-tiles.invalid";
inline constexpr char kLaneDataVersionHost[] = "https://lnds-version.map-tiles.invalid";
inline constexpr char kLaneDataHost[] = "https://lnds.map-tiles.invalid";
inline constexpr char kLaneDataBackupHost[] = "https://lnds-backup.map-tiles.invalid";

// Paths.
inline constexpr char kVectorMapPath[] = "/ws/mps/vmap/";
inline constexpr char kRttPath[] = "/ws/mps/rtt/";
inline constexpr char kRenderServerMapPath[] = "/v1/render/server/map/";
inline constexpr char kRenderServerRttPath[] = "/v1/render/server/rtt/";
inline constexpr char kLogUploadPath[] = "/ws/shield/rdr/log/upload";
inline constexpr char kPositionLogPath[] = "/rest/lbs/pos/log/upload";
inline constexpr char kLaneDataVersionPath[] = "/ws/render/lnds/version/";
inline constexpr char kBaseMapTileMarker[] = "ws/render/bmd/tile";
inline constexpr char kI18nOn[] = "i18nVer=1&";
inline constexpr char kI18nOff[] = "i18nVer=0&";
// Form parameter never put into a form body.
inline constexpr char kChannelParam[] = "channel";

// Host keys of the relay's host table.
inline constexpr char kHostKeyMps[] = "ozk.mps";
inline constexpr char kHostKeyM5[] = "ozk.m5";
inline constexpr char kHostKeyRender[] = "ozk.render";
inline constexpr char kHostKeyHttpRender[] = "http.render";

// Texts of reported failures.
inline constexpr char kOpenRequestFailed[] = "open map request failed";
inline constexpr char kNoNetwork[] = "no network";
inline constexpr char kNoDownloadFile[] = "download file not created";

// Statuses.
inline constexpr uint16_t kHttpOk = 200;
inline constexpr uint16_t kHttpNotModified = 304;
// Nanoseconds per millisecond.
inline constexpr int64_t kNanosPerMilli = 1000000;

}  // namespace network
}  // namespace lbs
