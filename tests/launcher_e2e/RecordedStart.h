#pragma once
// A start of the launcher whose presented frames are recorded (the present
// recorder preloaded, see tests/support/frame_times), measured as StartMeasure
// does, and then its frames for some seconds more.
#include <string>

#include "tests/launcher_e2e/LauncherWorld.h"
#include "tests/launcher_e2e/StartMeasure.h"
#include "tests/support/frame_times/FrameTimes.h"

namespace launchertest {

// The environment of the launcher started while it lives: the present
// recorder preloaded, writing to the file given.
class RecordedStart {
public:
    explicit RecordedStart(const std::string& timesFile);
    ~RecordedStart();
    RecordedStart(const RecordedStart&) = delete;
    RecordedStart& operator=(const RecordedStart&) = delete;

private:
    std::string asanBefore_;
    bool hadAsan_ = false;
};

struct Measured {
    StartFigures start;
    qvtest::FrameFigures frames;
};

// What the end rate is read after: the posts shown, and then (when
// settledCount is above 0) settledCount lines of the start's log holding
// settledLine.
struct SettledWhen {
    std::string line;
    int count = 0;
};

// One start, its peak read until the posts came (or the limit passed), then
// its frames until endSeconds of them came after it settled (bounded). The
// launcher is ended on return.
Measured MeasureStart(LauncherWorld& world, const std::string& timesFile, long peakLimitKb, double endSeconds,
                      const SettledWhen& settled = SettledWhen());

}  // namespace launchertest
