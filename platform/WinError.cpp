#include "platform/WinError.h"

#include <cerrno>

namespace platform {

uint32_t WinErrorFromErrno(int errnoValue)
{
    switch (errnoValue) {
    case 0: return kErrorSuccess;
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES:
    case EPERM: return kErrorAccessDenied;
    case EEXIST: return kErrorAlreadyExists;
    default: return 31;  // ERROR_GEN_FAILURE
    }
}

std::string WinErrorText(uint32_t code)
{
    switch (code) {
    case kErrorSuccess: return "The operation completed successfully.\r\n";
    case kErrorFileNotFound: return "The system cannot find the file specified.\r\n";
    case kErrorPathNotFound: return "The system cannot find the path specified.\r\n";
    case kErrorAccessDenied: return "Access is denied.\r\n";
    case kErrorAlreadyExists: return "Cannot create a file when that file already exists.\r\n";
    case kErrorCancelled: return "The operation was canceled by the user.\r\n";
    default: return "";
    }
}

}  // namespace platform
