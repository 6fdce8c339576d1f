// The built-in image, point, line, flat-colour, terrain and model programs of the SDK overlay
// engine, made by name for the shader program cache. Each is a program whose
// declaration lists (names, kinds, order) are what a draw command that names
// it must feed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/render/gl_shader_program.h"

// A new, unbuilt program of the name; empty for a name the catalogue does
// not hold here.
std::shared_ptr<GLShaderProgram> CreateBuiltinProgram(const std::string& name);

// The names of the programs CreateBuiltinProgram makes, in catalogue order.
std::vector<std::string> BuiltinProgramNames();
