#pragma once
// Paths above this layer keep the Windows form: backslash separators, names in
// any case, and a native absolute path as a drive-letter form ("Z:\home\user\x"
// for "/home/user/x"), so that it is never taken for a resource name (a leading
// slash means the data folder up there). These two calls cross between the forms.
#include <string>

namespace platform {

// The Windows form of a native path: "/home/u/x" -> "Z:\home\u\x", "a/b" -> "a\b".
std::string FromNative(const std::string& nativePath);

// The native path for a Windows-form path. A drive letter ("Z:", any letter)
// stands for the root, as does a leading separator; "/" and "\" both separate.
// Each component is matched against the file system without regard to case: an
// exact name wins, otherwise the first case-insensitive match in byte order. A
// component that does not exist keeps its given case (so that it can be
// created), and so do all after it. A trailing separator is kept.
std::string ToNative(const std::string& windowsPath);

}  // namespace platform
