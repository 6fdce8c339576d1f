// The parse driver of the model entities: runs one format parser over an
// entity's model data with the entity's parse options, records the result in
// the resource's state (7 parsed, 12 failed) and writes the parse's log
// lines.
#pragma once

#include <stdint.h>

#include "model/model_parser_param.h"
#include "render/base/ref_counted.h"
#include "render/framework/layout/visitor.h"

namespace vitrel {
class Framework;
class GraphicsResource;
class RenderSystem;
}  // namespace vitrel

namespace maco {
class ModelDataHolder;
}

namespace renderer {

// Resource states of the model hand-over: nothing delivered, bytes waiting
// for the parse, parsed and waiting for the upload, uploaded, parse failed.
inline constexpr int32_t kModelResourceNoData = 0;
inline constexpr int32_t kModelResourceDataReady = 5;
inline constexpr int32_t kModelResourceParsed = 7;
inline constexpr int32_t kModelResourceReady = 9;
inline constexpr int32_t kModelResourceParseFailed = 12;
// A render system of this version value takes no three-component integer
// vertex attributes.
inline constexpr int32_t kRenderSystemWithoutInteger3 = 6;

class ModelParser {
 public:
  // `parser` is borrowed for the parse.
  ModelParser(bool gpu_dequant, bool keep_compressed_textures, vitrel::Parser* parser, int32_t option_word)
      : gpu_dequant_(gpu_dequant),
        keep_compressed_textures_(keep_compressed_textures),
        parser_(parser),
        option_word_(option_word) {}

  // The options the format parser gets on `render_system` (may be null).
  md::ModelParserParam Options(const vitrel::RenderSystem* render_system) const;
  // Runs the format parser over the data into `resource`: state 7 on
  // success, 12 (and one error line with the length) on failure. False,
  // and nothing done, without data, parser or resource; else true whatever
  // the parse gave.
  bool DoParse(maco::ModelDataHolder* data, vitrel::GraphicsResource* resource, vitrel::Framework* framework) const;

 private:
  bool gpu_dequant_;
  bool keep_compressed_textures_;
  vitrel::Parser* parser_;
  int32_t option_word_;
};

}  // namespace renderer
