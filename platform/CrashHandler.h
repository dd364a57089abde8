#pragma once
// Crashes as a Windows top-level exception filter sees them. The fault signals
// become exception codes:
//   SIGSEGV  EXCEPTION_ACCESS_VIOLATION, or EXCEPTION_STACK_OVERFLOW when the
//            fault lies at the stack pointer (the handler runs on an alternate
//            stack, so it still runs then), or EXCEPTION_ARRAY_BOUNDS_EXCEEDED
//            for a bounds-check fault;
//   SIGBUS   EXCEPTION_IN_PAGE_ERROR (a mapped page that cannot be read);
//   SIGILL   EXCEPTION_ILLEGAL_INSTRUCTION;
//   SIGFPE   EXCEPTION_INT_DIVIDE_BY_ZERO for an integer division, the other
//            arithmetic codes otherwise.
// After the filter has run, the signal's default action ends the process, as
// Windows ends a process whose filter did not resume it.
#include <cstdint>

#include "platform/Seam.h"

namespace platform {

constexpr uint32_t EXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002u;
constexpr uint32_t EXCEPTION_BREAKPOINT = 0x80000003u;
constexpr uint32_t EXCEPTION_ACCESS_VIOLATION = 0xC0000005u;
constexpr uint32_t EXCEPTION_IN_PAGE_ERROR = 0xC0000006u;
constexpr uint32_t EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du;
constexpr uint32_t EXCEPTION_ARRAY_BOUNDS_EXCEEDED = 0xC000008Cu;
constexpr uint32_t EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008Eu;
constexpr uint32_t EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090u;
constexpr uint32_t EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u;
constexpr uint32_t EXCEPTION_INT_OVERFLOW = 0xC0000095u;
constexpr uint32_t EXCEPTION_STACK_OVERFLOW = 0xC00000FDu;

// Filter results.
constexpr int32_t EXCEPTION_EXECUTE_HANDLER = 1;
constexpr int32_t EXCEPTION_CONTINUE_SEARCH = 0;
constexpr int32_t EXCEPTION_CONTINUE_EXECUTION = -1;

// Error modes (recorded; Linux shows no error box of its own).
constexpr uint32_t SEM_FAILCRITICALERRORS = 0x0001;
constexpr uint32_t SEM_NOGPFAULTERRORBOX = 0x0002;

struct ExceptionRecord {
    uint32_t code = 0;
    // The faulting instruction.
    uintptr_t address = 0;
    // The memory address the instruction touched (faults on memory), else 0.
    uintptr_t faultAddress = 0;
    int signal = 0;
    int signalCode = 0;
};

struct ExceptionPointers {
    ExceptionRecord record;
    // The interrupted thread's ucontext_t; null when there is none.
    const void* context = nullptr;
    uintptr_t stackPointer = 0;
    uintptr_t framePointer = 0;
    int threadId = 0;
};

// Runs on the faulting thread, inside the signal handler.
using TopLevelExceptionFilter = int32_t (*)(ExceptionPointers* pointers);

class ExceptionHandling {
public:
    virtual ~ExceptionHandling() = default;
    // Returns the previous mode.
    virtual uint32_t SetErrorMode(uint32_t mode) = 0;
    // Installs the filter for the fault signals (null removes it and puts the
    // previous handlers back); returns the previous filter.
    virtual TopLevelExceptionFilter SetUnhandledExceptionFilter(TopLevelExceptionFilter filter) = 0;
    // Writes the minimal dump of the crash into an open file. Uses only calls
    // that are safe inside a signal handler.
    virtual bool WriteMiniDump(int fd, const ExceptionPointers* pointers) = 0;
};

template <>
ExceptionHandling& Seam<ExceptionHandling>::Default();

inline uint32_t SetErrorMode(uint32_t mode) { return Seam<ExceptionHandling>::Get().SetErrorMode(mode); }
inline TopLevelExceptionFilter SetUnhandledExceptionFilter(TopLevelExceptionFilter filter)
{
    return Seam<ExceptionHandling>::Get().SetUnhandledExceptionFilter(filter);
}
inline bool MiniDumpWriteDump(int fd, const ExceptionPointers* pointers)
{
    return Seam<ExceptionHandling>::Get().WriteMiniDump(fd, pointers);
}

// Gives the calling thread its own alternate signal stack, so that a stack
// overflow on it can still be reported. Installing the filter does this for
// the installing thread.
bool PrepareThreadForCrashes();

// The exception code of a fault signal (exposed for tests).
uint32_t ExceptionCodeOf(int signal, int signalCode, uintptr_t faultAddress, uintptr_t stackPointer);

// Signal-safe file calls for the crash path: create, write all of a buffer,
// close. -1 / false on failure.
//
// The storage folder is the session user's, who may put a link into it while
// the program runs as root, so the report's files follow no link. A crash
// file is made new at its name, owner-only from the start: a name that is
// taken (a link included) is not opened, and nameTaken tells so.
int CreateCrashFile(const char* nativePath, bool* nameTaken = nullptr);
// The same where an older file may hold the name: what stands there is
// removed first (a link's own name, never what it leads to).
int RecreateCrashFile(const char* nativePath);
// A file of the report opened for reading: a plain file, reached by no link
// and with no second name elsewhere (a hard link could name anyone's file).
int OpenCrashFileForReading(const char* nativePath);
bool WriteCrashFile(int fd, const void* data, uint64_t size);
void CloseCrashFile(int fd);

}  // namespace platform
