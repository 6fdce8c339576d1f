/*
 * Turns the stored settings into an option record, hands it with the model bytes to the borrowed
 * format parser and leaves the outcome in the resource's state. DoParse builds the record first,
 * since the format parser reads it through the auxiliary pointer. Callers must look at the
 * resource state for success or failure: the return value tells only whether a parse was
 * attempted.
 */
#include "model/model_parser.h"

#include "model/model_data_holder.h"
#include "model/model_log.h"
#include "render/base/log.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/scenes/parser_parameter.h"
#include "render/system/render_system.h"

namespace renderer {

namespace {
constexpr char kParseLogModule[] = "skeleton";
constexpr char kParseLogTag[] = "skeleton tool log";
constexpr char kParseErrorTag[] = "skeleton tool error";
// Level bit of the parse error line.
constexpr uint32_t kParseErrorLevel = 16;
}  // namespace

md::ModelParserParam ModelParser::Options(const vitrel::RenderSystem* render_system) const {
  md::ModelParserParam options;
  options.gpu_dequant = gpu_dequant_;
  // Without a render system the support is assumed; only version value 6 turns it off.
  options.gpu_support_integer3 =
      render_system == nullptr || static_cast<int32_t>(render_system->GetVersion()) != kRenderSystemWithoutInteger3;
  options.keep_compressed_textures = keep_compressed_textures_;
  options.skip_root_transform = option_word_;
  return options;
}

bool ModelParser::DoParse(maco::ModelDataHolder* data, vitrel::GraphicsResource* resource,
                          vitrel::Framework* framework) const {
  if (data == nullptr || parser_ == nullptr || resource == nullptr) return false;
  md::ModelParserParam options = Options(framework != nullptr ? framework->GetRenderSystem() : nullptr);
  vitrel::ParserParameter param;
  param.framework = framework;
  param.resource = resource;
  const vitrel::DataBlock& block = data->Block();
  // An empty block becomes a null pointer with count 0, so the two cannot disagree. The parser
  // still runs and decides the result.
  const bool has_bytes = block.data() != nullptr && block.size() != 0;
  param.bytes = has_bytes ? static_cast<const uint8_t*>(block.data()) : nullptr;
  param.byte_count = has_bytes ? static_cast<int32_t>(block.size()) : 0;
  // The record lives on this stack frame, so the pointer must not be used after DoParse returns.
  param.auxiliary = &options;
  if (parser_->Parse(&param) != nullptr) {
    resource->SetState(kModelResourceParsed);
    MD_LOGI(kParseLogModule, kParseLogTag, "m_parser=%p, data=%p, lenght=%d, result=%d, resource=%p",
            static_cast<void*>(parser_), static_cast<const void*>(param.bytes), param.byte_count, 1,
            static_cast<void*>(resource));
  } else {
    md::ModelLog(kParseErrorLevel, kParseLogModule, kParseErrorTag, __PRETTY_FUNCTION__, __LINE__,
                 "model parse error length = %d", param.byte_count);
    resource->SetState(kModelResourceParseFailed);
  }
  MD_LOGI(kParseLogModule, kParseLogTag, "m_parser=%p, data=%p, lenght=%d, resource=%p, state=%d",
          static_cast<void*>(parser_), static_cast<const void*>(param.bytes), param.byte_count,
          static_cast<void*>(resource), resource->GetState());
  return true;
}

}  // namespace renderer
