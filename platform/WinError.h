#pragma once
// Windows error numbers, where the programs branch on them or log them, and the
// system's English text for each, as FormatMessage gives it.
#include <cstdint>
#include <string>

namespace platform {

enum WinErrorCode : uint32_t {
    kErrorSuccess = 0,
    kErrorInvalidFunction = 1,
    kErrorFileNotFound = 2,
    kErrorPathNotFound = 3,
    kErrorTooManyOpenFiles = 4,
    kErrorAccessDenied = 5,
    kErrorInvalidHandle = 6,
    kErrorNotEnoughMemory = 8,
    kErrorInvalidData = 13,
    kErrorOutOfMemory = 14,
    kErrorNotSameDevice = 17,
    kErrorNoMoreFiles = 18,
    kErrorWriteProtect = 19,
    kErrorGenFailure = 31,
    kErrorSharingViolation = 32,
    kErrorLockViolation = 33,
    kErrorHandleEof = 38,
    kErrorHandleDiskFull = 39,
    kErrorNotSupported = 50,
    kErrorFileExists = 80,
    kErrorCannotMake = 82,
    kErrorInvalidParameter = 87,
    kErrorBrokenPipe = 109,
    kErrorOpenFailed = 110,
    kErrorBufferOverflow = 111,
    kErrorDiskFull = 112,
    kErrorInsufficientBuffer = 122,
    kErrorInvalidName = 123,
    kErrorModNotFound = 126,
    kErrorNegativeSeek = 131,
    kErrorDirNotEmpty = 145,
    kErrorBadPathname = 161,
    kErrorBusy = 170,
    kErrorAlreadyExists = 183,
    kErrorBadExeFormat = 193,
    kErrorFileTooLarge = 223,
    kErrorFilenameExcedRange = 206,
    kErrorDirectory = 267,
    kErrorElevationRequired = 740,
    kErrorOperationAborted = 995,
    kErrorIoPending = 997,
    kErrorIoDevice = 1117,
    kErrorNoAssociation = 1155,
    kErrorNotFound = 1168,
    kErrorCancelled = 1223,
    kErrorPrivilegeNotHeld = 1314,
    kErrorNoUnicodeTranslation = 1113,
    kErrorTimeout = 1460,
    kErrorCantResolveFilename = 1921,

    // Winsock.
    kWsaEintr = 10004,
    kWsaEbadf = 10009,
    kWsaEacces = 10013,
    kWsaEfault = 10014,
    kWsaEinval = 10022,
    kWsaEmfile = 10024,
    kWsaEwouldblock = 10035,
    kWsaEinprogress = 10036,
    kWsaEalready = 10037,
    kWsaEnotsock = 10038,
    kWsaEdestaddrreq = 10039,
    kWsaEmsgsize = 10040,
    kWsaEprotonosupport = 10043,
    kWsaEopnotsupp = 10045,
    kWsaEafnosupport = 10047,
    kWsaEaddrinuse = 10048,
    kWsaEaddrnotavail = 10049,
    kWsaEnetdown = 10050,
    kWsaEnetunreach = 10051,
    kWsaEnetreset = 10052,
    kWsaEconnaborted = 10053,
    kWsaEconnreset = 10054,
    kWsaEnobufs = 10055,
    kWsaEisconn = 10056,
    kWsaEnotconn = 10057,
    kWsaEshutdown = 10058,
    kWsaEtimedout = 10060,
    kWsaEconnrefused = 10061,
    kWsaEhostdown = 10064,
    kWsaEhostunreach = 10065,
    kWsaNotInitialised = 10093,
    kWsaHostNotFound = 11001,
    kWsaTryAgain = 11002,
};

// The Windows error number that a file-system or process call reports for an
// errno value (ERROR_GEN_FAILURE for one the programs never meet).
uint32_t WinErrorFromErrno(int errnoValue);

// The Winsock error number (WSAGetLastError) for an errno value of a socket call.
uint32_t WinSockErrorFromErrno(int errnoValue);

// The system's message for a code, trailing "\r\n" included; "" when the system
// has none.
std::string WinErrorText(uint32_t code);

// The host's own words for the cause of a failed file call, as the torrent
// session's file errors read ("Permission denied", "No space left on device"):
// the errno text the number stands for. A folder where a file was expected
// (267) reads "Is a directory".
std::string FileErrorText(uint32_t code);

}  // namespace platform
