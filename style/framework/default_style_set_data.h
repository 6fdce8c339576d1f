// The table of the default style set, written at build time from the
// encoded style files (see embed_styles.cmake).
#pragma once

#include <stddef.h>
#include <stdint.h>

struct DefaultStyleResource {
  const char* name;
  const uint8_t* data;
  size_t length;
};

extern const DefaultStyleResource kDefaultStyleResources[];
extern const size_t kDefaultStyleResourceCount;
