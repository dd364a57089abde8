// A program that crashes on purpose with the crash reporter installed as the
// launcher installs it. Built without the sanitizers, so that the fault reaches
// the reporter instead of a sanitizer's own report.
//     crash_child <null-write|thread-null-write|stack-overflow|divide-by-zero|illegal-instruction|bus-error|breakpoint|abort> <yes|no|unattended>
// The question's answer: yes and no replace the message box and print each box
// shown as a line "box: <caption>" on standard output; unattended keeps the
// program's own default. Prints "ready <storage folder>" before it crashes.
// With QV_TEST_CRASH_TIME set (Unix seconds), the calendar clock stands at
// that time, so that the test knows the dump's name.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "core/BaseFile.h"
#include "core/Constants.h"
#include "core/Core.h"
#include "core/CrashReporter.h"
#include "core/Log.h"
#include "core/Singleton.h"
#include "core/StoragePath.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "tests/support/FakeMessageBoxes.h"
#include "tests/support/FakeWallClock.h"

namespace {

void Print(const std::string& line)
{
    std::string text = line + "\n";
    ssize_t ignored = ::write(STDOUT_FILENO, text.data(), text.size());
    (void)ignored;
}

volatile int g_zero = 0;
// Both sides unknown to the compiler, so that a real division is made.
volatile int g_numerator = 1000;
volatile int* volatile g_null = nullptr;

// A page of a mapped file that was cut off after mapping: reading it is a bus
// error, as a page that cannot be read in is on Windows.
int ReadPastMappedFile(const std::string& folder)
{
    std::string path = folder + "/mapped.bin";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::ftruncate(fd, 4096) != 0) return 4;
    auto* bytes = static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    ::unlink(path.c_str());
    if (bytes == MAP_FAILED || ::ftruncate(fd, 0) != 0) return 4;
    return bytes[0];
}

int Recurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (g_zero == 42) return 0;  // never: the recursion only ends in the overflow
    return Recurse(depth + 1) + frame[0];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    std::string kind = argv[1], answer = argv[2];

    if (const char* at = std::getenv("QV_TEST_CRASH_TIME")) {
        const int64_t seconds = std::strtoll(at, nullptr, 10);
        static qvtest::FakeWallClock clock(static_cast<uint64_t>((seconds + 11644473600LL) * 10000000LL));
        platform::Seam<platform::WallClock>::Replace(&clock);
    }

    Core& core = *Singleton<Core>::Instance();
    core.storagePath = GetStoragePath(Constants::kMaker, std::string(Constants::kGameTitle) + "\\Launcher");
    LogHolder::Lock();
    LogHolder::GetLog().AddTarget(std::make_shared<LogTargetFile>(core.storagePath + "log.txt", false));
    LogHolder::Unlock();
    {
        File engineLog;
        engineLog.Open(core.storagePath + "log_engine.txt", File::kWriteNew);
        engineLog.Write("engine started\n", 15);
    }
    LOG_INFO << "##CrashOrigin[Launcher]";

    static qvtest::FakeMessageBoxes yes(platform::IDYES), no(platform::IDNO);
    for (qvtest::FakeMessageBoxes* boxes : {&yes, &no})
        boxes->onShow = [](const qvtest::FakeMessageBoxes::Box& box) { Print("box: " + box.caption); };
    if (answer == "yes") platform::Seam<platform::MessageBoxes>::Replace(&yes);
    if (answer == "no") platform::Seam<platform::MessageBoxes>::Replace(&no);

    g_crashReporter.reportName = "crash-launcher";
    g_crashReporter.attachments = {"log.txt", "log_engine.txt"};
    g_crashReporter.callback = AskSendReport;
    g_crashReporter.Install(CrashReporter::kDumpAndReport);

    Print("ready " + core.storagePath);
    if (kind == "null-write") *g_null = 1;
    if (kind == "thread-null-write") std::thread([] { *g_null = 1; }).join();
    if (kind == "stack-overflow") return Recurse(0);
    if (kind == "divide-by-zero") return g_numerator / g_zero;
    if (kind == "illegal-instruction") __builtin_trap();
    if (kind == "bus-error") return ReadPastMappedFile(platform::ToNative(core.storagePath));
    if (kind == "breakpoint") ::raise(SIGTRAP);
    if (kind == "abort") std::abort();
    return 3;
}
