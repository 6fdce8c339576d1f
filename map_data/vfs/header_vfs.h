// Builds the page-1 header shim (store_header.h) as a VFS over `below`.
#pragma once

struct sqlite3_vfs;

namespace fsdata {

// Fills `out` (which must outlive its registration) with a VFS named `name`
// that hands everything to `below` and translates the header of main
// database files.
void makeHeaderVfs(sqlite3_vfs* out, const char* name, sqlite3_vfs* below);

}  // namespace fsdata
