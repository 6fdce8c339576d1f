// Parsed file-system paths. A path is a root ("" for a relative path, "/"
// for an absolute one, or a drive letter such as "C:/") and the rest of the
// text as given. '/' and '\\' both separate components on input; '/' is
// written. "." components are dropped and ".." resolved when the path is
// turned into text.
#pragma once

#include <string>
#include <vector>

namespace qtk {

class Path {
 public:
  // The current directory.
  Path();
  explicit Path(const std::string& text);
  // A null text gives an empty path.
  explicit Path(const char* text);

  const std::string& root() const { return root_; }
  const std::string& rest() const { return rest_; }
  bool IsRooted() const { return !root_.empty(); }

  // Components of the rest with empty and "." components dropped and ".."
  // resolved: on a rooted path ".." removes the last component (and is
  // dropped at the root); on a relative path it removes the last component
  // unless there is none or that one is itself "..", in which case it stays.
  std::vector<std::string> Components() const;

  // Root followed by the components joined with "/"; no trailing separator.
  std::string ToString() const;
  // As ToString; a relative path is first appended to the current directory.
  std::string Absolute() const;
  // The path without its last component. On a relative path whose last
  // component is "..", another ".." is added instead.
  Path Parent() const;

  // Appends a relative path. False (nothing changed) when `other` is rooted
  // or its rest is empty.
  bool append(const Path& other);
  bool append(const std::string& text);

  // access(F_OK) of the normalised text.
  bool Exists() const;
  bool IsDirectory() const;
  // A directory or an accessible path.
  bool ExistsAny() const;
  // Creates the directory with its parents (see qtk::CreateDirectory).
  bool CreateDirectory(bool set_umask) const;
  // Removes the directory and everything below it (see qtk::RemoveDirectory).
  bool RemoveAll() const;
  // Names of the directory's entries other than "." and "..", in the order
  // the system returns them; empty when the path is empty or cannot be
  // opened.
  std::vector<std::string> List() const;
  // List(), keeping a name only when the first occurrence of `suffix` in it
  // runs to the end of the name.
  std::vector<std::string> ListWithSuffix(const std::string& suffix) const;

 private:
  void Parse(const std::string& text);

  std::string root_;
  std::string rest_;
};

}  // namespace qtk
