// The log service's "debug_setting.cfg" as a tester leaves it in the QA
// directory: loaded in the main process, every setting read, the file
// rewritten with one more member, and read back by a second settings
// object (the next process).
#include <errno.h>
#include <ftw.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "telemetry/rlq_qa_settings.h"

namespace {

constexpr size_t kDebugSettingFuzzMaxBytes = rlq::kMaxDebugConfigBytes + 1;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kDebugSettingFuzzMaxBytes) return 0;
  char dir[] = "/tmp/rlq_debug_setting_fuzz_XXXXXX";
  if (mkdtemp(dir) == nullptr) return 0;
  const std::string path = std::string(dir) + "/" + rlq::kDebugConfigFileName;
  fuzz::WriteInputFile(path, data, size);
  {
    rlq::QASettings settings;
    settings.setMainProcessNames(program_invocation_name, "");
    size_t applied = 0;
    settings.attachCore([&](const std::string& json) { applied += json.size(); });
    settings.loadConfig(dir, "1.1.1.1");
    settings.loadDebugGroupSetting();
    rlq::QASettingRecord record;
    if (settings.getQASetting(&record) && record.network > rlq::kQANetworkMobile) abort();
    if (record.maxFileCount < 0 || record.maxFileSize < 0) abort();
    int64_t sizeKiB = 0, count = 0;
    settings.getMaxFileSizeAndCount(&sizeKiB, &count);
    uint64_t maxSize = 0, maxCount = 0;
    settings.getDebugGroupLimits("map", &maxSize, &maxCount);
    settings.getDebugConfig("qaSetting");
    settings.getDebugConfig("debugGroupSetting");
    if (settings.updateDebugConfig("fuzzKey", "[1,2]").empty()) {
      rlq::QASettings next;
      next.setMainProcessNames(program_invocation_name, "");
      next.loadConfig(dir, "1.1.1.1");
      if (next.getDebugConfig("fuzzKey") != "[1,2]") abort();
    }
  }
  nftw(dir, RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
  return 0;
}
