// JSON text read into a serialisable record holding every field kind the
// reader supports: scalars, texts, arrays of values and of records, and a
// nested record.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "qtk_serialize/serializable.h"
#include "qtk_serialize/serialize_json.h"

namespace {

struct FuzzInner : Serialize::Serializable {
  SERIALIZE_RECORD(FuzzInner)
  Serialize::Field<int32_t> id{"id"};
  Serialize::Field<std::string> label{"label"};
  Serialize::Array<int64_t> values{"values"};
};

struct FuzzRecord : Serialize::Serializable {
  SERIALIZE_RECORD(FuzzRecord)
  ~FuzzRecord() override {
    free(cstr.get());
    free(wcstr.get());
  }
  Serialize::Field<bool> flag{"flag"};
  Serialize::Field<char> ch{"ch"};
  Serialize::Field<int16_t> i16{"i16"};
  Serialize::Field<int32_t> i32{"i32"};
  Serialize::Field<int64_t> i64{"i64"};
  Serialize::Field<uint16_t> u16{"u16"};
  Serialize::Field<uint32_t> u32{"u32"};
  Serialize::Field<uint64_t> u64{"u64"};
  Serialize::Field<float> f32{"f32"};
  Serialize::Field<double> f64{"f64"};
  Serialize::Field<char*> cstr{"cstr"};
  Serialize::Field<char16_t*> wcstr{"wcstr"};
  Serialize::Field<std::string> text{"text"};
  Serialize::Field<std::u16string> wide{"wide"};
  Serialize::Array<std::string> tags{"tags"};
  Serialize::Array<FuzzInner> items{"items"};
  Serialize::Holder<FuzzInner> inner{"inner"};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::AsText(data, size);
  FuzzRecord record;
  // The record frees its C texts (each field is read at most once).
  Serialize::JsonReader reader(text.c_str());
  Serialize::ReadRecord(&record, &reader);
  // What was read writes out again.
  Serialize::JsonWriter writer;
  Serialize::WriteRecord(&record, &writer);
  writer.GetText(false);
  return 0;
}
