#include "devkit/jvm/test_jvm.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>

namespace devkit {

namespace {

// What the VM printed, read under `mutex`. The VM's own threads (its
// periodic checks among them) print until the process ends, also after the
// statics are destroyed, so the record lives with the process.
struct VmOutput {
  std::mutex mutex;
  std::string pendingLine;  // VM output not yet ended by a newline
  std::vector<std::string> warnings;
  // The warning whose stack is being read, and how many Java frames it had.
  std::string warning;
  bool inWarning = false;
  int javaFrames = 0;
};

VmOutput& Output() {
  static VmOutput* output = new VmOutput();  // lives with the process
  return *output;
}

bool StartsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

// A warning ends with its stack. It is ours when a frame is one of our
// native methods, or when it has no Java frame at all (raised on a thread
// that our code attached or in a call from the test itself); the JDK's own
// natives (AWT's font scaler) warn with their Java callers on the stack.
void EndWarning() {
  VmOutput& out = Output();
  if (out.inWarning && out.javaFrames == 0) out.warnings.push_back(out.warning);
  out.inWarning = false;
}

void TakeLine(const std::string& line) {
  VmOutput& out = Output();
  if (StartsWith(line, "FATAL ERROR in native method")) {
    EndWarning();
    out.warnings.push_back(line);
  } else if (StartsWith(line, "WARNING in native method") || StartsWith(line, "WARNING: JNI")) {
    EndWarning();
    out.warning = line;
    out.inWarning = true;
    out.javaFrames = 0;
  } else if (out.inWarning) {
    const bool frame = line.find("\tat ") == 0 || StartsWith(line, "\t- ");
    if (frame) {
      if (line.find("(Native Method)") != std::string::npos &&
          (line.find("at com.tessarin.") != std::string::npos || line.find("at com.orvo.") != std::string::npos)) {
        out.warnings.push_back(out.warning + " (in " + line.substr(1) + ")");
        out.inWarning = false;
        return;
      }
      ++out.javaFrames;
    } else if (out.javaFrames > 0 || !(line.empty() || StartsWith(line, "Native frames:") ||
                                       (line.size() > 2 && line[1] == ' ' && line[2] == ' '))) {
      EndWarning();
    }
  }
}

// Everything the VM prints: passed on, and our JNI check warnings kept.
jint JNICALL VmPrint(FILE* stream, const char* format, va_list args) {
  char text[4096];
  va_list copy;
  va_copy(copy, args);
  const int n = vsnprintf(text, sizeof(text), format, copy);
  va_end(copy);
  fputs(text, stream);
  VmOutput& out = Output();
  std::lock_guard<std::mutex> lock(out.mutex);
  out.pendingLine.append(text);
  size_t end;
  while ((end = out.pendingLine.find('\n')) != std::string::npos) {
    TakeLine(out.pendingLine.substr(0, end));
    out.pendingLine.erase(0, end + 1);
  }
  return n;
}

JavaVM* g_vm = nullptr;
std::once_flag g_startOnce;

void Start(bool checkJni) {
  const char* classPath = getenv("ENGINE_JVM_CLASSPATH");
  if (classPath == nullptr || classPath[0] == '\0') classPath = ENGINE_JVM_DEFAULT_CLASSPATH;
  std::string classPathOption = std::string("-Djava.class.path=") + classPath;
  std::vector<JavaVMOption> options = {
      {const_cast<char*>(classPathOption.c_str()), nullptr},
      {const_cast<char*>("-Djava.awt.headless=true"), nullptr},
      // The VM's URL connections close after their answer instead of staying
      // in its keep-alive cache for five seconds: a loopback tile server a
      // test stops waits for every open connection to end, so each stop
      // after an app provider's downloads waited out those five seconds.
      {const_cast<char*>("-Dhttp.keepAlive=false"), nullptr},
      {const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&VmPrint)},
  };
  if (checkJni) options.push_back({const_cast<char*>("-Xcheck:jni"), nullptr});
  JavaVMInitArgs args;
  args.version = JNI_VERSION_1_8;
  args.nOptions = static_cast<jint>(options.size());
  args.options = options.data();
  args.ignoreUnrecognized = JNI_FALSE;
  JNIEnv* env = nullptr;
  if (JNI_CreateJavaVM(&g_vm, reinterpret_cast<void**>(&env), &args) != JNI_OK) {
    fprintf(stderr, "test_jvm: the VM did not start\n");
    g_vm = nullptr;
  }
}

}  // namespace

JavaVM* StartTestJvm(bool checkJni) {
  std::call_once(g_startOnce, Start, checkJni);
  return g_vm;
}

JNIEnv* TestJvmEnv() {
  JavaVM* vm = StartTestJvm();
  if (vm == nullptr) return nullptr;
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8) == JNI_OK) return env;
  if (vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return nullptr;
  return env;
}

std::vector<std::string> TakeJniWarnings() {
  VmOutput& output = Output();
  std::lock_guard<std::mutex> lock(output.mutex);
  EndWarning();
  std::vector<std::string> taken;
  taken.swap(output.warnings);
  return taken;
}

}  // namespace devkit
