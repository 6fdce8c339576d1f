// A local operation-record file as found on disk: its 22-byte header, then
// frames read one after another until a read fails. Every frame read back
// is written again into a second file and must read back the same.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "telemetry/opt/opt_constants.h"
#include "telemetry/opt/opt_record_file.h"

namespace {

// Frames beyond this many are not read (a corpus input stays cheap).
constexpr int kMaxFrames = 4096;
constexpr uint32_t kWriteBuffer = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < opt::kRecordFileHeaderSize || size > opt::kFrameLengthMax + 64) return 0;
  char dir[] = "/tmp/optrecord_file_fuzz_XXXXXX";
  if (mkdtemp(dir) == nullptr) return 0;
  const std::string path = std::string(dir) + "/records.dat";
  const std::string copyPath = std::string(dir) + "/copy.dat";
  fuzz::WriteInputFile(path, data, size);
  {
    opt::IOptRecordFile file;
    file.setStream(opt::IOptFileStream::open(path.c_str(), "rb", kWriteBuffer));
    file.setHeader(data);
    opt::IOptRecordFile copy;
    copy.setStream(opt::IOptFileStream::open(copyPath.c_str(), "w+b", kWriteBuffer));
    copy.setHeader(data);
    if (file.stream() == nullptr || copy.stream() == nullptr || !file.seekFirstFrame()) abort();
    size_t consumed = opt::kRecordFileHeaderSize;
    for (int i = 0; i < kMaxFrames; ++i) {
      opt::IOptRecord record;
      const int n = file.readRecord(&record);
      if (n < 0) break;
      consumed += static_cast<size_t>(n);
      if (consumed > size || file.tell() != static_cast<int64_t>(consumed)) abort();

      // The copy's frames go to its end; the position is there after a read.
      const int64_t at = copy.stream()->length();
      const int written = copy.writeRecord(&record, false);
      if (written <= 0) abort();
      if (!copy.seek(at)) abort();
      opt::IOptRecord back;
      if (copy.readRecord(&back) != written) abort();
      if (back.getTime() != record.getTime() || back.getMainType() != record.getMainType() ||
          back.getSubType() != record.getSubType() || back.getExtra() != record.getExtra() ||
          back.getBuffer()->size() != record.getBuffer()->size() ||
          memcmp(back.getBuffer()->data(), record.getBuffer()->data(), record.getBuffer()->size()) != 0) {
        abort();
      }
    }
  }
  unlink(path.c_str());
  unlink(copyPath.c_str());
  rmdir(dir);
  return 0;
}
