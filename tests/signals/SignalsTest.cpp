// Signals with several receivers, receivers that go away (before, during and
// after an emission), copies, and emission from two threads at once.
#include "core/sigslot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every call lands in one shared journal, so order across receivers shows.
struct Journal {
    std::vector<std::string> calls;
};

// Deriving from has_slots is what lets a receiver's destructor take its connections out of the
// signals. The journal is held by pointer and not owned, so each test declares it before the
// receivers that write to it.
class Receiver : public sigslot::has_slots {
public:
    Receiver(std::string name, Journal& journal) : name_(std::move(name)), journal_(&journal) {}

    void OnInt(int value) { journal_->calls.push_back(name_ + ":" + std::to_string(value)); }
    void OnPair(const std::string& text, int value)
    {
        journal_->calls.push_back(name_ + ":" + text + std::to_string(value));
    }
    void OnNothing() { journal_->calls.push_back(name_); }

    // Destroys another receiver from inside a slot.
    std::unique_ptr<Receiver>* victim = nullptr;
    // The call is logged before the victim dies. The pointer refers to the test's own unique_ptr,
    // so the test can see it become null, and a second call merely resets an empty pointer.
    void OnIntKillVictim(int value)
    {
        OnInt(value);
        if (victim) victim->reset();
    }

    // Connects a newcomer from inside a slot.
    sigslot::signal1<int>* signal = nullptr;
    Receiver* newcomer = nullptr;
    void OnIntConnectNewcomer(int value)
    {
        OnInt(value);
        if (signal && newcomer) signal->connect(newcomer, &Receiver::OnInt);
        // Cleared so that the newcomer is connected once. Otherwise each emission would add
        // another connection, and later ones would call it several times.
        newcomer = nullptr;
    }

private:
    std::string name_;
    Journal* journal_;
};

using Calls = std::vector<std::string>;

TEST(Signals, CallsEveryReceiverInConnectionOrder)
{
    Journal journal;
    Receiver a("a", journal), b("b", journal), c("c", journal);
    sigslot::signal2<const std::string&, int> signal;
    // Connected as b, a, c while declared as a, b, c, so the expected journal can only come from
    // connection order.
    signal.connect(&b, &Receiver::OnPair);
    signal.connect(&a, &Receiver::OnPair);
    signal.connect(&c, &Receiver::OnPair);

    signal.emit("x", 1);
    // The call operator and emit are two spellings of the same emission.
    signal("y", 2);

    EXPECT_EQ(journal.calls, (Calls{"b:x1", "a:x1", "c:x1", "b:y2", "a:y2", "c:y2"}));
}

TEST(Signals, SignalWithoutArgumentsAndWithoutConnections)
{
    Journal journal;
    sigslot::signal0 lonely;
    lonely();  // nothing connected: nothing happens
    EXPECT_TRUE(lonely.empty());

    Receiver a("a", journal);
    sigslot::signal0 signal;
    signal.connect(&a, &Receiver::OnNothing);
    signal.emit();
    EXPECT_EQ(journal.calls, (Calls{"a"}));
}

TEST(Signals, SamePairConnectedTwiceIsCalledTwice)
{
    Journal journal;
    Receiver a("a", journal);
    sigslot::signal1<int> signal;
    signal.connect(&a, &Receiver::OnInt);
    signal.connect(&a, &Receiver::OnInt);
    signal(7);
    // Connections are not merged: each connect adds one call, even for the same object and method.
    EXPECT_EQ(journal.calls, (Calls{"a:7", "a:7"}));
}

TEST(Signals, DestroyedReceiverIsNeverCalledAgain)
{
    Journal journal;
    sigslot::signal1<int> first, second;
    Receiver stays("stays", journal);
    auto leaves = std::make_unique<Receiver>("leaves", journal);
    first.connect(leaves.get(), &Receiver::OnInt);
    first.connect(&stays, &Receiver::OnInt);
    second.connect(leaves.get(), &Receiver::OnInt);

    first(1);
    // Destruction has to reach both signals, since the receiver was connected to each of them.
    leaves.reset();  // connected to both signals: gone from both
    first(2);
    second(3);

    EXPECT_EQ(journal.calls, (Calls{"leaves:1", "stays:1", "stays:2"}));
    // The connection itself is gone from the signal, not just passed over when it emits.
    EXPECT_TRUE(second.empty());
}

TEST(Signals, ReceiverDestroyedDuringEmissionIsSkippedLaterInIt)
{
    Journal journal;
    sigslot::signal1<int> signal;
    Receiver killer("killer", journal);
    auto victim = std::make_unique<Receiver>("victim", journal);
    killer.victim = &victim;
    // The killer must be connected first, so that it runs while the victim is still waiting its
    // turn in the same emission.
    signal.connect(&killer, &Receiver::OnIntKillVictim);
    signal.connect(victim.get(), &Receiver::OnInt);

    signal(1);
    signal(2);

    EXPECT_EQ(victim, nullptr);
    // The victim is missing even from the first emission, which was already under way when it
    // died. A call through a stale connection would touch freed memory.
    EXPECT_EQ(journal.calls, (Calls{"killer:1", "killer:2"}));
}

TEST(Signals, ReceiverConnectedDuringEmissionIsCalledFromTheNextOne)
{
    Journal journal;
    sigslot::signal1<int> signal;
    Receiver host("host", journal), newcomer("new", journal);
    host.signal = &signal;
    host.newcomer = &newcomer;
    signal.connect(&host, &Receiver::OnIntConnectNewcomer);

    signal(1);
    signal(2);

    // The first emission gives only host:1, although the newcomer was connected while it ran. The
    // second reaches both, in connection order.
    EXPECT_EQ(journal.calls, (Calls{"host:1", "host:2", "new:2"}));
}

TEST(Signals, SignalDestroyedBeforeItsReceivers)
{
    Journal journal;
    Receiver a("a", journal);
    {
        // The inner scope ends the signal's life while the receiver lives on, the reverse of the
        // earlier tests.
        sigslot::signal1<int> shortLived;
        shortLived.connect(&a, &Receiver::OnInt);
        shortLived(1);
    }
    // The receiver forgot the dead signal: connecting elsewhere and dying is clean.
    sigslot::signal1<int> other;
    other.connect(&a, &Receiver::OnInt);
    other(2);
    EXPECT_EQ(journal.calls, (Calls{"a:1", "a:2"}));
}

TEST(Signals, CopiedReceiverAndSignalKeepTheirConnections)
{
    Journal journal;
    sigslot::signal1<int> signal;
    Receiver original("r", journal);
    signal.connect(&original, &Receiver::OnInt);

    // The implicit copy constructor also copies the has_slots base, and with it the connections.
    // The copy has the same name and journal, so its call shows up as a second r:1.
    auto copy = std::make_unique<Receiver>(original);  // bound wherever the original is
    signal(1);
    // Destroying the copy must remove its own connection only; the original still answers with
    // r:2.
    copy.reset();
    signal(2);
    EXPECT_EQ(journal.calls, (Calls{"r:1", "r:1", "r:2"}));

    journal.calls.clear();
    // The copied signal calls the same receiver through a connection of its own, so emitting 3
    // gives one r:3. Once the copy is gone, the first signal still delivers r:4.
    auto signalCopy = std::make_unique<sigslot::signal1<int>>(signal);
    (*signalCopy)(3);
    signalCopy.reset();  // its connection leaves the receiver's set with it
    signal(4);
    EXPECT_EQ(journal.calls, (Calls{"r:3", "r:4"}));
}

TEST(Signals, ExplicitDisconnectOfOneReceiver)
{
    Journal journal;
    sigslot::signal1<int> signal;
    Receiver a("a", journal), b("b", journal);
    signal.connect(&a, &Receiver::OnInt);
    signal.connect(&b, &Receiver::OnInt);
    // Receiver a is connected twice, on both sides of b, to show that a single disconnect removes
    // every connection of that receiver and leaves b in place.
    signal.connect(&a, &Receiver::OnInt);
    signal.disconnect(&a);
    signal(5);
    EXPECT_EQ(journal.calls, (Calls{"b:5"}));
}

TEST(Signals, ReferenceArgumentsReachTheCaller)
{
    struct Item {
        int progress = 0;
    };
    struct Bumper : sigslot::has_slots {
        void OnItem(Item& item, int by) { item.progress += by; }
    };
    Bumper first, second;
    // The reference in the signal's argument type carries the caller's object through to the
    // slots. Each of the two receivers adds 20 to the same item, hence 40; a copy on the way would
    // leave it at 0.
    sigslot::signal2<Item&, int> signal;
    signal.connect(&first, &Bumper::OnItem);
    signal.connect(&second, &Bumper::OnItem);
    Item item;
    signal(item, 20);
    EXPECT_EQ(item.progress, 40);
}

// Slots of one signal run under its lock: two emitting threads never overlap
// inside a slot, and no call is lost.
TEST(Signals, EmissionFromTwoThreads)
{
    struct Counter : sigslot::has_slots {
        // These are plain fields, not atomics, on purpose: the counts come out right only if the
        // signal's lock keeps the two threads apart.
        int calls = 0;
        int inside = 0;
        bool overlapped = false;
        void OnTick(int step)
        {
            // A thread entering while another is still inside would raise the count to 2. The flag
            // is never cleared, so one overlap in the whole run is enough to fail the test.
            if (++inside != 1) overlapped = true;
            calls += step;
            --inside;
        }
    };
    Counter first, second;
    sigslot::signal1<int> signal;
    signal.connect(&first, &Counter::OnTick);
    signal.connect(&second, &Counter::OnTick);

    constexpr int kPerThread = 20000;
    auto emitter = [&] {
        for (int i = 0; i < kPerThread; ++i) signal(1);
    };
    std::thread a(emitter), b(emitter);
    // Both joins come before the checks, so every write to the counters is finished and visible
    // here. Each receiver should then hold 2 × 20000 = 40000 calls.
    a.join();
    b.join();

    EXPECT_FALSE(first.overlapped);
    EXPECT_FALSE(second.overlapped);
    EXPECT_EQ(first.calls, 2 * kPerThread);
    EXPECT_EQ(second.calls, 2 * kPerThread);
}

}  // namespace
