// System properties of the device the engine runs on ("ro.build.version.sdk",
// "ro.product.model", ...). Here they come from a process-wide table that the
// host (the demo) and tests fill; nothing is set by default. A name that was
// never set reads as empty. All functions are thread-safe.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Size of a property value buffer, terminating zero included. Values of
// kPropValueMax bytes or more are refused, so every value fits.
inline constexpr size_t kPropValueMax = 92;

// Copies the value of `name` into `value` (at most value_size - 1 bytes, then a
// terminating zero) and returns the number of bytes copied: 0 for an unset
// name. Returns -1, leaving `value` untouched, for a null or empty name, a
// null buffer or a zero size.
int GetSystemProperty(const char* name, char* value, size_t value_size);

// The value of `name`; empty when unset or for a null name.
std::string GetSystemProperty(const char* name);

// Sets `name` to `value`. Returns false, changing nothing, for a null or
// empty name, a null value or a value of kPropValueMax bytes or more.
bool SetSystemProperty(const char* name, const char* value);

// Removes `name` from the table (it reads as empty again).
void ClearSystemProperty(const char* name);

// Removes every property.
void ClearSystemProperties();

}  // namespace platform
