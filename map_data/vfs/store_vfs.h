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
// kStoreHeaderVfsName is the header alone over the default VFS.
#pragma once

namespace fsdata {

constexpr const char* kStoreVfsName = "veld";
constexpr const char* kStoreHeaderVfsName = "veld-plain";
constexpr const char* kCompressedVfsName = "veld-zip";

// Registers the VFS of the stores (none of them as the default VFS). Safe to
// call from any thread, any number of times; SQLITE_OK, or the first
// registration failure (also on every later call).
int registerStoreVfs();

}  // namespace fsdata
