// Pack URIs ("scheme://location?type=..&path=..") from resource requests,
// split into their parts.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "app/pack_codec.h"
#include "app/pack_file.h"
#include "fuzz/fuzz_input.h"

// Runs the same text through both URI parsers. Their results are not compared, so a finding here
// is a crash or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string uri = fuzz::AsText(data, size);
  orvo_app::PackUriParts parts;
  orvo_app::SplitPackUri(uri, &parts);
  std::string scheme, type, location, pathParam;
  orvo_app::parseResourceUri(uri, &scheme, &type, &location, &pathParam);
  return 0;
}
