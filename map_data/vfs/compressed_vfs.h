// The compressing page layer: a VFS over another VFS under which a main
// database file is either a plain store file, passed through untouched, or a
// compressed container (compressed_container.h), found from the file's
// first bytes when it is first locked ("JQ-" and a module name; a new empty
// file becomes a container when the URI parameter "jq" names a module).
//
// URI parameters of a main database file: "jq" (module of a new container),
// "level" (compression level, default -1), "password" (record cipher).
//
// A container is written through its own block journal ("<file>-journal",
// which SQLite never sees: SQLite's own rollback journal of a container is
// kept in memory; the container's journal stays in place, empty, between
// commits): the blocks a transaction changes are kept in memory and
// written when SQLite syncs the database (SQLITE_FCNTL_SYNC, sent also when
// synchronous=OFF): first the journal with the blocks' old contents, then
// the blocks; the journal's removal commits. A journal left by a crash is
// played back by the next connection that locks the file. With
// synchronous=OFF nothing is flushed to the disk (a killed process loses
// nothing; a power cut may).
//
// The container's own journal is chosen per connection with
// "PRAGMA zipvfs_journal_mode" ("delete", "persist", "truncate" (the
// default), "off", "memory" or "wal"; the answer is the mode in use).
// "wal" makes the container's format version 2: commits then go to the
// container's log ("<file>-clog", container_log.h) and a checkpoint copies
// them into the file, after a commit once the log holds
// "PRAGMA wal_autocheckpoint" blocks (default 1000; 0 or less: never) and
// on "PRAGMA wal_checkpoint" (answers 1 when another connection was in the
// way, else 0). Leaving "wal" checkpoints, writes version 1 and deletes the
// log. Every connection of a version-2 container uses the log.
//
// Refused on a container: "PRAGMA journal_mode=wal" and
// "PRAGMA locking_mode=exclusive" (SQLITE_ERROR with a message).
#pragma once

#include <stdint.h>

#include <string>

#include "map_data/vfs/compressed_container.h"

struct sqlite3_vfs;

namespace fsdata {

// Journal modes of a container (their pragma names in the same order:
// "delete", "persist", "off", "truncate", "memory", "wal").
enum class ContainerJournalMode { kDelete, kPersist, kOff, kTruncate, kMemory, kWal };
const char* containerJournalModeName(ContainerJournalMode mode);
constexpr int64_t kDefaultAutoCheckpoint = 1000;

// File controls of a container, through sqlite3_file_control(db, "main", op, arg).
// On a plain file they answer SQLITE_NOTFOUND.
constexpr int kFcntlCompact = 0x56454C01;       // arg: null; moves records together
constexpr int kFcntlCheck = 0x56454C02;         // arg: std::string* (what disagrees)
constexpr int kFcntlStats = 0x56454C03;         // arg: ContainerStats*
constexpr int kFcntlRecordOf = 0x56454C04;      // arg: CompressedRecordQuery*
constexpr int kFcntlIsCompressed = 0x56454C05;  // arg: int* (1 or 0)

struct CompressedRecordQuery {
  uint32_t page = 0;      // in
  uint64_t offset = 0;    // out: 0 when the page has no record
  uint32_t slotSize = 0;  // out
};

// Fills `out` (which must outlive its registration) with the compressing
// layer named `name` over `below`.
void makeCompressedVfs(sqlite3_vfs* out, const char* name, sqlite3_vfs* below);

}  // namespace fsdata
