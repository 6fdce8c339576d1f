// Named values of the cloud bundle stores and of package unpacking.
#pragma once

#include <stddef.h>
#include <stdint.h>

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

// Data type of the blob stores that hold cloud bundles.
inline constexpr int32_t kCloudStoreDataType = 82;

// Engine version written into every bundle-list record.
inline constexpr const char* kCloudEngineVersion = "16.10.0";
// Store name of a theme's bundle list.
inline constexpr const char* kBundleListStoreName = "bundle_list.kpz";
// Suffix of every per-version bundle store.
inline constexpr const char* kBundleStoreSuffix = ".kpz";

// Record key of the resource-key list inside a bundle store.
inline constexpr uint64_t kResKeyListRecordKey = 1;
// Tag that ends the resource-key list record, and the list's frame: a CRC-32
// in front, the tag behind; a record must be longer than kResKeyListMinBytes.
inline constexpr const char* kResKeyListTag = "se_Iden";
inline constexpr size_t kResKeyListTagLength = 7;
inline constexpr size_t kResKeyListCrcLength = 4;
inline constexpr size_t kResKeyListMinBytes = 8;
// Bytes of the version in front of every stored resource.
inline constexpr size_t kResVersionLength = 8;

// Package entries with a meaning of their own.
inline constexpr const char* kMacMetadataMarker = "__MACOSX";
inline constexpr const char* kAssetsInfoMarker = "assets_info";
inline constexpr const char* kMd5ListName = "md5.json";

// Package types of assets_info ("packageType"); type 3 is bound to the
// version of the resources built into the host application.
inline constexpr int32_t kPackageTypeMin = 1;
inline constexpr int32_t kPackageTypeByPack = 3;
inline constexpr int32_t kPackageTypeMax = 4;

// Digits of the version suffix "_" + digits + any character + "data".
inline constexpr size_t kVersionSuffixMinDigits = 8;
inline constexpr size_t kVersionSuffixMaxDigits = 10;

// Longest version text read from a resource file name.
inline constexpr size_t kFileVersionMaxChars = 255;
// Longest version or theme id that may become part of a file name.
inline constexpr size_t kSafeNameMaxChars = 128;

// Caps on inflated bytes per asset type: a zip entry or a compressed
// assets_info that yields more is refused as damaged.
inline constexpr size_t kEntryCapInfo = 1u << 20;      // assets_info, md5.json
inline constexpr size_t kEntryCapIcons = 128u << 20;   // icon sets (names holding "icon")
inline constexpr size_t kEntryCapDefault = 64u << 20;  // styles, rules, materials and the rest
// Cap on a downloaded package file.
inline constexpr size_t kPackageCap = 512u << 20;
// Entries per package that are looked at.
inline constexpr uint64_t kPackageMaxEntries = 65536;
// Longest entry name read from a package.
inline constexpr size_t kEntryNameMaxChars = 1024;
// Read chunk of zip entries.
inline constexpr size_t kEntryReadChunk = 64u << 10;

// Directory walks of findDirContaining: deepest level visited below the
// start, and the characters of a listed name that are matched.
inline constexpr int32_t kFindDirMaxDepth = 8;
inline constexpr size_t kListedNameMaxChars = 63;

// Bundle status: 0 no such bundle (themes' answer), 1 not ready, 2 ready.
inline constexpr int32_t kBundleStatusNone = 0;
inline constexpr int32_t kBundleStatusNotReady = 1;
inline constexpr int32_t kBundleStatusReady = 2;

// Suffix of built-in resource names, and the shortest name a presence check
// looks at (longer than this).
inline constexpr const char* kBuiltinNameSuffix = "_25";
inline constexpr size_t kCheckNameMinChars = 3;
// Record name of a store's on-demand list ("res_ondemand_" + "25").
inline constexpr const char* kOnDemandListRecordName = "res_ondemand_25";
// Record name of a store's package information.
inline constexpr const char* kAssetsInfoRecordName = "assets_info";

// The changed names of an update go to the style service in kind order;
// each kind's entries are numbered from its base (kind 1 configuration,
// 9 style rule, 10 style material, 12 group, 13 icons, 4 style).
inline constexpr int32_t kRefreshKindConfig = 1;
inline constexpr int32_t kRefreshKindStyle = 4;
inline constexpr int32_t kRefreshKindRule = 9;
inline constexpr int32_t kRefreshKindMaterial = 10;
inline constexpr int32_t kRefreshKindGroup = 12;
inline constexpr int32_t kRefreshKindIcons = 13;
inline constexpr uint64_t kRefreshBaseConfig = 10000;
inline constexpr uint64_t kRefreshBaseRule = 20000;
inline constexpr uint64_t kRefreshBaseMaterial = 30000;
inline constexpr uint64_t kRefreshBaseGroup = 40000;
inline constexpr uint64_t kRefreshBaseIcons = 50000;
inline constexpr uint64_t kRefreshBaseStyle = 60000;

// Log tag of the cloud bundle code.
inline constexpr const char* kCloudLogTag = "style.update";

}  // namespace style_cloud
