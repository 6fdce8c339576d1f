/*
 * Caches shader programs by name for one back-end kind, read from the settings at construction.
 * FindProgram only looks up, while GetProgram falls back to the built-in catalogue and stores the
 * result, so later callers share one program object.
 */
#include "OrvoCommon/render/gl_shader_manager.h"

#include "OrvoCommon/render/gl_builtin_programs.h"
#include "OrvoCommon/render/gl_render_settings.h"

GLShaderManager::GLShaderManager() : backendKind_(GetGLOverlayRenderSettings().backendKind) {}

GLShaderManager::~GLShaderManager() = default;

void GLShaderManager::RegisterProgram(std::shared_ptr<GLShaderProgram> program, const std::string& name) {
  if (name.empty()) return;
  programs_.emplace(name, std::move(program));
}

std::shared_ptr<GLShaderProgram> GLShaderManager::FindProgram(const std::string& name) const {
  auto it = programs_.find(name);
  return it == programs_.end() ? nullptr : it->second;
}

std::shared_ptr<GLShaderProgram> GLShaderManager::GetProgram(const std::string& name) {
  std::shared_ptr<GLShaderProgram> program = FindProgram(name);
  if (program != nullptr) return program;
  program = CreateProgram(backendKind_, name);
  // An unknown name goes to the catalogue again on each call, because its stored empty entry reads
  // as a miss.
  programs_.emplace(name, program);
  return program;
}

std::shared_ptr<GLShaderProgram> GLShaderManager::CreateProgram(int32_t backendKind, const std::string& name) {
  if (backendKind != kGLBackendGles) return nullptr;
  return CreateBuiltinProgram(name);
}
