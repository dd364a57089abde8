/*
 * Translates failures between numberings: errno values into Windows or Winsock numbers, Windows
 * numbers back into errno values, and numbers into text. Files and sockets have a switch each,
 * because one errno has a different number in each world: EACCES is 5 for a file and 10013 for a
 * socket. WinErrorText looks its wording up in a fixed English table, while FileErrorText goes
 * back through errno to the host's own wording. The way there and back loses detail, since several
 * errno values share a number.
 */
#include "platform/WinError.h"

#include <cerrno>
#include <system_error>
#include <unordered_map>

namespace platform {

// Works on the value passed and never reads errno itself, so a caller must save errno before any
// other call that may change it. The errno cannot be recovered from the result: EACCES, EPERM and
// EISDIR all come out as 5.
uint32_t WinErrorFromErrno(int errnoValue)
{
    switch (errnoValue) {
    case 0: return kErrorSuccess;
    // ENOENT does not tell whether the last name or a folder on the way is missing. A caller that
    // needs 3 for a missing folder has to choose it before coming here, as OpenParentBelow does.
    case ENOENT: return kErrorFileNotFound;
    // Does not survive the way back: ErrnoOfWinError reads 3 as ENOENT, so FileErrorText words
    // this case as something missing rather than as something that is not a folder.
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    // A folder opened as a file is 5 here, not 267. To have FileErrorText name the folder as the
    // cause, a caller must pass 267 itself, because 5 is worded as EACCES.
    case EISDIR: return kErrorAccessDenied;
    // Always 183, never 80. Code that branches on an existing file has to test for 183 when the
    // number came from here; both lead back to EEXIST.
    case EEXIST: return kErrorAlreadyExists;
    case EBADF: return kErrorInvalidHandle;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case EXDEV: return kErrorNotSameDevice;
    case EROFS: return kErrorWriteProtect;
    case EBUSY:
    case ETXTBSY: return kErrorSharingViolation;
    // An exhausted quota counts as a full disk, so 112 can be reported while the disk itself still
    // has room.
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case EINVAL: return kErrorInvalidParameter;
    case ENAMETOOLONG: return kErrorFilenameExcedRange;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    case EFBIG: return kErrorFileTooLarge;
    case ENOEXEC: return kErrorBadExeFormat;
    case EPIPE: return kErrorBrokenPipe;
    case EIO: return kErrorIoDevice;
    case ELOOP: return kErrorCantResolveFilename;
    case ETIMEDOUT: return kErrorTimeout;
    case ECANCELED: return kErrorCancelled;
    // On Linux ENOTSUP and EOPNOTSUPP are the same number, so this case takes in both, and a
    // second label for the other name would not compile.
    case ENOTSUP: return kErrorNotSupported;
    case EILSEQ: return kErrorNoUnicodeTranslation;
    // EINTR and EAGAIN, among others, end here as 31. ErrnoOfWinError has no case for 31, so
    // FileErrorText then words them as EIO; the first errno is lost, and a caller that wants to
    // retry on EINTR must look at errno itself.
    default: return kErrorGenFailure;
    }
}

// For socket calls only. The results are understood by WinErrorText but not by ErrnoOfWinError,
// which has no Winsock cases: FileErrorText would word each of them except 0 as an input/output
// error.
uint32_t WinSockErrorFromErrno(int errnoValue)
{
    switch (errnoValue) {
    case 0: return kErrorSuccess;
    case EINTR: return kWsaEintr;
    case EBADF: return kWsaEbadf;
    case EACCES:
    case EPERM: return kWsaEacces;
    case EFAULT: return kWsaEfault;
    case EINVAL: return kWsaEinval;
    case EMFILE:
    case ENFILE: return kWsaEmfile;
    case EAGAIN: return kWsaEwouldblock;  // EWOULDBLOCK is the same number here
    // Winsock answers a connect that has only been started with 10035. Its 10036 means that a
    // blocking call is running, so a caller that waits on 10035 would take that number for a
    // failed connect. This switch therefore never returns 10036.
    case EINPROGRESS: return kWsaEwouldblock;  // a non-blocking connect under way
    case EALREADY: return kWsaEalready;
    case ENOTSOCK: return kWsaEnotsock;
    case EDESTADDRREQ: return kWsaEdestaddrreq;
    case EMSGSIZE: return kWsaEmsgsize;
    case EPROTONOSUPPORT: return kWsaEprotonosupport;
    case EOPNOTSUPP: return kWsaEopnotsupp;
    case EAFNOSUPPORT: return kWsaEafnosupport;
    case EADDRINUSE: return kWsaEaddrinuse;
    case EADDRNOTAVAIL: return kWsaEaddrnotavail;
    case ENETDOWN: return kWsaEnetdown;
    case ENETUNREACH: return kWsaEnetunreach;
    case ENETRESET: return kWsaEnetreset;
    case ECONNABORTED: return kWsaEconnaborted;
    // On Linux a send on a stream that can no longer be written fails with EPIPE, where a reset
    // connection gives ECONNRESET. Both become 10054, so callers need one test for a lost
    // connection. The file switch gives EPIPE 109 instead.
    case ECONNRESET:
    case EPIPE: return kWsaEconnreset;
    // A shortage of memory joins the shortage of buffers here, which keeps the result within the
    // Winsock numbers; the file switch gives ENOMEM 8.
    case ENOBUFS:
    case ENOMEM: return kWsaEnobufs;
    case EISCONN: return kWsaEisconn;
    case ENOTCONN: return kWsaEnotconn;
    case ESHUTDOWN: return kWsaEshutdown;
    case ETIMEDOUT: return kWsaEtimedout;
    case ECONNREFUSED: return kWsaEconnrefused;
    case EHOSTDOWN: return kWsaEhostdown;
    case EHOSTUNREACH: return kWsaEhostunreach;
    // An errno without a case shares 10022 with EINVAL, so this number alone does not prove that
    // an argument was wrong. The file switch keeps the two apart, with 31 and 87.
    default: return kWsaEinval;
    }
}

// The first call builds the table and later calls only read it; the language makes threads that
// arrive during the building wait for it. The wording does not depend on the host's locale.
// Inserts are not filled in: the text for 193 still begins with its %1.
std::string WinErrorText(uint32_t code)
{
    // Never destroyed: errors may still be logged while the process exits.
    static const auto* texts = new std::unordered_map<uint32_t, const char*>{
        {kErrorSuccess, "The operation completed successfully."},
        {kErrorInvalidFunction, "Incorrect function."},
        {kErrorFileNotFound, "The system cannot find the file specified."},
        {kErrorPathNotFound, "The system cannot find the path specified."},
        {kErrorTooManyOpenFiles, "The system cannot open the file."},
        {kErrorAccessDenied, "Access is denied."},
        {kErrorInvalidHandle, "The handle is invalid."},
        {kErrorNotEnoughMemory, "Not enough memory resources are available to process this command."},
        {kErrorInvalidData, "The data is invalid."},
        {kErrorOutOfMemory, "Not enough memory resources are available to complete this operation."},
        {kErrorNotSameDevice, "The system cannot move the file to a different disk drive."},
        {kErrorNoMoreFiles, "There are no more files."},
        {kErrorWriteProtect, "The media is write protected."},
        {kErrorGenFailure, "A device attached to the system is not functioning."},
        {kErrorSharingViolation,
         "The process cannot access the file because it is being used by another process."},
        {kErrorLockViolation,
         "The process cannot access the file because another process has locked a portion of the file."},
        {kErrorHandleEof, "Reached the end of the file."},
        {kErrorHandleDiskFull, "The disk is full."},
        {kErrorNotSupported, "The request is not supported."},
        {kErrorFileExists, "The file exists."},
        {kErrorCannotMake, "The directory or file cannot be created."},
        {kErrorInvalidParameter, "The parameter is incorrect."},
        {kErrorBrokenPipe, "The pipe has been ended."},
        {kErrorOpenFailed, "The system cannot open the device or file specified."},
        {kErrorBufferOverflow, "The file name is too long."},
        {kErrorDiskFull, "There is not enough space on the disk."},
        {kErrorInsufficientBuffer, "The data area passed to a system call is too small."},
        {kErrorInvalidName, "The filename, directory name, or volume label syntax is incorrect."},
        {kErrorModNotFound, "The specified module could not be found."},
        {kErrorNegativeSeek, "An attempt was made to move the file pointer before the beginning of the file."},
        {kErrorDirNotEmpty, "The directory is not empty."},
        {kErrorBadPathname, "The specified path is invalid."},
        {kErrorBusy, "The requested resource is in use."},
        {kErrorAlreadyExists, "Cannot create a file when that file already exists."},
        {kErrorBadExeFormat, "%1 is not a valid Win32 application."},
        {kErrorFilenameExcedRange, "The filename or extension is too long."},
        {kErrorFileTooLarge, "The file size exceeds the limit allowed and cannot be saved."},
        {kErrorDirectory, "The directory name is invalid."},
        {kErrorElevationRequired, "The requested operation requires elevation."},
        {kErrorOperationAborted,
         "The I/O operation has been aborted because of either a thread exit or an application request."},
        {kErrorIoPending, "Overlapped I/O operation is in progress."},
        {kErrorNoUnicodeTranslation,
         "No mapping for the Unicode character exists in the target multi-byte code page."},
        {kErrorIoDevice, "The request could not be performed because of an I/O device error."},
        {kErrorNoAssociation, "No application is associated with the specified file for this operation."},
        {kErrorNotFound, "Element not found."},
        {kErrorCancelled, "The operation was canceled by the user."},
        {kErrorPrivilegeNotHeld, "A required privilege is not held by the client."},
        {kErrorTimeout, "This operation returned because the timeout period expired."},
        {kErrorCantResolveFilename, "The name of the file cannot be resolved by the system."},
        {kWsaEintr, "A blocking operation was interrupted by a call to WSACancelBlockingCall."},
        {kWsaEbadf, "The file handle supplied is not valid."},
        {kWsaEacces, "An attempt was made to access a socket in a way forbidden by its access permissions."},
        {kWsaEfault,
         "The system detected an invalid pointer address in attempting to use a pointer argument in a call."},
        {kWsaEinval, "An invalid argument was supplied."},
        {kWsaEmfile, "Too many open sockets."},
        {kWsaEwouldblock, "A non-blocking socket operation could not be completed immediately."},
        {kWsaEinprogress, "A blocking operation is currently executing."},
        {kWsaEalready,
         "An operation was attempted on a non-blocking socket that already had an operation in progress."},
        {kWsaEnotsock, "An operation was attempted on something that is not a socket."},
        {kWsaEdestaddrreq, "A required address was omitted from an operation on a socket."},
        {kWsaEmsgsize,
         "A message sent on a datagram socket was larger than the internal message buffer or some other "
         "network limit, or the buffer used to receive a datagram into was smaller than the datagram itself."},
        {kWsaEprotonosupport,
         "The requested protocol has not been configured into the system, or no implementation for it exists."},
        {kWsaEopnotsupp, "The attempted operation is not supported for the type of object referenced."},
        {kWsaEafnosupport, "An address incompatible with the requested protocol was used."},
        {kWsaEaddrinuse,
         "Only one usage of each socket address (protocol/network address/port) is normally permitted."},
        {kWsaEaddrnotavail, "The requested address is not valid in its context."},
        {kWsaEnetdown, "A socket operation encountered a dead network."},
        {kWsaEnetunreach, "A socket operation was attempted to an unreachable network."},
        {kWsaEnetreset,
         "The connection has been broken due to keep-alive activity detecting a failure while the operation "
         "was in progress."},
        {kWsaEconnaborted, "An established connection was aborted by the software in your host machine."},
        {kWsaEconnreset, "An existing connection was forcibly closed by the remote host."},
        {kWsaEnobufs,
         "An operation on a socket could not be performed because the system lacked sufficient buffer space "
         "or because a queue was full."},
        {kWsaEisconn, "A connect request was made on an already connected socket."},
        {kWsaEnotconn,
         "A request to send or receive data was disallowed because the socket is not connected and (when "
         "sending on a datagram socket using a sendto call) no address was supplied."},
        {kWsaEshutdown,
         "A request to send or receive data was disallowed because the socket had already been shut down in "
         "that direction with a previous shutdown call."},
        {kWsaEtimedout,
         "A connection attempt failed because the connected party did not properly respond after a period of "
         "time, or established connection failed because connected host has failed to respond."},
        {kWsaEconnrefused, "No connection could be made because the target machine actively refused it."},
        {kWsaEhostdown, "A socket operation failed because the destination host was down."},
        {kWsaEhostunreach, "A socket operation was attempted to an unreachable host."},
        {kWsaNotInitialised, "Either the application has not called WSAStartup, or WSAStartup failed."},
        {kWsaHostNotFound, "No such host is known."},
        {kWsaTryAgain,
         "This is usually a temporary error during hostname resolution and means that the local server did "
         "not receive a response from an authoritative server."},
    };
    // Looked up with find, so that an unlisted code adds no entry; the table is const and has to
    // stay as it was built.
    auto it = texts->find(code);
    // No line end is added here, so an empty result marks an unlisted code. Success is listed and
    // has a text of its own.
    if (it == texts->end()) return "";
    // The table holds the sentences without a line end. Code 5 gives "Access is denied." followed
    // by "\r\n", so a caller that ends its lines itself has to strip these two characters first.
    return std::string(it->second) + "\r\n";
}

namespace {

// The errno each number stands for; the inverse of WinErrorFromErrno where
// several errno values share a number takes the most common one.
int ErrnoOfWinError(uint32_t code)
{
    // ENOSPC comes back unchanged by way of 112, but EDQUOT, which also became 112, comes back as
    // ENOSPC, and ETXTBSY comes back as EBUSY by way of 32.
    switch (code) {
    case kErrorSuccess: return 0;
    case kErrorFileNotFound:
    case kErrorPathNotFound: return ENOENT;
    // EPERM and EISDIR were also turned into 5, and both read as EACCES from here on.
    case kErrorAccessDenied: return EACCES;
    case kErrorAlreadyExists:
    case kErrorFileExists: return EEXIST;
    case kErrorInvalidHandle: return EBADF;
    case kErrorNotEnoughMemory:
    case kErrorOutOfMemory: return ENOMEM;
    case kErrorTooManyOpenFiles: return EMFILE;
    case kErrorNotSameDevice: return EXDEV;
    case kErrorWriteProtect: return EROFS;
    case kErrorSharingViolation:
    case kErrorBusy: return EBUSY;
    case kErrorHandleDiskFull:
    case kErrorDiskFull: return ENOSPC;
    case kErrorInvalidParameter: return EINVAL;
    case kErrorFilenameExcedRange: return ENAMETOOLONG;
    case kErrorDirNotEmpty: return ENOTEMPTY;
    case kErrorFileTooLarge: return EFBIG;
    case kErrorBrokenPipe: return EPIPE;
    case kErrorCantResolveFilename: return ELOOP;
    case kErrorTimeout: return ETIMEDOUT;
    // 995 and 1223 have different sentences in WinErrorText, but the host has one errno for both,
    // so FileErrorText cannot tell an aborted operation from a cancelled one.
    case kErrorCancelled:
    case kErrorOperationAborted: return ECANCELED;
    case kErrorNotSupported: return ENOTSUP;
    // WinErrorFromErrno never yields 267, so this case is reached only when a caller has chosen
    // that number itself.
    case kErrorDirectory: return EISDIR;
    case kErrorNoUnicodeTranslation: return EILSEQ;
    // Right for 1117, which came from EIO. It also takes 31, 193 and the other numbers without a
    // case, so the wording for EIO does not prove a device fault.
    default: return EIO;
    }
}

}  // namespace

// The text comes without the "\r\n" that WinErrorText adds. An example: 3 becomes ENOENT, which
// reads "No such file or directory" on Linux. Code 0 gives the host's wording for no error, and an
// unlisted code gives that for EIO, so unlike WinErrorText this function does not mark unknown
// codes with an empty string.
std::string FileErrorText(uint32_t code)
{
    return std::generic_category().message(ErrnoOfWinError(code));
}

}  // namespace platform
