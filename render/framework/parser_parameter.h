// What a parser is handed when it runs (Parser::Parse): the framework, the
// resource it fills, the data it reads and the caller's further values,
// which each parser interprets.
#pragma once

#include <stdint.h>

namespace vitrel {

class Framework;
class GraphicsResource;
class RefCounted;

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
};

}  // namespace vitrel
