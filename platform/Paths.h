#pragma once
// Paths above this layer keep the Windows form: backslash separators, names in
// any case, and a native absolute path as a drive-letter form ("Z:\home\user\x"
// for "/home/user/x"), so that it is never taken for a resource name (a leading
// slash means the data folder up there). These calls cross between the forms.
#include <cstdint>
#include <string>

namespace platform {

// The Windows form of a native path: "/home/u/x" -> "Z:\home\u\x", "a/b" -> "a\b".
std::string FromNative(const std::string& nativePath);

// A Windows-form path resolved to the file system's spelling.
struct NativePath {
    std::string path;    // empty when the path may not be resolved
    uint32_t error = 0;  // Windows error number: 5 when a name matches only another account's entries
};

// The native path for a Windows-form path. A drive letter ("Z:", any letter)
// stands for the root, as does a leading separator; "/" and "\" both separate.
// Each component is matched against the file system without regard to case,
// as Windows, where a name has one entry whatever its case, would find it:
// - an exact name wins, otherwise the first case-insensitive match in byte
//   order;
// - in a folder that accounts other than root and the session user can add
//   entries to, only the entries of root and the session user count: another
//   account cannot take a name by adding its twin in another case there. A
//   name that matches only another account's entries there is refused (5),
//   so that nothing is opened, made or started under any spelling of it.
// A component that does not exist keeps its given case (so that it can be
// created), and so do all after it. A trailing separator is kept.
NativePath ResolveNative(const std::string& windowsPath);

// ResolveNative's path: empty when the path is refused. For callers to which a
// refusal makes no difference (an empty path names nothing); every other
// caller reports ResolveNative's error instead.
std::string ToNative(const std::string& windowsPath);

}  // namespace platform
