// What a parser is handed when it runs (Parser::Parse): the framework, the
// resource it fills, the data it reads and the caller's further values,
// which each parser interprets.
#pragma once

#include <stdint.h>

namespace vitrel {

class Framework;
class GraphicsResource;
class RefCounted;
class Source;

class ParserParameter {
 public:
  Framework* framework = nullptr;
  // The resource the parser fills (borrowed).
  GraphicsResource* resource = nullptr;
  int32_t value_a = 0;
  // The data to parse (borrowed; its kind is the parser's business).
  RefCounted* data = nullptr;
  int32_t value_b = 0;
  int32_t value_c = 0;
  int32_t value_d = 1;
  // An object of the caller's (borrowed).
  void* auxiliary = nullptr;
  int32_t value_e = 0;
  // A response handed over as bytes (borrowed, valid during the parse) and
  // their count; null and 0 without bytes.
  const uint8_t* bytes = nullptr;
  int32_t byte_count = 0;
  // The source the parsed data is for (borrowed).
  Source* source = nullptr;
  // The status of the response (0 success).
  int32_t status = 0;
  // The grid key the data is for.
  uint64_t key = 0;
};

}  // namespace vitrel
