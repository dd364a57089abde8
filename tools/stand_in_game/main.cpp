// Stand-in for the game's executable (game\core.exe) in the end-to-end tests
// and the demo. It checks its only argument as the game checks its launch
// token, appends one record line per start, and while it "runs" holds the
// game's single-instance guard and has stored the tracking state "launched",
// as the game does.
//   QV_GAME_ARGS_FILE  where the record goes (default: launched.txt beside it)
//   QV_GAME_SECONDS    how long it runs with a valid token (default 5)
// The record line: "args=N valid=0|1 cwd=FOLDER exe=PATH" (never the token).
// Exit status 0 for a valid token, 1 otherwise.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/Constants.h"
#include "core/protocol/FastExpireHash.h"
#include "core/SingleInstanceGuard.h"
#include "launcher/TrackingData.h"
#include "platform/Paths.h"
#include "platform/Process.h"

namespace {

constexpr double kDefaultSeconds = 5;

std::string Native(const std::string& windowsPath) { return platform::ToNative(windowsPath); }

std::string RecordPath(const std::string& exe)
{
    if (const char* chosen = std::getenv("QV_GAME_ARGS_FILE"); chosen && *chosen) return chosen;
    const size_t slash = exe.rfind('/');
    return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/launched.txt";
}

// One write of the whole line, so records of several starts never mix.
void AppendRecord(int argumentCount, bool valid)
{
    platform::ProcessInfo& self = platform::Seam<platform::ProcessInfo>::Get();
    const std::string exe = Native(self.ExecutablePath());
    const std::string line = "args=" + std::to_string(argumentCount) + " valid=" + (valid ? "1" : "0") +
                             " cwd=" + Native(self.WorkingFolder()) + " exe=" + exe + "\n";
    const int fd = ::open(RecordPath(exe).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

double RunSeconds()
{
    const char* text = std::getenv("QV_GAME_SECONDS");
    if (!text || !*text) return kDefaultSeconds;
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    return (*end == '\0' && seconds >= 0) ? seconds : kDefaultSeconds;
}

}  // namespace

int main(int argc, char** argv)
{
    const int argumentCount = argc - 1;
    const bool valid = argumentCount == 1 && FastExpireHash::IsValid(Constants::kGameLaunchKey, argv[1]);
    if (!valid) {
        AppendRecord(argumentCount, false);
        return 1;
    }
    SingleInstanceGuard guard(Constants::kGameTitle);
    TrackingData tracking(Constants::kGameTitle, Constants::kServerBase);
    if (tracking.GetStoredState() < TrackingData::kLaunched) tracking.StoreState(TrackingData::kLaunched);
    // Recorded once the guard is held: whoever reads the line finds the game running.
    AppendRecord(argumentCount, true);
    std::this_thread::sleep_for(std::chrono::duration<double>(RunSeconds()));
    return 0;
}
