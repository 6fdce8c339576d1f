// A recorded stream file as found on disk: the validity test and the upload
// content. A file that yields upload content must decompress to exactly its
// frame region, whose frames a receiver walks by their lengths.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zstd.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "telemetry/stream/stream_constants.h"
#include "telemetry/stream/stream_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > orvo_stream::kMaxFileLength + 8192) return 0;
  char dir[] = "/tmp/orvostream_file_fuzz_XXXXXX";
  if (mkdtemp(dir) == nullptr) return 0;
  const std::string path = std::string(dir) + "/orvostream_1.dat";
  fuzz::WriteInputFile(path, data, size);
  orvo_stream::OrvoStreamFileEntry::checkFileValid(path);
  std::vector<uint8_t> out;
  if (orvo_stream::OrvoStreamFileEntry::getStreamCompressContent(path, out)) {
    orvo_stream::OrvoStreamHeader stored;
    orvo_stream::OrvoStreamHeader sent;
    if (!orvo_stream::OrvoStreamHeader::decode(data, size, &stored)) abort();
    if (!orvo_stream::OrvoStreamHeader::decode(out.data(), out.size(), &sent)) abort();
    if (sent._fileLength != out.size()) abort();
    const size_t region = stored._fileLength - orvo_stream::kFileHeaderSize;
    std::vector<uint8_t> back(region);
    const size_t n = ZSTD_decompress(back.data(), back.size(), out.data() + orvo_stream::kFileHeaderSize,
                                     out.size() - orvo_stream::kFileHeaderSize);
    if (ZSTD_isError(n) || n != region) abort();
    if (memcmp(back.data(), data + orvo_stream::kFileHeaderSize, region) != 0) abort();
    // Walk the frames as the receiver does, within the region.
    size_t at = 0;
    while (region - at >= orvo_stream::kFrameHeaderSize) {
      orvo_stream::OrvoStreamFrameHeader frame;
      orvo_stream::OrvoStreamFrameHeader::decode(back.data() + at, region - at, &frame);
      const size_t payload = at + orvo_stream::kFrameHeaderSize;
      if (frame._dataLength > region - payload) break;
      orvo_stream::streamFrameCrc(frame, back.data() + payload);
      at = payload + frame._dataLength;
    }
  }
  unlink(path.c_str());
  rmdir(dir);
  return 0;
}
