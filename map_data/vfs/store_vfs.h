// The VFS through which every map-data store file is opened.
//
//   registerStoreVfs();
//   sqlite3_open_v2(path, &db, flags, fsdata::kStoreVfsName);
//
// kStoreVfsName is the engine's page-1 header (store_header.h) over the
// compressing page layer (compressed_vfs.h): a plain store file passes the
// compressing layer untouched, a compressed container is found by its first
// bytes, so callers open every store the same way. A new file becomes a
// compressed container only when the URI names a module ("file:x.kpz?jq=zstd",
// with SQLITE_OPEN_URI).
// kStoreHeaderVfsName is the header alone over the default VFS;
// kCompressedVfsName the compressing layer alone over it, for files of the
// standard SQLite header that must stay readable as they are.
#pragma once

namespace fsdata {

constexpr const char* kStoreVfsName = "veld";
constexpr const char* kStoreHeaderVfsName = "veld-plain";
constexpr const char* kCompressedVfsName = "veld-zip";

// The SQL function without arguments that every connection opened after
// registerStoreVfs has, and the text it answers (the stores' source id).
constexpr const char* kSourceIdFunctionName = "nds_source_id";
constexpr const char* kStoreSourceId = "4e7123cfc91c7aad05ee35d9ebe2d56449858342 1.5.9";

// Registers the VFS of the stores (none of them as the default VFS), the
// source-id function of their connections and the layer choice of the
// application layer's navigation-data databases (setNdsVfsChooser). Safe to
// call from any thread, any number of times; SQLITE_OK, or the first
// registration failure (also on every later call).
int registerStoreVfs();

}  // namespace fsdata
