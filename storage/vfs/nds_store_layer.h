// The file layer through which the navigation-data databases of the
// application layer open their files. The data layer provides it when it
// registers its store file layers (the engine's page-1 header over the
// compressing page layer); until then the sources open through SQLite's
// default VFS.
#pragma once

namespace fsdata {

// The VFS name to open the file at `path` through, for a new file a
// compressed container of `compression` when that is not empty; null for
// SQLite's default VFS. It must answer from any thread.
using NdsVfsChooser = const char* (*)(const char* path, const char* compression);

// Sets the chooser (once, before the sources open files; a later call
// replaces it for later opens).
void setNdsVfsChooser(NdsVfsChooser chooser);
// The chooser set, or null.
NdsVfsChooser ndsVfsChooser();

}  // namespace fsdata
