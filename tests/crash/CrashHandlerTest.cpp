/*
 * Checks the low-level parts of crash handling inside the test process, without a real crash.
 * Signal details become exception codes, seconds become calendar fields, and text is built in
 * fixed buffers. Faults are described by plain numbers or by filled-in ExceptionPointers. A dump
 * goes through a descriptor from CreateCrashFile and is read back after CloseCrashFile. The filter
 * test changes the signal actions of the whole process, so it records the old state first and
 * compares it after removal.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <ucontext.h>

#include <fcntl.h>
#include <unistd.h>

#include <iomanip>
#include <sstream>

#include "platform/CrashHandler.h"
#include "platform/SignalSafeText.h"
#include "tests/crash/CrashTestSupport.h"
#include "tests/support/TempDir.h"

using namespace platform;

namespace {

// The details of one signal and the code they must give. A code of 0 means that the signal does
// not count as a crash.
struct CodeCase {
    const char* name;
    int signal;
    int signalCode;
    uintptr_t faultAddress;
    uintptr_t stackPointer;
    uint32_t code;
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class ExceptionCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(ExceptionCodes, FaultSignalsBecomeWindowsCodes)
{
    const CodeCase& c = GetParam();
    EXPECT_EQ(ExceptionCodeOf(c.signal, c.signalCode, c.faultAddress, c.stackPointer), c.code);
}

// A made-up stack pointer. The fault addresses of the stack cases are offsets from it, and nothing
// is read at any of them.
constexpr uintptr_t kStack = 0x7ffd00100000;

// Nearness to the stack pointer decides between overflow and access violation. A fault at kStack -
// 8 or kStack + 64 counts as a stack overflow, while one 100000 bytes below does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExceptionCodes,
    ::testing::Values(CodeCase{"NullWrite", SIGSEGV, SEGV_MAPERR, 0, kStack, EXCEPTION_ACCESS_VIOLATION},
                      CodeCase{"ReadOnlyWrite", SIGSEGV, SEGV_ACCERR, 0x400000, kStack, EXCEPTION_ACCESS_VIOLATION},
                      CodeCase{"PushBelowStack", SIGSEGV, SEGV_MAPERR, kStack - 8, kStack, EXCEPTION_STACK_OVERFLOW},
                      CodeCase{"ThreadGuardPage", SIGSEGV, SEGV_ACCERR, kStack + 64, kStack, EXCEPTION_STACK_OVERFLOW},
                      CodeCase{"FarBelowStack", SIGSEGV, SEGV_MAPERR, kStack - 100000, kStack, EXCEPTION_ACCESS_VIOLATION},
                      CodeCase{"BoundsCheck", SIGSEGV, 3, 0x1000, kStack, EXCEPTION_ARRAY_BOUNDS_EXCEEDED},
                      CodeCase{"MappedFileGone", SIGBUS, BUS_ADRERR, 0x1000, kStack, EXCEPTION_IN_PAGE_ERROR},
                      CodeCase{"Misaligned", SIGBUS, BUS_ADRALN, 0x1001, kStack, EXCEPTION_DATATYPE_MISALIGNMENT},
                      CodeCase{"IllegalInstruction", SIGILL, ILL_ILLOPN, 0, kStack, EXCEPTION_ILLEGAL_INSTRUCTION},
                      CodeCase{"IntegerDivision", SIGFPE, FPE_INTDIV, 0, kStack, EXCEPTION_INT_DIVIDE_BY_ZERO},
                      CodeCase{"IntegerOverflow", SIGFPE, FPE_INTOVF, 0, kStack, EXCEPTION_INT_OVERFLOW},
                      CodeCase{"FloatDivision", SIGFPE, FPE_FLTDIV, 0, kStack, EXCEPTION_FLT_DIVIDE_BY_ZERO},
                      // Sent by a process, not raised by an instruction: no crash.
                      CodeCase{"KilledWithSegv", SIGSEGV, SI_USER, 0, kStack, 0},
                      CodeCase{"RaisedFpe", SIGFPE, SI_TKILL, 0, kStack, 0}));

struct CivilCase {
    int64_t seconds;
    int64_t year;
    unsigned month, day, hour, minute, second;
};

// Named by the civil time, as 2019-02-19_14:05:09.
void PrintTo(const CivilCase& c, std::ostream* os)
{
    // The fill character stays set on a stream once it is changed. Formatting in a separate stream
    // keeps that away from the one the test framework passes in.
    std::ostringstream time;
    time << std::setfill('0') << c.year << '-' << std::setw(2) << c.month << '-' << std::setw(2) << c.day << '_'
         << std::setw(2) << c.hour << ':' << std::setw(2) << c.minute << ':' << std::setw(2) << c.second;
    *os << time.str();
}

class CivilTimes : public ::testing::TestWithParam<CivilCase> {};

TEST_P(CivilTimes, CalendarFieldsByArithmetic)
{
    const CivilCase& c = GetParam();
    CivilTime t = CivilTimeFromUnix(c.seconds);
    EXPECT_EQ(t.year, c.year);
    EXPECT_EQ(t.month, c.month);
    EXPECT_EQ(t.day, c.day);
    EXPECT_EQ(t.hour, c.hour);
    EXPECT_EQ(t.minute, c.minute);
    EXPECT_EQ(t.second, c.second);
}

// The cases sit on calendar edges: 2000 has a 29 February, while 2100 is not a leap year and its
// 28 February is the month's last day. Second -1 needs division that rounds down: day -1 with
// 86399 seconds left, which is 23:59:59.
INSTANTIATE_TEST_SUITE_P(Cases, CivilTimes,
                         ::testing::Values(CivilCase{0, 1970, 1, 1, 0, 0, 0},
                                           CivilCase{1550585109, 2019, 2, 19, 14, 5, 9},
                                           CivilCase{951825599, 2000, 2, 29, 11, 59, 59},
                                           CivilCase{4107542399, 2100, 2, 28, 23, 59, 59},
                                           CivilCase{-1, 1969, 12, 31, 23, 59, 59}));

TEST(SignalSafeText, FormatsWithoutOverflowingItsBuffer)
{
    char buffer[64];
    SignalSafeText text(buffer, sizeof buffer);
    // Pointer pads to 16 digits. The second argument is a least width, so Decimal(7, 2) gives
    // "07".
    text.Add("at ").Pointer(0xABCDEF).Add(' ').Decimal(-42).Add(' ').Decimal(7, 2).Add(' ').Hex(0xC0000005u, 8);
    EXPECT_STREQ(text.c_str(), "at 0000000000ABCDEF -42 07 C0000005");
    char tiny[4];
    // Four bytes hold three characters and the terminator, so "too long" is cut to "too" and the
    // buffer still ends as a string.
    SignalSafeText small(tiny, sizeof tiny);
    small.Add("too long");
    EXPECT_STREQ(small.c_str(), "too");
}

// Serves as a recognisable pointer: the test installs it and compares it, and raises no signal
// that would run it.
int32_t IgnoringFilter(ExceptionPointers*) { return EXCEPTION_CONTINUE_SEARCH; }

TEST(ExceptionFilter, InstalledOnAnAlternateStackAndRemovedAgain)
{
    struct sigaction before {};
    ::sigaction(SIGFPE, nullptr, &before);
    EXPECT_EQ(SetUnhandledExceptionFilter(IgnoringFilter), nullptr);
    // SA_ONSTACK is what lets a handler run after a stack overflow, when the normal stack has no
    // room left. SA_SIGINFO brings the fault's details and registers to the handler.
    for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) {
        struct sigaction now {};
        ::sigaction(s, nullptr, &now);
        EXPECT_TRUE(now.sa_flags & SA_ONSTACK) << s;
        EXPECT_TRUE(now.sa_flags & SA_SIGINFO) << s;
    }
    // A null first argument only queries the calling thread's alternate stack. It must be enabled
    // and hold at least 1048576 bytes.
    stack_t alternate {};
    ::sigaltstack(nullptr, &alternate);
    EXPECT_FALSE(alternate.ss_flags & SS_DISABLE);
    EXPECT_GE(alternate.ss_size, 1u << 20);

    EXPECT_EQ(SetUnhandledExceptionFilter(nullptr), IgnoringFilter);
    struct sigaction after {};
    ::sigaction(SIGFPE, nullptr, &after);
    // What the filter changed comes back as it was; glibc adds SA_RESTORER to
    // whatever action it installs, so the flags are compared where the filter
    // set them.
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
    constexpr int kFilterFlags = SA_SIGINFO | SA_ONSTACK;
    EXPECT_EQ(after.sa_flags & kFilterFlags, before.sa_flags & kFilterFlags);
    // sigset_t has no comparison of its own, so the two masks are compared signal by signal.
    for (int s = 1; s < NSIG; ++s) EXPECT_EQ(sigismember(&after.sa_mask, s), sigismember(&before.sa_mask, s)) << s;
}

TEST(MiniDump, HoldsTheCrashRegistersStackAndMemoryMap)
{
    qvtest::TempDir temp;
    std::string path = temp / "test.dmp";
    int fd = CreateCrashFile(path.c_str());
    ASSERT_GE(fd, 0);
    ucontext_t context;
    // The frame address is that of this running test, which gives the dump a real chain of frames
    // to follow from the made-up fault at 0x1234.
    ExceptionPointers pointers = crashtest::FaultHere(context, EXCEPTION_ACCESS_VIOLATION, SIGSEGV, SEGV_MAPERR, 0x1234,
                                                           __builtin_frame_address(0));
    pointers.threadId = 99;
    EXPECT_TRUE(MiniDumpWriteDump(fd, &pointers));
    CloseCrashFile(fd);
    std::string dump = qvtest::ReadFile(path);
    for (const char* piece : {"exception C0000005\n", "signal 11 SIGSEGV\n", "code 1\n", "address 0000000000001234\n",
                              "thread 99\n", "registers\n", "\n rip ", "return addresses\n 0000000000001234\n", "\nstack ",
                              "memory map\n", "[stack]", "\nend\n"})
        EXPECT_NE(dump.find(piece), std::string::npos) << piece;
    // A frame chain was followed beyond the fault's own address.
    size_t returns = dump.find("return addresses\n");
    size_t stack = dump.find("\nstack ");
    // The count leaves out the newline that starts "\nstack ". The heading with one address would
    // give 1, so 2 or more means that at least a second return address was found.
    EXPECT_GE(std::count(dump.begin() + returns, dump.begin() + stack, '\n'), 2) << dump.substr(returns, 300);
    // Owner-only: a dump holds the process's memory.
    struct stat st {};
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(MiniDump, UnreadableStackIsCutShortNotFatal)
{
    qvtest::TempDir temp;
    std::string path = temp / "wild.dmp";
    int fd = CreateCrashFile(path.c_str());
    ExceptionPointers pointers;
    pointers.record.code = EXCEPTION_STACK_OVERFLOW;
    // Both pointers lead to unmapped memory. Following them directly would crash the dump writer
    // itself, yet the call must return true and still write the memory map.
    pointers.stackPointer = 0x10;          // nothing mapped there
    pointers.framePointer = 0x7f0000000000;  // nor there
    EXPECT_TRUE(MiniDumpWriteDump(fd, &pointers));
    CloseCrashFile(fd);
    std::string dump = qvtest::ReadFile(path);
    EXPECT_NE(dump.find("exception C00000FD"), std::string::npos);
    EXPECT_NE(dump.find("memory map\n"), std::string::npos);
}

}  // namespace
