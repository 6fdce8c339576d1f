// Pack URIs ("scheme://location?type=..&path=..") from resource requests,
// split into their parts and opened through the built-in pack reader.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "app/pack_file.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string uri = fuzz::AsText(data, size);
  orvo_app::PackUriParts parts;
  orvo_app::SplitPackUri(uri, &parts);
  if (orvo_app::IPackFile* pack = orvo_app::PackReader::builtIn().open(uri)) pack->release();
  return 0;
}
