// JSON text (view extension configuration, host documents) to dynamic values
// and back: a value that parsed must print, and its print must parse again.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "qtk/dyobj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::AsText(data, size);
  qtk::dyobj::Dyobj value(new qtk::dyobj::details::DyobjAllocator());
  if (!value.ParseJson(text.c_str())) return 0;
  std::string compact;
  if (!value.ToJson(compact, false)) return 0;  // a double that does not print
  std::string pretty;
  value.ToJson(pretty, true);
  qtk::dyobj::Dyobj again(new qtk::dyobj::details::DyobjAllocator());
  if (!again.ParseJson(compact.c_str())) __builtin_trap();
  return 0;
}
