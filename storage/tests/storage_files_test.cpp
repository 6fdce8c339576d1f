/*
 * Runs the directory manager, file and stream classes against real temporary directories. The
 * first group maps module tokens to directory names and checks where the directories are made and
 * who is told. The second checks the results of file operations together with the error code
 * passed back through the pointer argument. The last drives one stream from opening to
 * destruction, and a captured host log shows the messages left on the way.
 */
#include "storage/storage_files.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "qtk/tests/host_log_capture.h"
#include "qtk/tests/temp_dir.h"

namespace {

using orvo_app::OrvoDirManager;
using orvo_app::OrvoFile;
using orvo_app::TraceInfo;

// Gives an empty string both for a file that cannot be opened and for an empty one, so compare the
// result with non-empty content. A last block shorter than 512 bytes is appended with its real
// length.
std::string readAll(const std::string& path) {
  std::string bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  char block[512];
  for (size_t got; (got = fread(block, 1, sizeof(block), f)) > 0;) bytes.append(block, got);
  fclose(f);
  return bytes;
}

bool isDir(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

TEST(ModuleDirectoriesTest, TokenTable) {
  qtk_test::HostLogCapture log;
  struct Case {
    int32_t token;
    const char* name;
  } cases[] = {{0, "logs"},  {5, "render"},   {7, "render"}, {8, "location"}, {21, "offlinemap_lite_v3"},
               {32, "boot"}, {47, "tallfig"}, {2, ""},       {19, ""},        {20, ""},
               {41, ""},     {48, ""},        {-1, ""},      {64, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(OrvoDirManager::getModuleRoot(c.token), c.name);
    // The log gathers messages over the whole loop. The registered tokens come first, so each of
    // them is checked against a log in which no error has been provoked yet.
    EXPECT_EQ(log.has("getModuleRoot error, token:" + std::to_string(c.token)), c.name[0] == '\0');
  }
}

// Keeps the paths in the order of the calls, so a comparison with a list checks order and repeats
// as well.
class RecordingListener : public orvo_app::IDirListener {
 public:
  void onDirReady(const std::string& path) override { paths.push_back(path); }
  std::vector<std::string> paths;
};

TEST(ModuleDirectoriesTest, RenderModulesPreferTheExternalCacheRoot) {
  qtk_test::HostLogCapture log;
  qtk_test::TempDir dir;
  const std::string internal = dir / "in";
  const std::string external = dir / "ex";

  OrvoDirManager both(internal, external + "/");
  EXPECT_EQ(both.cacheRoot(), internal + "/cache/");
  EXPECT_EQ(both.externalCacheRoot(), external + "/cache/");
  EXPECT_EQ(both.ensureModuleCacheRootExists(5), external + "/cache/render");
  EXPECT_TRUE(isDir(external + "/cache/render"));
  // Token 8 stays under the internal root although an external one is set; tokens 5 and 7, both
  // render, go outside.
  EXPECT_EQ(both.ensureModuleCacheRootExists(8), internal + "/cache/location");
  EXPECT_EQ(both.ensureModuleRootExists(7), external + "/render");

  OrvoDirManager internalOnly(internal, "");
  EXPECT_EQ(internalOnly.externalCacheRoot(), "");
  EXPECT_EQ(internalOnly.ensureModuleCacheRootExists(5), internal + "/cache/render");
  EXPECT_TRUE(isDir(internal + "/cache/render"));

  EXPECT_EQ(internalOnly.ensureModuleRootExists(19), "");
  EXPECT_TRUE(log.has("token is not registered : token:19"));

  // A module directory that cannot be made: its place is a regular file.
  ASSERT_TRUE(qtk_test::WriteFile(internal + "/tbt", "x"));
  // The regular file now holds the name this module's directory needs. The 20 in the log is
  // ENOTDIR on Linux.
  EXPECT_EQ(internalOnly.ensureModuleRootExists(6), "");
  EXPECT_TRUE(log.has("mkdir is failed : token:6, errNo:20"));

  // No root at all: nothing is made relative to the working directory.
  OrvoDirManager none("", "");
  EXPECT_EQ(none.ensureModuleRootExists(8), "");
  EXPECT_EQ(none.ensureTestDirExists(), "");
}

TEST(ModuleDirectoriesTest, ListenerHearsOfEveryDirectoryButTheUserOne) {
  qtk_test::TempDir dir;
  OrvoDirManager manager(dir.path(), "");
  RecordingListener listener;
  manager.setDirListener(&listener);
  // Asked first, while the list is still empty, so that a notification for the user directory
  // cannot hide among the others.
  EXPECT_EQ(manager.ensureUserDirExists(), dir / "user");
  EXPECT_TRUE(listener.paths.empty());
  EXPECT_EQ(manager.ensureTestDirExists(), dir / "test");
  EXPECT_EQ(manager.ensureDatabasesDirExists(), dir / "databases");
  EXPECT_EQ(manager.ensureResourcesDirExists(), dir / "resources");
  EXPECT_EQ(manager.ensureModuleRootExists(8), dir / "location");
  EXPECT_EQ(listener.paths,
            (std::vector<std::string>{dir / "test", dir / "databases", dir / "resources", dir / "location"}));
  EXPECT_TRUE(isDir(dir / "user"));
}

TEST(TracedFileTest, MkdirMakesEveryLevelAndStopsAtARegularFile) {
  qtk_test::TempDir dir;
  // Starts at -1 so that a later 0 proves the call wrote it.
  int err = -1;
  OrvoFile deep(TraceInfo{1, 2}, dir.path(), "a/b/c");
  EXPECT_TRUE(deep.mkdir(&err));
  EXPECT_EQ(err, 0);
  EXPECT_TRUE(isDir(dir / "a/b/c"));
  EXPECT_TRUE(deep.mkdir(&err));  // already there
  EXPECT_TRUE(deep.isDirectory(&err));
  EXPECT_FALSE(deep.isFile(&err));

  ASSERT_TRUE(qtk_test::WriteFile(dir / "plain", "x"));
  // The path leads through a regular file, so no level below it can be made and the error is
  // ENOTDIR rather than ENOENT.
  OrvoFile through(TraceInfo{}, dir.path(), "plain/sub/leaf");
  EXPECT_FALSE(through.mkdir(&err));
  EXPECT_EQ(err, ENOTDIR);
  EXPECT_FALSE(isDir(dir / "plain/sub"));
}

TEST(TracedFileTest, ExistsStatRemoveAndRename) {
  qtk_test::HostLogCapture log;
  qtk_test::TempDir dir;
  int err = -1;
  OrvoFile missing(TraceInfo{}, dir.path(), "nothing");
  EXPECT_FALSE(missing.exists(&err));
  EXPECT_EQ(err, 0);  // a missing entry is no error
  struct stat status;
  EXPECT_EQ(missing.getStat(&status, &err), -1);
  EXPECT_EQ(err, ENOENT);
  EXPECT_EQ(missing.remove(&err), -1);
  EXPECT_EQ(err, ENOENT);
  EXPECT_TRUE(log.has("exists " + dir / "nothing"));

  ASSERT_TRUE(qtk_test::WriteFile(dir / "one", "abc"));
  OrvoFile one(TraceInfo{3, 4}, dir.path(), "one");
  EXPECT_TRUE(one.exists(&err));
  EXPECT_TRUE(one.canRead());
  EXPECT_TRUE(one.canWrite());
  EXPECT_EQ(one.getStat(&status, &err), 0);
  EXPECT_EQ(status.st_size, 3);
  OrvoFile two(TraceInfo{}, dir.path(), "sub/two");
  // A failed rename must leave the object on its old path. After the successful one below it takes
  // the path of the target but keeps its own trace info, module 3.
  EXPECT_FALSE(one.rename(&two, &err));  // no "sub" yet
  EXPECT_EQ(err, ENOENT);
  EXPECT_EQ(one.getPath(), "one");
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  EXPECT_TRUE(one.rename(&two, &err));
  EXPECT_EQ(one.getPath(), "sub/two");
  EXPECT_EQ(one.getAbsPath(), dir / "sub/two");
  EXPECT_EQ(one.traceInfo().module, 3);
  EXPECT_EQ(one.remove(&err), 0);
  EXPECT_FALSE(two.exists(&err));
}

TEST(TracedFileTest, CopyToCopiesRegularFilesOnly) {
  qtk_test::TempDir dir;
  // 12305 bytes: three blocks of 4096 and a rest of 17, so a copy that drops a short last block is
  // noticed. The pattern i * 7 contains zero bytes, which a copy treating the data as text would
  // stumble over.
  std::string bytes(3 * 4096 + 17, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(qtk_test::WriteFile(dir / "src", bytes));
  OrvoFile source(TraceInfo{}, dir.path(), "src");
  OrvoFile target(TraceInfo{}, dir.path(), "dst");
  int err = -1;
  EXPECT_TRUE(source.copyTo(&target, &err));
  EXPECT_EQ(readAll(dir / "dst"), bytes);

  EXPECT_FALSE(source.copyTo(nullptr, &err));
  OrvoFile directory(TraceInfo{}, dir.path(), "");
  EXPECT_FALSE(directory.copyTo(&target, &err));
  OrvoFile unwritable(TraceInfo{}, dir.path(), "no/such/dir");
  EXPECT_FALSE(source.copyTo(&unwritable, &err));
  EXPECT_EQ(err, ENOENT);
}

TEST(TracedFileTest, ListGivesOwnedEntriesWithTheirRelativePaths) {
  qtk_test::TempDir dir;
  ASSERT_EQ(mkdir((dir / "d").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "d/inner").c_str(), 0755), 0);
  ASSERT_TRUE(qtk_test::WriteFile(dir / "d/f", "x"));
  // The trailing slash must not be doubled in the entries' paths: the file comes out as d/f.
  OrvoFile parent(TraceInfo{9, 1}, dir.path(), "d/");
  orvo_app::FilesVar files;
  int err = -1;
  parent.list(files, &err);
  ASSERT_EQ(files.size(), 2u);
  // list hands out raw pointers that the caller must delete; the unique_ptrs take them over. They
  // are sorted below because directory order is not defined.
  std::vector<std::unique_ptr<orvo_app::IFile>> owned(files.begin(), files.end());
  std::sort(owned.begin(), owned.end(),
            [](const std::unique_ptr<orvo_app::IFile>& a, const std::unique_ptr<orvo_app::IFile>& b) {
              return a->getPath() < b->getPath();
            });
  EXPECT_EQ(owned[0]->getPath(), "d/f");
  EXPECT_TRUE(owned[0]->isFile(&err));
  EXPECT_TRUE(owned[0]->exists(&err));
  EXPECT_EQ(owned[1]->getAbsPath(), dir / "d/inner");
  EXPECT_TRUE(owned[1]->isDirectory(&err));
  EXPECT_EQ(owned[1]->traceInfo().module, 9);

  // The old entry must be gone afterwards: listName replaces the contents of the list.
  std::list<std::string> names{"stale"};
  parent.listName(names, &err);
  names.sort();
  EXPECT_EQ(names, (std::list<std::string>{"f", "inner"}));

  // A regular file lists nothing and leaves the vector alone.
  orvo_app::FilesVar untouched{nullptr};
  OrvoFile plain(TraceInfo{}, dir.path(), "d/f");
  plain.list(untouched, &err);
  EXPECT_EQ(untouched.size(), 1u);
}

TEST(TracedFileTest, RemoveTreeUnlinksEntriesButNeverDescends) {
  qtk_test::TempDir dir;
  // Files only: every entry, then the directory.
  ASSERT_EQ(mkdir((dir / "flat").c_str(), 0755), 0);
  for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(qtk_test::WriteFile(dir / "flat/" + name, "x"));
  ASSERT_TRUE(qtk_test::WriteFile(dir / "kept", "target"));
  ASSERT_EQ(symlink((dir / "kept").c_str(), (dir / "flat/link").c_str()), 0);
  int err = -1;
  // 5 counts the files a, b and c, the link, and the directory itself.
  EXPECT_EQ(OrvoFile(TraceInfo{}, dir.path(), "flat").removeTree(&err), 5u);
  EXPECT_EQ(err, 0);
  EXPECT_FALSE(isDir(dir / "flat"));
  EXPECT_EQ(access((dir / "kept").c_str(), F_OK), 0);  // the link went, not its target

  // A subdirectory stops the loop and keeps the directory.
  ASSERT_EQ(mkdir((dir / "nested").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "nested/sub").c_str(), 0755), 0);
  ASSERT_TRUE(qtk_test::WriteFile(dir / "nested/sub/deep", "x"));
  // sub cannot be unlinked as a file, so nothing is counted, and deep shows that the call did not
  // go down into it.
  EXPECT_EQ(OrvoFile(TraceInfo{}, dir.path(), "nested").removeTree(&err), 0u);
  EXPECT_NE(err, 0);
  EXPECT_TRUE(isDir(dir / "nested/sub"));
  EXPECT_EQ(access((dir / "nested/sub/deep").c_str(), F_OK), 0);

  EXPECT_EQ(OrvoFile(TraceInfo{}, dir.path(), "missing").removeTree(&err), 0u);
}

TEST(TracedStreamTest, OperationsReportShortTransfersAndErrors) {
  qtk_test::HostLogCapture log;
  qtk_test::TempDir dir;
  const std::string path = dir / "s";
  FILE* file = fopen(path.c_str(), "w+");
  ASSERT_NE(file, nullptr);
  {
    // The test never closes the FILE itself; the inner block ends the stream's life before the log
    // is searched for its destructor message.
    orvo_app::OrvoStream stream(TraceInfo{1, 2}, path, file);
    int err = -1;
    EXPECT_EQ(stream.setBuffer(nullptr, _IOFBF, 64, &err), 0);
    EXPECT_EQ(stream.write("abcd", 1, 4, &err), 4u);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(stream.flush(&err), 0);
    EXPECT_EQ(stream.tell(&err), 4);
    // C requires a reposition between writing and reading on an update stream. Of the 4 bytes
    // written, offset 1 leaves 3, so asking for 8 yields bcd, and the zeroed buffer terminates the
    // string.
    EXPECT_EQ(stream.seek(1, SEEK_SET, &err), 0);
    char buffer[8] = {};
    EXPECT_EQ(stream.read(buffer, 1, 8, &err), 3u);  // short read
    EXPECT_EQ(std::string(buffer), "bcd");
    EXPECT_NE(stream.eof(), 0);
    EXPECT_EQ(stream.error(), 0);
    // A position before the start is refused with EINVAL; SEEK_SET shows up as whence 0 in the
    // log.
    EXPECT_EQ(stream.seek(-10, SEEK_SET, &err), -1);
    EXPECT_EQ(err, EINVAL);
  }
  EXPECT_TRUE(log.has("seek " + path + " offset -10 whence 0"));
  EXPECT_TRUE(log.has("Destructor " + path));
}

}  // namespace
