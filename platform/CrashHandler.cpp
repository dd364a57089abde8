#include "platform/CrashHandler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/SignalSafeText.h"

namespace platform {
namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
// Room for the filter's own work (log lines, the zip, the upload) as well.
constexpr size_t kAlternateStackSize = 1 << 20;
// A fault this close to the stack pointer is the stack running out.
constexpr uintptr_t kBelowStackPointer = 4096;
constexpr uintptr_t kAboveStackPointer = 1 << 20;

#ifndef SEGV_BNDERR
constexpr int SEGV_BNDERR = 3;
#endif

std::atomic<TopLevelExceptionFilter> g_filter{nullptr};
std::atomic<int> g_handlingThread{0};
struct sigaction g_previous[sizeof kFaultSignals / sizeof kFaultSignals[0]];
bool g_installed = false;

int CurrentThreadId() { return static_cast<int>(::syscall(SYS_gettid)); }

void RegistersOf(const void* context, uintptr_t& pc, uintptr_t& sp, uintptr_t& fp)
{
    pc = sp = fp = 0;
    if (!context) return;
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
    fp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RBP]);
#elif defined(__aarch64__)
    pc = static_cast<uintptr_t>(uc->uc_mcontext.pc);
    sp = static_cast<uintptr_t>(uc->uc_mcontext.sp);
    fp = static_cast<uintptr_t>(uc->uc_mcontext.regs[29]);
#else
    (void)uc;
#endif
}

// Ends the process the way the signal would have without us.
void EndWithDefaultAction(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    // Still blocked inside the handler: delivered, with the default action, as
    // the handler returns (or at once when the faulting instruction runs again).
    ::raise(signal);
}

void OnFaultSignal(int signal, siginfo_t* info, void* context)
{
    int self = CurrentThreadId();
    int expected = 0;
    if (!g_handlingThread.compare_exchange_strong(expected, self)) {
        // A fault inside our own reporting ends the process at once; another
        // thread's crash waits for the first report, which ends the process.
        if (expected == self) {
            EndWithDefaultAction(signal);
            return;
        }
        for (;;) ::pause();
    }
    ExceptionPointers pointers;
    pointers.context = context;
    pointers.threadId = self;
    uintptr_t pc = 0;
    RegistersOf(context, pc, pointers.stackPointer, pointers.framePointer);
    pointers.record.signal = signal;
    pointers.record.signalCode = info ? info->si_code : 0;
    pointers.record.faultAddress = info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
    pointers.record.address = pc ? pc : pointers.record.faultAddress;
    pointers.record.code = ExceptionCodeOf(signal, pointers.record.signalCode, pointers.record.faultAddress,
                                           pointers.stackPointer);
    if (signal == SIGILL || signal == SIGFPE) pointers.record.faultAddress = 0;
    TopLevelExceptionFilter filter = g_filter.load();
    if (filter) filter(&pointers);
    EndWithDefaultAction(signal);
}

// Copies memory that may not be mapped: the kernel reports EFAULT through a
// pipe instead of faulting.
class SafeReader {
public:
    SafeReader()
    {
        if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    }
    ~SafeReader()
    {
        if (fds_[0] >= 0) ::close(fds_[0]);
        if (fds_[1] >= 0) ::close(fds_[1]);
    }
    // Reads up to 4096 bytes; the count read (0 when unreadable).
    size_t Read(uintptr_t address, void* out, size_t count)
    {
        if (fds_[0] < 0 || count == 0) return 0;
        if (count > 4096) count = 4096;
        // The system call itself, not the C library's wrapper: a checked build's
        // wrapper would inspect the bytes it is handed, which may be anything.
        auto written = static_cast<ssize_t>(::syscall(SYS_write, fds_[1], address, count));
        if (written <= 0) return 0;
        size_t done = 0;
        while (done < static_cast<size_t>(written)) {
            ssize_t n = ::read(fds_[0], static_cast<char*>(out) + done, static_cast<size_t>(written) - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        return done;
    }

private:
    int fds_[2];
};

class DumpWriter {
public:
    explicit DumpWriter(int fd) : fd_(fd), text_(line_, sizeof line_) {}
    SignalSafeText& Line() { return text_; }
    void EndLine()
    {
        text_.Add('\n');
        Flush();
    }
    void Flush()
    {
        if (!WriteCrashFile(fd_, text_.c_str(), text_.size())) ok_ = false;
        text_.Clear();
    }
    void Raw(const void* data, size_t size)
    {
        if (!WriteCrashFile(fd_, data, size)) ok_ = false;
    }
    bool Ok() const { return ok_; }

private:
    int fd_;
    char line_[512];
    SignalSafeText text_;
    bool ok_ = true;
};

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    default: return "signal";
    }
}

void WriteRegisters(DumpWriter& out, const void* context)
{
    out.Line().Add("registers");
    out.EndLine();
    if (!context) return;
#if defined(__x86_64__)
    static const char* const kNames[] = {"r8",  "r9",  "r10", "r11",    "r12", "r13",    "r14",     "r15",
                                         "rdi", "rsi", "rbp", "rbx",    "rdx", "rax",    "rcx",     "rsp",
                                         "rip", "efl", "csgsfs", "err", "trapno", "oldmask", "cr2"};
    const auto* uc = static_cast<const ucontext_t*>(context);
    for (int i = 0; i < NGREG && i < static_cast<int>(sizeof kNames / sizeof kNames[0]); ++i) {
        out.Line().Add(' ').Add(kNames[i]).Add(' ').Pointer(static_cast<uint64_t>(uc->uc_mcontext.gregs[i]));
        out.EndLine();
    }
#endif
}

// Return addresses by the frame-pointer chain, starting at the fault.
void WriteBacktrace(DumpWriter& out, SafeReader& reader, const ExceptionPointers& p)
{
    out.Line().Add("return addresses");
    out.EndLine();
    out.Line().Add(' ').Pointer(p.record.address);
    out.EndLine();
    uintptr_t frame = p.framePointer;
    for (int depth = 0; depth < 64 && frame != 0 && frame % sizeof(uintptr_t) == 0; ++depth) {
        uintptr_t pair[2] = {0, 0};
        if (reader.Read(frame, pair, sizeof pair) != sizeof pair) break;
        if (pair[1] == 0) break;
        out.Line().Add(' ').Pointer(pair[1]);
        out.EndLine();
        if (pair[0] <= frame) break;  // the chain must climb the stack
        frame = pair[0];
    }
}

// The bytes from just below the stack pointer (the red zone) upwards.
void WriteStack(DumpWriter& out, SafeReader& reader, uintptr_t sp)
{
    constexpr uintptr_t kBelow = 128;
    constexpr size_t kTotal = 16384;
    uintptr_t start = sp > kBelow ? sp - kBelow : 0;
    out.Line().Add("stack ").Pointer(start);
    out.EndLine();
    if (sp == 0) return;
    unsigned char chunk[32];
    for (size_t offset = 0; offset < kTotal; offset += sizeof chunk) {
        size_t got = reader.Read(start + offset, chunk, sizeof chunk);
        if (got == 0) break;
        SignalSafeText& line = out.Line();
        line.Add(' ').Pointer(start + offset).Add(':');
        for (size_t i = 0; i < got; ++i) line.Add(' ').Hex(chunk[i], 2);
        out.EndLine();
        if (got < sizeof chunk) break;
    }
}

void WriteMemoryMap(DumpWriter& out)
{
    out.Line().Add("memory map");
    out.EndLine();
    int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) return;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(maps, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.Raw(buffer, static_cast<size_t>(n));
    }
    ::close(maps);
}

class SignalExceptionHandling : public ExceptionHandling {
public:
    uint32_t SetErrorMode(uint32_t mode) override { return errorMode_.exchange(mode); }

    TopLevelExceptionFilter SetUnhandledExceptionFilter(TopLevelExceptionFilter filter) override
    {
        TopLevelExceptionFilter previous = g_filter.exchange(filter);
        if (filter && !g_installed) {
            PrepareThreadForCrashes();
            struct sigaction action {};
            action.sa_sigaction = OnFaultSignal;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            // A second fault while reporting is not caught again: the kernel
            // then ends the process, which has its dump by then.
            sigemptyset(&action.sa_mask);
            for (int s : kFaultSignals) sigaddset(&action.sa_mask, s);
            for (size_t i = 0; i < sizeof kFaultSignals / sizeof kFaultSignals[0]; ++i)
                ::sigaction(kFaultSignals[i], &action, &g_previous[i]);
            g_installed = true;
        } else if (!filter && g_installed) {
            for (size_t i = 0; i < sizeof kFaultSignals / sizeof kFaultSignals[0]; ++i)
                ::sigaction(kFaultSignals[i], &g_previous[i], nullptr);
            g_installed = false;
        }
        return previous;
    }

    bool WriteMiniDump(int fd, const ExceptionPointers* p) override
    {
        if (fd < 0 || !p) return false;
        DumpWriter out(fd);
        SafeReader reader;
        out.Line().Add("Quarvel minidump 1");
        out.EndLine();
        out.Line().Add("exception ").Hex(p->record.code, 8);
        out.EndLine();
        out.Line().Add("signal ").Decimal(p->record.signal).Add(' ').Add(SignalName(p->record.signal));
        out.EndLine();
        out.Line().Add("code ").Decimal(p->record.signalCode);
        out.EndLine();
        out.Line().Add("address ").Pointer(p->record.address);
        out.EndLine();
        out.Line().Add("fault address ").Pointer(p->record.faultAddress);
        out.EndLine();
        out.Line().Add("process ").Decimal(::getpid());
        out.EndLine();
        out.Line().Add("thread ").Decimal(p->threadId);
        out.EndLine();
        WriteRegisters(out, p->context);
        WriteBacktrace(out, reader, *p);
        WriteStack(out, reader, p->stackPointer);
        WriteMemoryMap(out);
        out.Line().Add("end");
        out.EndLine();
        return out.Ok();
    }

private:
    std::atomic<uint32_t> errorMode_{0};
};

}  // namespace

template <>
ExceptionHandling& Seam<ExceptionHandling>::Default()
{
    // Never destroyed: a crash or a log line at exit may still need it.
    static SignalExceptionHandling* handling = new SignalExceptionHandling();
    return *handling;
}

uint32_t ExceptionCodeOf(int signal, int signalCode, uintptr_t faultAddress, uintptr_t stackPointer)
{
    // Sent by a process (kill, raise), not raised by an instruction.
    if (signalCode <= 0) return 0;
    switch (signal) {
    case SIGSEGV:
        if (signalCode == SEGV_BNDERR) return EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
        if (stackPointer != 0 && faultAddress + kBelowStackPointer >= stackPointer &&
            faultAddress < stackPointer + kAboveStackPointer)
            return EXCEPTION_STACK_OVERFLOW;
        return EXCEPTION_ACCESS_VIOLATION;
    case SIGBUS: return signalCode == BUS_ADRALN ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_IN_PAGE_ERROR;
    case SIGILL: return EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGFPE:
        switch (signalCode) {
        case FPE_INTDIV: return EXCEPTION_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF: return EXCEPTION_INT_OVERFLOW;
        case FPE_FLTDIV: return EXCEPTION_FLT_DIVIDE_BY_ZERO;
        default: return EXCEPTION_FLT_INVALID_OPERATION;
        }
    default: return 0;
    }
}

bool PrepareThreadForCrashes()
{
    stack_t current {};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size >= kAlternateStackSize)
        return true;
    // One guard page below the stack, so that overflowing it faults as well.
    size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    void* memory = ::mmap(nullptr, kAlternateStackSize + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) return false;
    ::mprotect(memory, page, PROT_NONE);
    stack_t stack {};
    stack.ss_sp = static_cast<char*>(memory) + page;
    stack.ss_size = kAlternateStackSize;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(memory, kAlternateStackSize + page);
        return false;
    }
    // The stack belongs to the thread for the rest of the process.
    return true;
}

int CreateCrashFile(const char* nativePath, bool* nameTaken)
{
    if (nameTaken) *nameTaken = false;
    for (;;) {
        // An exclusive create never follows a link, nor opens what is there.
        int fd = ::open(nativePath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600);  // whatever the umask took away from the owner
            return fd;
        }
        if (errno == EINTR) continue;
        if (nameTaken) *nameTaken = errno == EEXIST;
        return -1;
    }
}

int RecreateCrashFile(const char* nativePath)
{
    // Bounded: a name put back as fast as it is removed gives no file.
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool taken = false;
        int fd = CreateCrashFile(nativePath, &taken);
        if (fd >= 0 || !taken) return fd;
        if (::unlink(nativePath) != 0 && errno != ENOENT) return -1;
    }
    return -1;
}

int OpenCrashFileForReading(const char* nativePath)
{
    for (;;) {
        // Non-blocking, so that a pipe put there cannot hold the open up.
        int fd = ::open(nativePath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == EINTR) continue;
        if (fd < 0) return -1;
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
            ::close(fd);
            errno = EACCES;
            return -1;
        }
        return fd;
    }
}

bool WriteCrashFile(int fd, const void* data, uint64_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<uint64_t>(n);
    }
    return true;
}

void CloseCrashFile(int fd)
{
    if (fd >= 0) ::close(fd);
}

}  // namespace platform
