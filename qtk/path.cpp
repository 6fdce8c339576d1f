/*
 * Splits path text into a root and an unnormalised rest, and resolves the rest only when a caller
 * asks for text, a parent or file-system access. Parse alone fills both fields from text, while
 * Components does the normalising that ToString and Parent build on. The file-system calls work on
 * ToString, so a relative path is looked up against the process's current directory at the time of
 * the call.
 */
#include "qtk/path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qtk/file.h"

namespace qtk {

namespace {

std::string PathJoin(const std::vector<std::string>& components) {
  std::string text;
  for (size_t i = 0; i < components.size(); ++i) {
    if (i > 0) text.push_back('/');
    text.append(components[i]);
  }
  return text;
}

}  // namespace

Path::Path() { Parse(CurrentDirectory()); }

Path::Path(const std::string& text) { Parse(text); }

Path::Path(const char* text) {
  if (text != nullptr) Parse(text);
}

void Path::Parse(const std::string& text) {
  // append reparses an object that is already filled, so old values must go before the early
  // return.
  root_.clear();
  rest_.clear();
  if (text.empty()) return;
  if (text[0] == '/') {
    root_ = "/";
    rest_ = text.substr(1);
  } else if (text.size() >= 2 && text[1] == ':') {
    root_ = text.substr(0, 2) + "/";
    // The separator after the colon is dropped.
    if (text.size() >= 4) rest_ = text.substr(3);
  } else {
    rest_ = text;
  }
}

std::vector<std::string> Path::Components() const {
  std::vector<std::string> components;
  const bool rooted = IsRooted();
  size_t start = 0;
  // The bound includes size(), so a trailing separator or an empty rest yields one last empty
  // piece, which is skipped.
  while (start <= rest_.size()) {
    size_t end = rest_.find_first_of("/\\", start);
    if (end == std::string::npos) end = rest_.size();
    std::string piece = rest_.substr(start, end - start);
    start = end + 1;
    if (piece.empty() || piece == ".") continue;
    // For "a/../../b", a relative path gives "../b" and a rooted one gives "b".
    if (piece == "..") {
      if (rooted) {
        if (!components.empty()) components.pop_back();
        continue;
      }
      if (!components.empty() && components.back() != "..") {
        components.pop_back();
        continue;
      }
    }
    components.push_back(std::move(piece));
  }
  return components;
}

std::string Path::ToString() const { return root_ + PathJoin(Components()); }

std::string Path::Absolute() const {
  if (IsRooted()) return ToString();
  Path base(CurrentDirectory());
  // An empty relative path makes append return false and leaves base alone, so the result is the
  // current directory.
  base.append(*this);
  return base.ToString();
}

Path Path::Parent() const {
  std::vector<std::string> components = Components();
  if (!IsRooted() && !components.empty() && components.back() == "..") {
    components.push_back("..");
  } else if (!components.empty()) {
    components.pop_back();
  }
  // The default constructor would read the current directory; empty text gives blank fields to
  // fill.
  Path parent{std::string()};
  parent.root_ = root_;
  parent.rest_ = PathJoin(components);
  return parent;
}

bool Path::append(const Path& other) {
  if (other.IsRooted() || other.rest_.empty()) return false;
  std::string text = root_ + rest_;
  // An empty path gets no separator, since a leading '/' would make the result rooted.
  if (!text.empty() && text.back() != '/') text.push_back('/');
  text.append(other.rest_);
  Parse(text);
  return true;
}

bool Path::append(const std::string& text) { return append(Path(text)); }

bool Path::Exists() const { return access(ToString().c_str(), F_OK) == 0; }

// The qualifier is needed because the member of the same name hides the free function.
bool Path::IsDirectory() const { return qtk::IsDirectory(ToString().c_str()); }

bool Path::ExistsAny() const { return IsDirectory() || Exists(); }

bool Path::CreateDirectory(bool set_umask) const {
  return qtk::CreateDirectory(ToString().c_str(), true, set_umask) == 0;
}

bool Path::RemoveAll() const { return qtk::RemoveDirectory(ToString().c_str(), true) == 0; }

std::vector<std::string> Path::List() const {
  std::vector<std::string> names;
  std::string text = ToString();
  if (text.empty()) return names;
  DIR* dir = opendir(text.c_str());
  if (dir == nullptr) return names;
  while (struct dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    // The name is copied because the entry's storage may not outlast the next readdir or closedir.
    names.emplace_back(name);
  }
  closedir(dir);
  return names;
}

std::vector<std::string> Path::ListWithSuffix(const std::string& suffix) const {
  std::vector<std::string> names = List();
  std::vector<std::string> kept;
  for (std::string& name : names) {
    size_t pos = name.find(suffix);
    // With ".txt", "a.txt" passes (1 + 4 == 5) but "a.txt.txt" does not (1 + 4 != 9). An empty
    // suffix matches at 0 and keeps nothing.
    if (pos != std::string::npos && pos + suffix.size() == name.size()) {
      kept.push_back(std::move(name));
    }
  }
  return kept;
}

}  // namespace qtk
