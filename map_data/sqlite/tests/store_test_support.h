// Test support of the store tests: a temporary directory per test and a
// capture of the data log's lines.
#pragma once

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <mutex>
#include <string>
#include <vector>

#include "qtk/host_hooks.h"
#include "qtk/path.h"
#include "qtk/tests/host_log_capture.h"
#include "qtk/tests/temp_dir.h"

namespace store_test {

// A fresh directory below $TMPDIR (or /tmp), removed by the destructor.
using qtk_test::TempDir;

using LogLine = qtk_test::LogLine;
using LogCapture = qtk_test::HostLogCapture;

// Writes `text` to a new file.
inline bool writeFile(const std::string& path, const std::string& text) { return qtk_test::WriteFile(path, text); }

}  // namespace store_test
