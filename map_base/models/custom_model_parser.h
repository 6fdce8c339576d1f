// The custom model parser: runs the OBJ parser over an "obj" segment (or a
// bare 3D-object block) with an observer that stores the decoded model in
// the custom model resource's GPU-object holder.
#pragma once

#include <stdint.h>

#include "model/obj_parser.h"
#include "render/framework/layout/visitor.h"

namespace vitrel {
class Framework;
}

class CZvMqoModelResource;

class ObjParserObserver : public md::ModelDataObserver {
 public:
  // Both borrowed.
  ObjParserObserver(vitrel::Framework* framework, CZvMqoModelResource* resource)
      : framework_(framework), resource_(resource) {}
  ~ObjParserObserver() override = default;

  // Moves the vertex description, the decoded images and the object records
  // into the resource and stores the bounds. False without model or
  // resource.
  bool OnModelDataList(md::GModelData* model, int32_t count) override;

 private:
  vitrel::Framework* framework_;
  CZvMqoModelResource* resource_;
};

class CustomModelParser : public vitrel::Parser {
 public:
  CustomModelParser() = default;
  ~CustomModelParser() override = default;

  // The parameter's bytes are a 3D-object block, its resource a
  // maco::CustomModelResource. The resource when the OBJ parser decoded the
  // block, else null.
  void* DoParse(vitrel::ParserParameter* param) override;
};
