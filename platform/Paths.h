#pragma once
// Paths above this layer keep the Windows form: backslash separators, names in
// any case, and a native absolute path as a drive-letter form ("Z:\home\user\x"
// for "/home/user/x"). These two calls cross between the forms.
#include <string>

namespace platform {

// A native path as the code above the layer writes it.
std::string FromNative(const std::string& nativePath);

// The native path for a Windows-form path; each component is resolved against
// the file system without regard to case.
std::string ToNative(const std::string& windowsPath);

}  // namespace platform
