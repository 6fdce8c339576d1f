// The built-in map configuration document: the configuration a map view
// builds when its resource directory has no orvo_config.xml. The text is
// default_orvo_config.xml of this directory, compiled into the library.
#pragma once

#include <stddef.h>

namespace maco {

// The document text, NUL-terminated; lives for the whole program.
const char* GetDefaultMapConfigDocument();

// Its length in bytes, without the terminating NUL.
size_t GetDefaultMapConfigDocumentLength();

}  // namespace maco
