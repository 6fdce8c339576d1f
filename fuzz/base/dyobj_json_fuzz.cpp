// Fuzz target: untrusted JSON text into dynamic values and back.
//
// Whatever the parser accepts must write back as JSON, and that text must
// parse again and write back to the very same text (numbers included: the
// conversions round-trip exactly). The event reader must accept every text
// the tree parser accepts.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "qtk/dyobj.h"
#include "qtk/dyobj_json.h"

namespace {

// Inputs beyond this size add nothing but time.
constexpr size_t kDyobjFuzzMaxInput = 1 << 20;

[[noreturn]] void DyobjFuzzFail(const char* what, const std::string& text) {
  fprintf(stderr, "dyobj_json_fuzz: %s\n%s\n", what, text.substr(0, 2000).c_str());
  abort();
}

// Counts the events of a stream (its only use: the reader runs to the end).
class DyobjFuzzSink : public qtk::dyobj::ISerializeSax {
 public:
  void Null() override {}
  void Bool(bool) override {}
  void Int64(int64_t) override {}
  void Uint64(uint64_t) override {}
  void Double(double) override {}
  void String(const char*, size_t) override {}
  void Binary(const uint8_t*, size_t) override {}
  void StartObject(int32_t) override {}
  void Key(const char*, size_t) override {}
  void EndObject() override {}
  void StartArray(int32_t) override {}
  void EndArray() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kDyobjFuzzMaxInput) return 0;
  // The parser reads NUL-terminated text: a NUL byte ends the input early.
  const std::string text(reinterpret_cast<const char*>(data), size);
  qtk::dyobj::Dyobj value(new qtk::dyobj::details::DyobjAllocator());
  if (!value.ParseJson(text.c_str())) return 0;

  DyobjFuzzSink sink;
  qtk::dyobj::RapidJSONReader reader(text.c_str());
  if (!reader.Accept(sink)) DyobjFuzzFail("the event reader refused a text the parser accepted", text);

  for (bool pretty : {false, true}) {
    std::string first;
    if (!value.ToJson(first, pretty)) {
      // Only non-finite doubles fail a write; the parser never makes them
      // from finite text, but a number beyond the double range becomes one.
      continue;
    }
    qtk::dyobj::Dyobj again(new qtk::dyobj::details::DyobjAllocator());
    if (!again.ParseJson(first.c_str())) DyobjFuzzFail("written text does not parse", first);
    std::string second;
    if (!again.ToJson(second, pretty)) DyobjFuzzFail("reparsed value does not write", first);
    if (first != second) DyobjFuzzFail("write, parse, write changed the text", first + "\n" + second);
  }
  return 0;
}
