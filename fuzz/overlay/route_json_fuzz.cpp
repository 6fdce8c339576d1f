// JSON route documents as the route overlay hands them to its parser (text
// without a terminating NUL): everything the parser answers is read back
// within its counts, and an accepted route must be sound. The text ends
// where an unreadable page begins, so that a read past it faults even in
// the uninstrumented JSON library, and its tree read in place (in the
// parse arena) must be the tree of a NUL-terminated copy. An accepted
// document is JSON as it stands (no bytes after the value, no key twice).
#include <cjson/cJSON.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/overlay/route_parser_touch.h"
#include "overlay/route/json_parse_arena.h"
#include "overlay/route/map_route_overlay_json_parser.h"
#include "qtk/json_text.h"

namespace {

volatile uint64_t g_route_json_sink = 0;

// One mapping kept between inputs: data pages, then a page with no access.
class GuardedBytes {
 public:
  const uint8_t* Place(const uint8_t* data, size_t size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t pages = size / page + 1;
    if (pages > pages_) {
      if (base_ != nullptr) munmap(base_, (pages_ + 1) * page);
      base_ = static_cast<uint8_t*>(
          mmap(nullptr, (pages + 1) * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
      if (base_ == MAP_FAILED || mprotect(base_ + pages * page, page, PROT_NONE) != 0) abort();
      pages_ = pages;
    }
    uint8_t* at = base_ + pages_ * page - size;
    if (size > 0) memcpy(at, data, size);
    return at;
  }

 private:
  uint8_t* base_ = nullptr;
  size_t pages_ = 0;
};

std::string Printed(cJSON* tree) {
  if (tree == nullptr) return "(none)";
  char* text = cJSON_PrintUnformatted(tree);
  std::string out = text != nullptr ? text : "(unprintable)";
  cJSON_free(text);
  cJSON_Delete(tree);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  static GuardedBytes guarded;
  const uint8_t* text = guarded.Place(data, size);
  veld::CMapRouteOverLayJsonParser parser;
  const bool accepted = parser.ParseRoute(text, static_cast<uint32_t>(size), 125.0f, 0.0f);
  g_route_json_sink += fuzz::TouchRouteParser(parser);
  fuzz::CheckRouteVerdict(parser, accepted);
  qtk::JsonTextRules rules;
  rules.terminatorAllowed = true;
  if (accepted && !qtk::CheckJsonText(text, size, rules, nullptr)) __builtin_trap();
  cJSON* inPlace = nullptr;
  {
    const veld::route_data::JsonArenaScope arena(size);
    inPlace = veld::route_data::ParseJsonText(text, size);
  }
  const std::string copy = fuzz::AsText(data, size);
  if (Printed(inPlace) != Printed(cJSON_Parse(copy.c_str()))) __builtin_trap();
  return 0;
}
