// The four descriptor objects a technique stage is built with: its own and
// the pipeline's texture tables and parameter blocks, named after the stage.
#pragma once

#include <string>

#include "render/system/shader.h"
#include "render/system/technique.h"

namespace vitrel {

struct ShaderStageTables {
  // Named "<stage>_TEX", "<stage>_PIPELINE_TEX", "<stage>_PARA" and
  // "<stage>_PIPELINE_PARA".
  explicit ShaderStageTables(const std::string& stage)
      : tex((stage + "_TEX").c_str(), kShaderSetOwn),
        pipeline_tex((stage + "_PIPELINE_TEX").c_str(), kShaderSetPipeline),
        para((stage + "_PARA").c_str(), kShaderSetOwn),
        pipeline_para((stage + "_PIPELINE_PARA").c_str(), kShaderSetPipeline) {}

  // Own then pipeline texture table (only those with slots), then the
  // pipeline and the own parameter block (a block without members attaches
  // nothing).
  void AttachTo(Shader* stage) const {
    if (!tex.entries.empty()) stage->AddTextureSlots(tex);
    if (!pipeline_tex.entries.empty()) stage->AddTextureSlots(pipeline_tex);
    stage->AddParameterBlock(pipeline_para);
    stage->AddParameterBlock(para);
  }

  ShaderTextureTable tex;
  ShaderTextureTable pipeline_tex;
  ShaderParamBlock para;
  ShaderParamBlock pipeline_para;
};

}  // namespace vitrel
