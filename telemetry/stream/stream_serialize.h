// The stream recorder's state across restarts: named text sections in small
// scrambled files (root/35E7BA1884044E408DDFB36A39CDDA60/<name>, the text
// scrambled in place, no header), and the conversion of the workspace's flow
// records, last zombie-cleaning time and upload windows to and from compact
// JSON with sorted keys:
//
//   flow records   {"flowObjColl":[{"flowPerDay":..,"flowPerMonth":..,
//                   "mainType":..,"timeStampPerDay":..,"timeStampPerMonth":..}]}
//   zombie time    {"cleanZombieFiles":<µs>}
//   windows        {"<stream key>":["{\"beginTime\":..,\"endTime\":..,
//                   \"naviId\":\"..\",\"userId\":\"..\",\"userdata\":\"..\"}", ...]}
//
// Logs name a section and its length, never its text (windows carry user
// and navigation identifiers).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>

namespace orvo_stream {

class OrvoStreamWorkspace;

// A section file above this size is not read.
inline constexpr size_t kMaxSectionBytes = 16u << 20;

class OrvoStreamSerializeUtils {
 public:
  explicit OrvoStreamSerializeUtils(const std::string& rootFolder) : rootFolder_(rootFolder) {}

  // Loads one section from disk into the map (nothing when the file is
  // missing, empty or too large).
  void initSection(const std::string& name);
  // The section's text, loaded first when not in the map; false when it is
  // not there.
  bool getSection(const std::string& name, std::string& text);
  // Stores and saves the text.
  bool putSection(const std::string& name, const std::string& text);
  // Writes the section file (the folder made first); false for an empty text
  // or a failed write.
  bool saveSection(const std::string& name);
  // root/35E7BA1884044E408DDFB36A39CDDA60/<name>
  std::string sectionPath(const std::string& name) const;

 private:
  std::string rootFolder_;
  std::map<std::string, std::string> sections_;
};

class OrvoStreamSerialize : public OrvoStreamSerializeUtils {
 public:
  explicit OrvoStreamSerialize(OrvoStreamWorkspace& workspace);

  // The selected conversions (kSerialize... flags) in the order flow
  // records, zombie time, windows; the result is the zombie conversion's
  // when selected, else the flow conversion's, else false.
  bool serializeToLocal(int flags);
  bool serializeFromLocal(int flags);

  bool serializeFlowControlToLocal();
  bool serializeFlowControlFromLocal();
  bool serializeCleanZombieToLocal();
  bool serializeCleanZombieFromLocal();
  bool serializeCustomUploadInfoToLocal();
  // Windows ending after the load time end at the load time; keys that are
  // not decimal stream keys are skipped; at most 100 windows per stream.
  bool serializeCustomUploadInfoFromLocal();

 private:
  OrvoStreamWorkspace& workspace_;
};

}  // namespace orvo_stream
