// The shader program cache of one render context: one program object per
// name, the built-in programs made on demand. Overlay kinds ask it for their
// program by name (GetProgram) before they submit a draw command; the draw
// worker only finds programs (FindProgram) and never makes one.
//
// Threads: the render thread (programs are built and used there).
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>

#include "OrvoCommon/render/gl_shader_program.h"

class GLShaderManager {
 public:
  GLShaderManager();
  virtual ~GLShaderManager();
  GLShaderManager(const GLShaderManager&) = delete;
  GLShaderManager& operator=(const GLShaderManager&) = delete;

  // Inserts the program under a non-empty name; an entry of that name stays.
  virtual void RegisterProgram(std::shared_ptr<GLShaderProgram> program, const std::string& name);
  // The cached program, or empty.
  virtual std::shared_ptr<GLShaderProgram> FindProgram(const std::string& name) const;
  // The cached program, else a new built-in program of that name (cached;
  // an unknown name leaves an empty entry and gives empty).
  virtual std::shared_ptr<GLShaderProgram> GetProgram(const std::string& name);

  // A new built-in program for the name; empty for another back end than
  // GL ES or for a name outside the catalogue.
  static std::shared_ptr<GLShaderProgram> CreateProgram(int32_t backendKind, const std::string& name);

 private:
  std::map<std::string, std::shared_ptr<GLShaderProgram>> programs_;
  int32_t backendKind_;
};
