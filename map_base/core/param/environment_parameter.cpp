/*
 * Gives a new environment object its starting values by copying a constant table over the float
 * array, which has no initialiser of its own.
 */
#include "map_base/core/param/environment_parameter.h"

#include <string.h>

namespace maco {

namespace {

// Order matters: entry i becomes values[i].
constexpr float kEnvironmentDefaults[EnvironmentParameter::kFloatCount] = {
    0.01175f, 0.0f, 0.0f, 0.0f, 1.0f,  0.0f,  0.51f, 0.0f, 1.0f, 1.0f,  0.0f, 0.0f, 100.0f, 1.0f, 1.0f,
    0.0f,     0.0f, 3.0f, 3.0f, 0.01f, 0.01f, 10.0f, 0.1f, 0.2f, 0.12f, 1.0f, 1.0f, 0.0f,   0.0f};

}  // namespace

EnvironmentParameter::EnvironmentParameter() { memcpy(values, kEnvironmentDefaults, sizeof values); }

EnvironmentParameter::~EnvironmentParameter() = default;

}  // namespace maco
