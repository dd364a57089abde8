/*
 * Runs task lists, timers and the core pass by pass under a fake performance clock, so due times,
 * load shares and timer readings can be compared exactly. Probe tasks write each update and
 * removal into a journal owned by the fixture, and their hooks act on the list while a pass is
 * under way. The later fixtures add a Core for the shutdown rules and workers that use up a fixed
 * number of ticks. The last tests cover the conversion from ticks to milliseconds and the system's
 * own counter.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <ostream>
#include <thread>
#include <vector>

#include "core/Clock.h"
#include "core/Core.h"
#include "core/TaskList.h"
#include "tests/support/LogCapture.h"
#include "tests/support/FakePerformanceClock.h"

namespace {

using qvtest::LogCapture;

// Records what the loop does to it into a shared journal.
class ProbeTask : public Task {
public:
    // Keeps a reference to the journal, which must therefore outlive the probe.
    ProbeTask(const std::string& name, std::vector<std::string>& journal) : Task(name), journal_(journal) {}

    bool OnAdd() override { return acceptAdd; }
    void Update() override
    {
        // Counted before the hook is called, so a hook sees runs == 1 during the first update.
        ++runs;
        journal_.push_back(GetName());
        if (onUpdate) onUpdate();
    }
    void OnRemove() override
    {
        ++removals;
        // The leading minus tells a removal from an update in the journal.
        journal_.push_back("-" + GetName());
    }

    bool acceptAdd = true;
    int runs = 0;
    int removals = 0;
    std::function<void()> onUpdate;

private:
    std::vector<std::string>& journal_;
};

using ProbePtr = IntrusivePtr<ProbeTask>;

class TaskListTest : public ::testing::Test {
protected:
    ProbePtr Probe(const std::string& name) { return ProbePtr(new ProbeTask(name, journal)); }

    // The first member, so the fake clock is in place before a derived fixture builds its Core or
    // TaskList, and stays until they are gone.
    qvtest::ScopedFakePerformanceClock time;
    std::vector<std::string> journal;
};

TEST_F(TaskListTest, TasksRunInInsertionOrderAndTasksAddedDuringAPassRunInIt)
{
    TaskList list;
    ProbePtr a = Probe("a"), b = Probe("b"), late = Probe("late");
    a->onUpdate = [&] {
        // Only the first run adds it, or each pass would list "late" once more.
        if (a->runs == 1) list.Add(late, 0);
    };
    list.Add(a, 0);
    list.Add(b, 0);
    EXPECT_TRUE(list.Run());
    EXPECT_TRUE(list.Run());
    EXPECT_EQ(journal, (std::vector<std::string>{"a", "b", "late", "a", "b", "late"}));
}

TEST_F(TaskListTest, IntervalCountsFromTheEndOfThePreviousRun)
{
    TaskList list;
    ProbePtr slow = Probe("slow");
    std::vector<int64_t> starts;
    slow->onUpdate = [&] {
        starts.push_back(list.GetTimer()->GetNow());
        time.clock.AdvanceMs(100);  // the work takes 100 ms
    };
    list.Add(slow, 500);
    // The clock moves 10 ms per pass and 100 ms per run. The first run starts at 500 and ends at
    // 600, the next is due at 600 + 500 = 1100, so the starts are 600 ms apart.
    for (int pass = 0; pass < 200; ++pass) {
        list.Run();
        time.clock.AdvanceMs(10);
    }
    ASSERT_GE(starts.size(), 3u);
    EXPECT_EQ(starts[0], 500);
    for (size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], 600) << i;
}

TEST_F(TaskListTest, PausedTaskSkipsItsRunButItsScheduleAdvances)
{
    TaskList list;
    ProbePtr task = Probe("t");
    list.Add(task, 100);
    // Has to follow Add, which clears the paused flag.
    task->SetPaused(true);
    time.clock.AdvanceMs(100);
    list.Run();
    EXPECT_EQ(task->runs, 0);
    // The skipped turn at 100 counts as the last run, so the next one is due at 200: nothing
    // happens at 199, and the task runs at 200.
    EXPECT_EQ(task->GetLastRun(), 100);

    task->SetPaused(false);
    time.clock.AdvanceMs(99);
    list.Run();
    EXPECT_EQ(task->runs, 0) << "one interval after the skipped run has not passed yet";
    time.clock.AdvanceMs(1);
    list.Run();
    EXPECT_EQ(task->runs, 1);
}

// Describes one removal among the tasks a, b and c, with the journal expected from the pass in
// which it happens and from the one after.
struct RemovalCase {
    const char* name;
    int remover;  // index of the task whose first Update removes the victim
    int victim;
    std::vector<std::string> firstPass;
    std::vector<std::string> secondPass;
};

void PrintTo(const RemovalCase& c, std::ostream* out) { *out << c.name; }

class TaskRemovalTest : public TaskListTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(TaskRemovalTest, RemovedTaskGetsOnRemoveOnceAndIsDropped)
{
    const RemovalCase& c = GetParam();
    TaskList list;
    std::vector<ProbePtr> tasks = {Probe("a"), Probe("b"), Probe("c")};
    ProbeTask* victim = tasks[c.victim].get();
    ProbeTask* remover = tasks[c.remover].get();
    // Remove succeeds at once, but during a pass the victim gets OnRemove and leaves the list only
    // when the loop comes to its place.
    remover->onUpdate = [&list, victim, remover] {
        if (remover->runs == 1) {
            EXPECT_TRUE(list.Remove(victim));
        }
    };
    for (auto& task : tasks) list.Add(task, 0);

    list.Run();
    EXPECT_EQ(journal, c.firstPass);
    journal.clear();
    list.Run();
    EXPECT_EQ(journal, c.secondPass);
    // A third pass shows that the dropped task does not get a second OnRemove.
    list.Run();
    EXPECT_EQ(victim->removals, 1);
    EXPECT_EQ(list.GetTaskCount(), 2u);
}

// A victim further down the list is dropped in the same pass. One that has already had its turn,
// or that removes itself, finishes that pass and is dropped at its place in the next.
INSTANTIATE_TEST_SUITE_P(
    Cases, TaskRemovalTest,
    ::testing::Values(RemovalCase{"EarlierRemovesLater", 0, 2, {"a", "b", "-c"}, {"a", "b"}},
                      RemovalCase{"LaterRemovesEarlier", 2, 0, {"a", "b", "c"}, {"-a", "b", "c"}},
                      RemovalCase{"TaskRemovesItself", 1, 1, {"a", "b", "c"}, {"a", "-b", "c"}}));

TEST_F(TaskListTest, RemoveOnEmptyListIsSilentAndUnknownTaskIsWarned)
{
    TaskList list;
    ProbePtr stranger = Probe("stranger");
    {
        // An empty list answers false without a log line; the warning needs at least one listed
        // task.
        LogCapture log;
        EXPECT_FALSE(list.Remove(stranger));
        EXPECT_TRUE(log.Lines().empty());
    }
    list.Add(Probe("member"), 0);
    LogCapture log;
    EXPECT_FALSE(list.Remove(stranger));
    EXPECT_TRUE(log.Contains(LOG_LEVEL_WARNING, "Cannot remove task: task not found"));
}

TEST_F(TaskListTest, RemovingNothingDuringAPassFindsNoTask)
{
    TaskList list;
    ProbePtr dead = Probe("dead"), asker = Probe("asker");
    // Starts as true, so a false afterwards proves that the hook ran and Remove found nothing.
    bool removed = true;
    // A null pointer must not match the entry that was dropped earlier in this pass.
    asker->onUpdate = [&] { removed = list.Remove(static_cast<Task*>(nullptr)); };
    list.Add(dead, 0);
    list.Add(asker, 0);
    list.Remove(dead);
    LogCapture log;
    list.Run();  // "dead" is dropped before "asker" runs
    EXPECT_FALSE(removed);
    EXPECT_TRUE(log.Contains(LOG_LEVEL_WARNING, "Cannot remove task: task not found"));
    EXPECT_EQ(list.GetTaskCount(), 1u);
}

TEST_F(TaskListTest, UnnamedTaskIsWarnedButAddedAndRefusedTaskIsNot)
{
    TaskList list;
    LogCapture log;
    EXPECT_TRUE(list.Add(Probe(""), 0));
    EXPECT_TRUE(log.Contains(LOG_LEVEL_WARNING, "Unnamed task added"));

    ProbePtr refused = Probe("refused");
    refused->acceptAdd = false;
    // A refusal by OnAdd is silent, so the number of log lines must not grow.
    const size_t linesBefore = log.Lines().size();
    EXPECT_FALSE(list.Add(refused, 0));
    EXPECT_EQ(log.Lines().size(), linesBefore);
    EXPECT_EQ(list.GetTaskCount(), 1u);
}

TEST_F(TaskListTest, AddedTaskIsUnpausedAndAliveWithTheSystemTimeAsLastRun)
{
    TaskList list;
    time.clock.AdvanceMs(250);
    // This pass brings the list's timer to 250, the value the new task takes as its last run. With
    // an interval of 40 it is first due at 290, not at once.
    list.Run();
    ProbePtr task = Probe("t");
    EXPECT_TRUE(task->IsPaused());
    list.Add(task, 40);
    EXPECT_FALSE(task->IsPaused());
    EXPECT_TRUE(task->IsAlive());
    EXPECT_EQ(task->GetLastRun(), 250);
    EXPECT_EQ(task->GetInterval(), 40);
}

TEST_F(TaskListTest, EachPassSleepsOneMillisecond)
{
    TaskList list;
    list.Add(Probe("t"), 0);
    list.Run();
    list.Run();
    EXPECT_EQ(time.clock.Sleeps(), 2);
}

// The shutdown rules need the core object itself.
class CoreShutdownTest : public TaskListTest {
protected:
    void AddThree()
    {
        for (const char* name : {"a", "b", "c"}) {
            tasks.push_back(Probe(name));
            core.GetTaskList().Add(tasks.back(), 0);
        }
    }
    // Declared before tasks, so the fixture's own task pointers are released first and the core
    // goes after them, while the journal in the base still exists.
    Core core;
    std::vector<ProbePtr> tasks;
};

TEST_F(CoreShutdownTest, ShutdownBetweenPassesRemovesEveryTaskInTheNextPass)
{
    AddThree();
    ASSERT_TRUE(core.GetTaskList().Run());
    journal.clear();
    {
        LogCapture log;
        core.Shutdown(3);
        EXPECT_TRUE(log.Contains(LOG_LEVEL_INFO, "* Core shutdown"));
    }
    EXPECT_EQ(core.exitCode, 3);
    // Shutdown sets the exit code straight away but leaves the tasks listed; this pass gives them
    // OnRemove instead of an update and returns false.
    EXPECT_FALSE(core.GetTaskList().Run());
    EXPECT_EQ(journal, (std::vector<std::string>{"-a", "-b", "-c"}));
    EXPECT_EQ(core.GetTaskList().GetTaskCount(), 0u);
}

TEST_F(CoreShutdownTest, VetoedShutdownChangesNothing)
{
    AddThree();
    // A hook that returns false stops the shutdown before the exit code or any task is touched.
    core.SetQuitHook([] { return false; });
    core.Shutdown(3);
    EXPECT_EQ(core.exitCode, 0);
    EXPECT_TRUE(core.GetTaskList().Run());
    EXPECT_EQ(journal, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(CoreShutdownTest, ShutdownFromATaskRemovesOnlyTheTasksAfterItInThatPass)
{
    AddThree();
    tasks[1]->onUpdate = [this] { core.Shutdown(5); };
    EXPECT_FALSE(core.GetTaskList().Run());
    // The running task b finishes its turn and c is removed at its place. The loop has already
    // passed a, and as Run returns false, a and b get no OnRemove.
    EXPECT_EQ(journal, (std::vector<std::string>{"a", "b", "-c"}));
    EXPECT_EQ(core.exitCode, 5);
    EXPECT_EQ(tasks[0]->removals + tasks[1]->removals, 0);
}

TEST_F(CoreShutdownTest, RequestFromAnotherThreadIsPerformedByTheNextPass)
{
    AddThree();
    ASSERT_TRUE(core.GetTaskList().Run());
    std::thread handler([this] { core.RequestShutdown(4); });
    // The join comes before the check, so exitCode is not read while the other thread is still
    // running. The request has been made by then, yet it takes effect only in Run.
    handler.join();
    EXPECT_EQ(core.exitCode, 0) << "nothing happens off the main thread";
    EXPECT_FALSE(core.GetTaskList().Run());
    EXPECT_EQ(core.exitCode, 4);
    EXPECT_EQ(tasks[2]->removals, 1);
}

TEST_F(CoreShutdownTest, CoreStartsWithItsNameAndARunningGameTimer)
{
    EXPECT_EQ(core.name, "Vexalon Application");
    EXPECT_EQ(core.GetGameTimer()->GetName(), "*GameTimer");
    EXPECT_EQ(core.GetSystemTimer()->GetName(), "*SystemTimer");
    time.clock.AdvanceMs(30);
    core.GetTaskList().Run();
    EXPECT_EQ(core.GetGameTimer()->GetNow(), 30);
    EXPECT_TRUE(core.GetGameTimer()->IsRunning());
}

TEST_F(CoreShutdownTest, ActivationHooksFireOnlyOnChanges)
{
    std::vector<std::string> calls;
    core.SetOnActivate([&] { calls.push_back("on"); });
    core.SetOnDeactivate([&] { calls.push_back("off"); });
    time.clock.AdvanceMs(70);
    core.GetTaskList().Run();
    // The core starts active, so this is no change; of the four calls only the second and the
    // fourth reach a hook.
    core.SetActive(true);
    core.SetActive(false);
    core.SetActive(false);
    core.SetActive(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"off", "on"}));
    // The time is the one the last pass read from the clock.
    EXPECT_EQ(core.GetLastActiveChange(), 70);
    EXPECT_TRUE(core.IsActive());
}

// A task whose destructor reaches back into the core, as a popup's does.
class ReleaseProbe : public Task {
public:
    // Runs the given hook from the destructor, so a test sees the moment the last reference is
    // dropped.
    explicit ReleaseProbe(std::function<void()> onRelease) : Task("release"), onRelease_(std::move(onRelease)) {}
    ~ReleaseProbe() override { onRelease_(); }

private:
    std::function<void()> onRelease_;
};

// Tasks still listed when the core is deleted must be released while the list and the game timer
// can be used, because their destructors may call both. A task added during the release is
// released as well.
TEST_F(TaskListTest, ACoreEndedWithoutShutdownReleasesItsTasksWhileItsGameTimerExists)
{
    // The window closed or a signal: the loop ends with the tasks still listed.
    Core* core = new Core;
    std::vector<std::string> released;
    ProbePtr other = Probe("other");
    Task* const otherTask = other.get();
    TaskList& list = core->GetTaskList();
    list.Add(new ReleaseProbe([&] {
        released.push_back(core->GetGameTimer() ? "with timer" : "without timer");
        // Its destructor takes another task out and puts a new one in.
        list.Remove(otherTask);
        list.Add(new ReleaseProbe([&] { released.push_back("added while released"); }), 0);
    }), 0);
    list.Add(other, 0);
    ASSERT_TRUE(list.Run());
    // Gives up the test's own reference, so the list holds the last one.
    other.reset();
    LogCapture log;
    // Deleted by hand while released, journal and log are still there to be written to and
    // checked.
    delete core;
    EXPECT_EQ(released, (std::vector<std::string>{"with timer", "added while released"}));
    EXPECT_FALSE(log.Contains(LOG_LEVEL_WARNING, "Cannot remove task"));
    EXPECT_EQ(journal, std::vector<std::string>{"other"}) << "no OnRemove on the way out";
}

TEST_F(TaskListTest, PausedTimerKeepsItsTimeAndResumesWithoutAJump)
{
    TimerPtr timer(new Timer());
    time.clock.AdvanceMs(100);
    timer->Update();
    EXPECT_EQ(timer->GetNow(), 100);
    timer->SetRunning(false);
    time.clock.AdvanceMs(50);
    timer->Update();
    EXPECT_EQ(timer->GetNow(), 100);
    EXPECT_FALSE(timer->IsRunning());
    // No Update follows this step, so SetRunning itself has to take a new starting point. Of the
    // 200 ms on the clock the 50 + 20 stopped ones are left out, which gives 130.
    time.clock.AdvanceMs(20);
    timer->SetRunning(true);
    time.clock.AdvanceMs(30);
    timer->Update();
    EXPECT_EQ(timer->GetNow(), 130);
}

// Tasks whose work moves the clock by a fixed number of ticks, so load shares are exact.
class StatisticsTest : public TaskListTest {
protected:
    // The hook moves the clock during the task's update, so the list measures exactly this many
    // ticks for each run.
    void AddWorker(const std::string& name, int64_t ticks, int64_t interval = 0)
    {
        ProbePtr task = Probe(name);
        task->onUpdate = [this, ticks] { time.clock.AdvanceTicks(ticks); };
        list.Add(task, interval);
        tasks.push_back(task);
    }
    void Passes(int count)
    {
        for (int i = 0; i < count; ++i) list.Run();
    }
    TaskList list;
    std::vector<ProbePtr> tasks;
};

TEST_F(StatisticsTest, SharesAppearWithTheSecondStatisticsPass)
{
    AddWorker("heavy", 600);
    AddWorker("light", 400);
    // Statistics are worked out in passes 1, 102 and 203, so up to pass 101 the shares are still
    // zero. Pass 102 then gives 600 / (600 + 400) = 0.6.
    Passes(101);
    EXPECT_EQ(tasks[0]->GetLoadShare(), 0.0f) << "pass 1 was a statistics pass with nothing measured";
    EXPECT_EQ(tasks[0]->GetAverageTicks(), 0);
    Passes(1);  // pass 102
    EXPECT_FLOAT_EQ(tasks[0]->GetLoadShare(), 0.6f);
    EXPECT_FLOAT_EQ(tasks[1]->GetLoadShare(), 0.4f);
    EXPECT_EQ(tasks[0]->GetAverageTicks(), 600);
    EXPECT_EQ(tasks[1]->GetAverageTicks(), 400);
    Passes(100);
    EXPECT_EQ(tasks[0]->GetAverageTicks(), 600);
    Passes(1);  // pass 203: the next window, same figures
    EXPECT_FLOAT_EQ(tasks[0]->GetLoadShare(), 0.6f);
    EXPECT_EQ(tasks[0]->GetAverageTicks(), 600);
}

TEST_F(StatisticsTest, SmallTasksAreGroupedInTheText)
{
    EXPECT_EQ(list.GetStatisticsText(), "");
    AddWorker("render", 600, 10);
    AddWorker("sound", 5);
    AddWorker("mouse", 2);
    AddWorker("net", 393);
    // One round takes 600 + 5 + 2 + 393 = 1000 ticks. The shares of 0.5% and 0.2% go into the
    // group line as 0.7%. The interval of 10 does not hold "render" back, as the others take 400
    // ms between its turns.
    Passes(102);
    EXPECT_EQ(list.GetStatisticsText(),
              "render [10], 60.0% (600 ms)\n"
              "net [0], 39.3% (393 ms)\n"
              "+ 2 tasks, 0.7%");
}

TEST_F(StatisticsTest, NoGroupLineWithoutSmallTasks)
{
    AddWorker("only", 7);
    Passes(102);
    // A task line ends with a line break, while the group line, when there is one, does not.
    EXPECT_EQ(list.GetStatisticsText(), "only [0], 100.0% (7 ms)\n");
}

struct ConversionCase {
    int64_t frequency;
    int64_t ticks;
    int64_t ms;
};

void PrintTo(const ConversionCase& c, std::ostream* out) { *out << c.ticks << "_ticks_at_" << c.frequency; }

// Does not build on TaskListTest, because each case installs a clock with its own frequency.
class TicksToMsTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(TicksToMsTest, ConvertsExactlyAndTruncates)
{
    qvtest::ScopedFakePerformanceClock time(GetParam().frequency);
    EXPECT_EQ(TicksToMs(GetParam().ticks), GetParam().ms);
}

// Fractions are cut and not rounded: 2 ticks at frequency 3 are 666.67 ms and give 666, and 999999
// extra nanoseconds after a full day add nothing.
INSTANTIATE_TEST_SUITE_P(Cases, TicksToMsTest,
                         ::testing::Values(ConversionCase{1000000000, 999999, 0},
                                           ConversionCase{1000000000, 1000000, 1},
                                           // a day and a week of uptime keep every millisecond
                                           ConversionCase{1000000000, 86400000999999LL, 86400000},
                                           ConversionCase{1000000000, 604800123000000LL, 604800123},
                                           ConversionCase{3579545, 3579545LL * 3600 * 24 * 30, 2592000000LL},
                                           ConversionCase{3, 2, 666}));

}  // namespace

namespace {

TEST(PerformanceClock, MillisecondTicksFollowTheCounter)
{
    qvtest::ScopedFakePerformanceClock time(1000000);
    time.clock.SetCounter(1234567890);
    // At 1000000 ticks a second the counter stands for 1234567.89 ms, and the fraction is dropped.
    EXPECT_EQ(GetTicks(), 1234567u);
}

TEST(PerformanceClock, TheSystemCounterCountsNanosecondsAndSleepWaitsAtLeastItsTime)
{
    // No fake clock is installed here, so this reads the real counter. At this frequency the 2 ms
    // sleep is at least 2000000 ticks.
    EXPECT_EQ(GetPerformanceFrequency(), 1000000000);
    const int64_t before = GetPerformanceCounter();
    SleepMs(2);
    EXPECT_GE(GetPerformanceCounter() - before, 2000000);
}

}  // namespace
