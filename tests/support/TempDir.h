#pragma once
// A fresh folder under the system's temporary folder, removed with everything in
// it when the object goes away; the one temporary folder of every suite.
#include <string>

#include "platform/Paths.h"

namespace qvtest {

// A prefix with upper-case letters: every path through the folder then also
// exercises the case-insensitive path resolution.
constexpr const char* kMixedCasePrefix = "QvTest";

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "qvtest");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with a relative name ("a/b.txt").
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }
  // The Windows form of the folder, or of a path below it, with a backslash between.
  std::string WindowsPath() const { return platform::FromNative(path_); }
  std::string WindowsPath(const std::string& rel) const { return platform::FromNative(path_ + "/" + rel); }
  // Leaves the folder on disk (for looking at a failed test's files).
  void Keep() { keep_ = true; }

 private:
  std::string path_;
  bool keep_ = false;
};

// Small file helpers for fixtures; they throw std::runtime_error on failure.
void WriteFile(const std::string& path, const std::string& bytes);  // creates parent folders
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

}  // namespace qvtest
