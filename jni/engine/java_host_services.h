// The SDK overlay engine's host text and image service over the Java
// NativeTextGenerate (through the process's one JavaTextGenerator): icons
// by name and the custom style files. Installed by the library load.
#pragma once

namespace orvo_jni {

// Installs the service as the process-wide GLHostIconSource.
void installJavaHostServices();

}  // namespace orvo_jni
