// The persisted state sections as found on disk: the input is a section's
// text, stored (scrambled) as each of the three sections and loaded. What
// was loaded, saved again and loaded by a fresh workspace must be the same.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "telemetry/stream/stream_constants.h"
#include "telemetry/stream/stream_scramble.h"
#include "telemetry/stream/stream_serialize.h"
#include "telemetry/stream/stream_workspace.h"

namespace {

// Both workspaces run on this one constant clock, so a field taken from the time cannot differ
// between them merely because the second load ran later.
constexpr uint64_t kFixedNow = 1700000000000000ull;

uint64_t FixedNow() { return kFixedNow; }

// Scrambling works in place and the input is const, so a copy is scrambled. For empty input
// &bytes[0] is the string's terminator, a valid address, and the length passed is 0. The section
// folder is made before the first call.
void WriteSection(const std::string& root, const char* name, const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  orvo_stream::scrambleStreamBytes(&bytes[0], static_cast<uint32_t>(bytes.size()));
  fuzz::WriteInputFile(root + "/" + orvo_stream::kSectionFolderName + "/" + name, bytes.data(), bytes.size());
}

bool SameState(const orvo_stream::OrvoStreamWorkspace& a, const orvo_stream::OrvoStreamWorkspace& b) {
  if (a._lastCleanZombieTime != b._lastCleanZombieTime || a._flowRecords.size() != b._flowRecords.size() ||
      a._customUploadInfos.size() != b._customUploadInfos.size()) {
    return false;
  }
  // The sizes already match, so finding each key of a in b proves the key sets equal; b needs no
  // walk of its own.
  for (const auto& entry : a._flowRecords) {
    auto it = b._flowRecords.find(entry.first);
    if (it == b._flowRecords.end()) return false;
    const orvo_stream::OrvoStreamFlowRecord& x = entry.second;
    const orvo_stream::OrvoStreamFlowRecord& y = it->second;
    if (x._mainType != y._mainType || x._flowPerDay != y._flowPerDay || x._flowPerMonth != y._flowPerMonth ||
        x._timeStampPerDay != y._timeStampPerDay || x._timeStampPerMonth != y._timeStampPerMonth) {
      return false;
    }
  }
  for (const auto& entry : a._customUploadInfos) {
    auto it = b._customUploadInfos.find(entry.first);
    if (it == b._customUploadInfos.end()) {
      if (entry.second.empty()) continue;
      return false;
    }
    // Lengths are compared before the loop because b's list is read with a's index. Order counts:
    // the same infos in another order are a difference.
    if (entry.second.size() != it->second.size()) return false;
    for (size_t i = 0; i < entry.second.size(); ++i) {
      const orvo_app::OrvoStreamUploadInfo& x = entry.second[i];
      const orvo_app::OrvoStreamUploadInfo& y = it->second[i];
      if (x._beginTime != y._beginTime || x._endTime != y._endTime || x._userId != y._userId ||
          x._naviId != y._naviId || x._userData != y._userData) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  char dir[] = "/tmp/orvostream_sections_fuzz_XXXXXX";
  if (mkdtemp(dir) == nullptr) return 0;
  const std::string root = dir;
  const std::string folder = root + "/" + orvo_stream::kSectionFolderName;
  mkdir(folder.c_str(), 0755);
  for (const char* name :
       {orvo_stream::kSectionFlowRecords, orvo_stream::kSectionCleanZombie, orvo_stream::kSectionUploadInfos}) {
    WriteSection(root, name, data, size);
  }
  {
    // The inner block destroys both workspaces before their files are removed.
    orvo_stream::OrvoStreamWorkspace first(FixedNow);
    first.setRootFolder(root);
    // This load is compared with nothing, as arbitrary bytes may be taken only in part. The state
    // it gives becomes the reference that the save and the second load must preserve.
    orvo_stream::OrvoStreamSerialize(first).serializeFromLocal(orvo_stream::kSerializeAll);
    orvo_stream::OrvoStreamSerialize(first).serializeToLocal(orvo_stream::kSerializeAll);
    orvo_stream::OrvoStreamWorkspace second(FixedNow);
    second.setRootFolder(root);
    orvo_stream::OrvoStreamSerialize(second).serializeFromLocal(orvo_stream::kSerializeAll);
    if (!SameState(first, second)) abort();
  }
  // rmdir removes only empty directories, so the files go first, then the section folder, then the
  // root.
  for (const char* name :
       {orvo_stream::kSectionFlowRecords, orvo_stream::kSectionCleanZombie, orvo_stream::kSectionUploadInfos}) {
    unlink((folder + "/" + name).c_str());
  }
  rmdir(folder.c_str());
  rmdir(dir);
  return 0;
}
