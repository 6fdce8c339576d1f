// The page-1 header shim: a VFS over another VFS whose main database files
// show SQLite the standard header while the file holds ours
// (store_header.h). Every other file (journals, logs, temporary files) and
// every byte from offset 100 on passes through unchanged.
//
// It also keeps a store from writing into a file that is no longer there: a
// main database file whose name, when a write begins (the reserved lock),
// no longer names the file that was opened (deleted with its folder, or
// replaced) fails the write with an input/output error (errno ENOENT or
// ESTALE), so that nothing is taken for stored that would be lost with the
// unlinked file.
#include "map_data/vfs/header_vfs.h"

#include <errno.h>
#include <sqlite3.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "map_data/vfs/store_header.h"
#include "storage/vfs/passthrough_vfs.h"

namespace fsdata {

namespace header_shim {

struct HeaderFile {
  sqlite3_file base;
  sqlite3_file* below;  // the file of the VFS below, in the same allocation
  bool translate;       // a main database file
  // The name it was opened under (SQLite keeps it until the close) and the
  // file that name named then.
  const char* name;
  bool known;
  dev_t device;
  ino_t inode;
};

HeaderFile* self(sqlite3_file* f) { return reinterpret_cast<HeaderFile*>(f); }
sqlite3_file* below(sqlite3_file* f) { return self(f)->below; }

// Reads the stored header (zero-filled when the file is shorter).
int readStoredHeader(sqlite3_file* file, uint8_t* stored) {
  int rc = file->pMethods->xRead(file, stored, static_cast<int>(kStoreHeaderSize), 0);
  if (rc == SQLITE_IOERR_SHORT_READ) rc = SQLITE_OK;  // the short part is zero-filled
  return rc;
}

int xClose(sqlite3_file* f) {
  sqlite3_file* b = below(f);
  int rc = b->pMethods ? b->pMethods->xClose(b) : SQLITE_OK;
  f->pMethods = nullptr;
  return rc;
}

int xRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  sqlite3_file* b = below(f);
  int rc = b->pMethods->xRead(b, buf, amount, offset);
  if (!self(f)->translate || offset >= static_cast<sqlite3_int64>(kStoreHeaderSize) || amount <= 0) return rc;
  if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
  uint8_t stored[kStoreHeaderSize];
  uint8_t standard[kStoreHeaderSize];
  int hrc = readStoredHeader(b, stored);
  if (hrc != SQLITE_OK) return hrc;
  storeHeaderToStandard(stored, standard);
  size_t from = static_cast<size_t>(offset);
  size_t n = std::min(kStoreHeaderSize - from, static_cast<size_t>(amount));
  memcpy(buf, standard + from, n);
  return rc;
}

int xWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
  sqlite3_file* b = below(f);
  if (!self(f)->translate || offset >= static_cast<sqlite3_int64>(kStoreHeaderSize) || amount <= 0) {
    return b->pMethods->xWrite(b, buf, amount, offset);
  }
  size_t from = static_cast<size_t>(offset);
  size_t n = std::min(kStoreHeaderSize - from, static_cast<size_t>(amount));
  uint8_t standard[kStoreHeaderSize];
  if (from != 0 || n != kStoreHeaderSize) {
    // A write of part of the header: merge it into the header as it stands.
    uint8_t stored[kStoreHeaderSize];
    int rc = readStoredHeader(b, stored);
    if (rc != SQLITE_OK) return rc;
    storeHeaderToStandard(stored, standard);
  }
  memcpy(standard + from, buf, n);
  std::vector<uint8_t> out(static_cast<const uint8_t*>(buf), static_cast<const uint8_t*>(buf) + amount);
  uint8_t stored[kStoreHeaderSize];
  standardHeaderToStore(standard, stored);
  if (from == 0) {
    memcpy(out.data(), stored, n);
    return b->pMethods->xWrite(b, out.data(), amount, offset);
  }
  // Starts inside the header: write the whole header, then the rest.
  int rc = b->pMethods->xWrite(b, stored, static_cast<int>(kStoreHeaderSize), 0);
  if (rc != SQLITE_OK || n == static_cast<size_t>(amount)) return rc;
  return b->pMethods->xWrite(b, out.data() + n, amount - static_cast<int>(n),
                             static_cast<sqlite3_int64>(kStoreHeaderSize));
}

// Whether the name still names the file that was opened; errno tells why
// not.
bool stillThere(const HeaderFile* h) {
  struct stat now {};
  if (stat(h->name, &now) != 0) return false;
  if (now.st_dev == h->device && now.st_ino == h->inode) return true;
  errno = ESTALE;
  return false;
}

int xLock(sqlite3_file* f, int lock) {
  HeaderFile* h = self(f);
  if (h->translate && h->known && lock >= SQLITE_LOCK_RESERVED && !stillThere(h)) return SQLITE_IOERR_LOCK;
  return h->below->pMethods->xLock(h->below, lock);
}

int xFileControl(sqlite3_file* f, int op, void* arg) {
  sqlite3_file* b = below(f);
  if (op == SQLITE_FCNTL_MMAP_SIZE) {
    // Mapped pages would bypass the header translation.
    if (arg) *static_cast<sqlite3_int64*>(arg) = 0;
    return SQLITE_OK;
  }
  return b->pMethods->xFileControl(b, op, arg);
}

constexpr sqlite3_io_methods kHeaderMethods = [] {
  sqlite3_io_methods methods = PassthroughFileOps<below>::Methods(xClose, xRead, xWrite, xFileControl);
  methods.xLock = xLock;
  return methods;
}();

size_t belowOffset() { return (sizeof(HeaderFile) + 7) & ~size_t(7); }

int vOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  HeaderFile* h = self(file);
  h->below = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + belowOffset());
  h->translate = (flags & SQLITE_OPEN_MAIN_DB) != 0;
  h->name = name;
  h->known = false;
  h->base.pMethods = nullptr;
  memset(h->below, 0, static_cast<size_t>(passthroughBelow(vfs)->szOsFile));
  int rc = passthroughBelow(vfs)->xOpen(passthroughBelow(vfs), name, h->below, flags, outFlags);
  if (rc != SQLITE_OK) {
    if (h->below->pMethods) h->below->pMethods->xClose(h->below);
    return rc;
  }
  struct stat opened {};
  if (h->translate && name != nullptr && stat(name, &opened) == 0) {
    h->known = true;
    h->device = opened.st_dev;
    h->inode = opened.st_ino;
  }
  h->base.pMethods = &kHeaderMethods;
  return SQLITE_OK;
}

}  // namespace header_shim

void makeHeaderVfs(sqlite3_vfs* out, const char* name, sqlite3_vfs* below) {
  using namespace header_shim;
  makePassthroughVfs(out, name, below, sizeof(HeaderFile), vOpen, passthroughDelete, passthroughAccess);
}

}  // namespace fsdata
