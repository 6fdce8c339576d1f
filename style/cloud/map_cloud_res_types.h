// Shared records of the cloud resources: resource and package types,
// download states of a bundle, and a downloaded bundle's message.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace style_cloud {

// Resource type of a cloud bundle: 1 main bundle (styles, icons), 2 static,
// 3 earth, 4 shader; dynamic bundles use types above 100 (custom style key k
// uses k + 100).
using MapCloudResType = uint32_t;

// Package type of a package's assets_info (1..4; 3 is bound to the version
// of the resources built into the host application).
using MapCloudResPackageType = int32_t;

// Download state of a bundle: 0 none; 1 requested; 2 package received;
// 3 the package could not be read or unpacked; 4 current; 5 and 6 refused
// or failed downloads.
using MapCloudResBundleDLState = uint32_t;
inline constexpr MapCloudResBundleDLState kBundleDLStateNone = 0;
inline constexpr MapCloudResBundleDLState kBundleDLStateRequested = 1;
inline constexpr MapCloudResBundleDLState kBundleDLStateReceived = 2;
inline constexpr MapCloudResBundleDLState kBundleDLStateFailed = 3;
inline constexpr MapCloudResBundleDLState kBundleDLStateCurrent = 4;
inline constexpr MapCloudResBundleDLState kBundleDLStateRefused = 5;
inline constexpr MapCloudResBundleDLState kBundleDLStateDownloadFailed = 6;

// A downloaded bundle as the message task parses it from the host's answer.
struct MapCloudResMessage {
  std::string bundleName;
  std::string version;
  std::string path;  // local path of the downloaded zip
  std::string codeMsg;
  int32_t code = 0;
  int32_t size = 0;
  uint64_t requestId = 0;
};

// The result of one processed bundle message, handled on the view's logic
// thread: the download state, the update text (bundle name, "|", version,
// "|", decimal request id), the changed entry names and whether the
// package was unpacked.
struct MapCloudResUpdateMsg {
  MapCloudResBundleDLState downloadState = kBundleDLStateNone;
  std::string updateText;
  std::vector<std::string> changedNames;
  bool success = false;
};

}  // namespace style_cloud
