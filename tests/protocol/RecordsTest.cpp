// The command records: each writer's output read back by the other side's
// reader, the defaults a reader keeps, and the marks a cut body leaves.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include <libtorrent/bencode.hpp>
#include <libtorrent/entry.hpp>

#include "ProtocolSupport.h"
#include "core/protocol/AgentRecords.h"
#include "core/protocol/DataGram.h"

namespace {

// A received body: the message's payload, rewound and read past its command.
IntrusivePtr<DataGram> Received(const DataGram& sent)
{
    // Going through a copy of the payload means the reader works on a message rebuilt from bytes
    // alone, not on the writer's own body and its position.
    return MakeDataGram(CopyDataGramPayload(sent));
}

// Encodes a record by hand instead of through one of the writers, so a test can leave keys out or
// give a key a value of another type.
IntrusivePtr<DataGram> BodyWithEntry(int command, const libtorrent::entry& record)
{
    IntrusivePtr<DataGram> message(new DataGram(command, Agent::kDataGramCapacity));
    std::vector<char> block;
    libtorrent::bencode(std::back_inserter(block), record);
    WriteBencodedBlock(*message->GetBody(), block);
    return Received(*message);
}

IntrusivePtr<DataGram> BodyWithBlock(int command, int32_t length, const std::string& bytes)
{
    // Lays out a block as the readers expect it, a 32-bit length and then the bytes, but takes the
    // length as given. It may be negative or disagree with the number of bytes, which the
    // malformed cases depend on.
    IntrusivePtr<DataGram> message(new DataGram(command, Agent::kDataGramCapacity));
    *message->GetBody() << length;
    message->GetBody()->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    return Received(*message);
}

// Bytes the reader has not consumed; 0 after a successful read means that the record filled the
// body exactly.
int32_t Left(BaseFile& body) { return body.GetSize() - body.GetPosition(); }

}  // namespace

// Writer and reader share the command constants, so a changed constant would still round-trip.
// Comparing with the plain numbers, such as 8000 and 8002, is what catches a change of the wire
// value.
TEST(RecordsTest, LauncherRequestsReadBackOnTheAgentSide)
{
    {
        DataGram sent(Agent::kCmdClientRegister, Agent::kDataGramCapacity);
        // The constructor fills in the hash by itself. The test therefore checks its length of 32
        // and later compares the value read with this record's own, instead of expecting a fixed
        // text.
        Agent::cmdClientRegister record(3);
        EXPECT_EQ(record.hash.size(), 32u);
        Agent::WriteClientRegister(*sent.GetBody(), record);
        auto got = Received(sent);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->GetCommand(), 8000);
        Agent::cmdClientRegister read;
        EXPECT_TRUE(Agent::ReadClientRegister(*got->GetBody(), read));
        EXPECT_EQ(read.gameid, 3);
        EXPECT_EQ(read.hash, record.hash);
        EXPECT_EQ(Left(*got->GetBody()), 0);
    }
    {
        DataGram sent(Agent::kCmdTaskCheck, Agent::kDataGramCapacity);
        // The bytes C0 and E1 are not valid UTF-8 here. The path has to come back byte for byte,
        // so a text conversion on either side would break this case.
        Agent::cmdTaskCheck record{"http://127.0.0.1:12180/static/build/agv2data.torrent", "C:\\Games\\\xc0\xe1 data"};
        Agent::WriteTaskCheck(*sent.GetBody(), record);
        auto got = Received(sent);
        EXPECT_EQ(got->GetCommand(), 8002);
        Agent::cmdTaskCheck read;
        EXPECT_TRUE(Agent::ReadTaskCheck(*got->GetBody(), read));
        EXPECT_EQ(read.url, record.url);
        EXPECT_EQ(read.targetpath, record.targetpath);
        EXPECT_EQ(Left(*got->GetBody()), 0);
    }
    {
        DataGram sent(Agent::kCmdTaskDownload, Agent::kDataGramCapacity);
        Agent::WriteTaskDownload(*sent.GetBody(), Agent::cmdTaskDownload("u"));
        auto got = Received(sent);
        Agent::cmdTaskDownload read;
        EXPECT_TRUE(Agent::ReadTaskDownload(*got->GetBody(), read));
        EXPECT_EQ(read.url, "u");
    }
    {
        DataGram sent(Agent::kCmdWaitForInstance, Agent::kDataGramCapacity);
        Agent::WriteWaitForInstance(*sent.GetBody(), Agent::cmdWaitForInstance("Ashgrove 2"));
        auto got = Received(sent);
        EXPECT_EQ(got->GetCommand(), 8005);
        Agent::cmdWaitForInstance read;
        EXPECT_TRUE(Agent::ReadWaitForInstance(*got->GetBody(), read));
        EXPECT_EQ(read.app_instance_id, "Ashgrove 2");
    }
}

TEST(RecordsTest, AgentAnswersReadBackOnTheLauncherSide)
{
    // Each field gets a value that differs from what a freshly built status holds, so a key that
    // is not written or not read shows up as a failed comparison.
    Agent::TaskStatus status("url1", "target1", 3);
    status.status = 1;
    // Both flags start out true in a new status, so only false can prove that they crossed the
    // wire.
    status.is_upload_mode = false;
    status.is_paused = false;
    // Progress travels as text with six decimals. A quarter becomes 0.250000 and loses nothing on
    // the way.
    status.progress = 0.25f;
    status.num_seeds = 2;
    status.num_peers = 5;
    status.bytes_done = 1000;
    status.bytes_total = 4000;
    status.error_message = "no error \xe2\x9c\x93";
    DataGram sent(Agent::kCmdTaskStatus, Agent::kDataGramCapacity);
    Agent::WriteTaskStatus(*sent.GetBody(), status);
    auto got = Received(sent);
    EXPECT_EQ(got->GetCommand(), 8003);
    // Starts with id 0 and empty strings, so the 3 and the two texts expected below can only come
    // from the record.
    Agent::TaskStatus read("", "", 0);
    EXPECT_TRUE(Agent::ReadTaskStatus(*got->GetBody(), read));
    EXPECT_EQ(read.url, "url1");
    EXPECT_EQ(read.targetpath, "target1");
    EXPECT_EQ(read.status, 1);
    EXPECT_FALSE(read.is_upload_mode);
    EXPECT_FALSE(read.is_paused);
    EXPECT_FLOAT_EQ(read.progress, 0.25f);
    EXPECT_EQ(read.num_seeds, 2);
    EXPECT_EQ(read.num_peers, 5);
    EXPECT_EQ(read.bytes_done, 1000);
    EXPECT_EQ(read.bytes_total, 4000);
    EXPECT_EQ(read.id, 3);
    EXPECT_EQ(read.error_message, status.error_message);

    DataGram result(Agent::kCmdRequestResult, Agent::kDataGramCapacity);
    // The 8002 inside the record names the request being answered, while the message itself goes
    // out as 8006. The two numbers are checked separately below.
    Agent::WriteRequestResult(*result.GetBody(), Agent::cmdRequestResult(8002, 25, "failed to parse URL"));
    auto gotResult = Received(result);
    EXPECT_EQ(gotResult->GetCommand(), 8006);
    Agent::cmdRequestResult readResult;
    EXPECT_TRUE(Agent::ReadRequestResult(*gotResult->GetBody(), readResult));
    EXPECT_EQ(readResult.command, 8002);
    EXPECT_EQ(readResult.err_code, 25);
    EXPECT_EQ(readResult.err_message, "failed to parse URL");
}

TEST(RecordsTest, EveryKeyIsWrittenInSortedOrder)
{
    DataGram sent(Agent::kCmdTaskStatus, Agent::kDataGramCapacity);
    Agent::WriteTaskStatus(*sent.GetBody(), Agent::TaskStatus("", "", 0));
    auto got = Received(sent);
    std::vector<char> block;
    // Takes the raw block out of the body without decoding it, since a decoded dictionary would no
    // longer show the order in which the keys were written.
    ReadBencodedBlock(*got->GetBody(), block);
    // Bencode wants dictionary keys sorted as raw strings, and this text pins their names, order
    // and types. Each string carries its length, as in 11:bytes_total. Flags are the integers 0
    // and 1, and progress is the eight-character string 0.000000, because bencode has no
    // floating-point type.
    EXPECT_EQ(std::string(block.begin(), block.end()),
              "d10:bytes_donei0e11:bytes_totali0e13:error_message0:2:idi0e9:is_pausedi1e14:is_upload_modei1e"
              "9:num_peersi0e9:num_seedsi0e8:progress8:0.0000006:statusi0e10:targetpath0:3:url0:e");
}

TEST(RecordsTest, StatusWithOnlyUrlKeepsTheDefaults)
{
    libtorrent::entry record(libtorrent::entry::dictionary_t);
    record["url"] = "only";
    // The read succeeds although all keys but one are missing: an absent key is no error and
    // leaves its field as the constructor set it.
    auto got = BodyWithEntry(Agent::kCmdTaskStatus, record);
    Agent::TaskStatus read("", "", 0);
    EXPECT_TRUE(Agent::ReadTaskStatus(*got->GetBody(), read));
    EXPECT_EQ(read.url, "only");
    EXPECT_EQ(read.status, 0);
    // Both flags have to stay true here. A reader that took a missing key for 0 would turn them
    // off.
    EXPECT_TRUE(read.is_upload_mode);
    EXPECT_TRUE(read.is_paused);
    EXPECT_EQ(read.num_seeds, 0);
    EXPECT_EQ(read.num_peers, 0);
    EXPECT_EQ(read.bytes_done, 0);
    EXPECT_EQ(read.bytes_total, 0);
    EXPECT_FLOAT_EQ(read.progress, 0.0f);
}

// One pair of wire values for progress and status, with the numbers the reader should make of
// them. The inputs are bencode entries, so a case can also send the wrong type.
struct ValueCase {
    const char* name;
    libtorrent::entry progress;
    libtorrent::entry status;
    float wantProgress;
    int wantStatus;
};

// GoogleTest finds this overload through the argument's type and prints the case name in its
// messages; without it the parameter would appear as a dump of bytes.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class StatusValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(StatusValueTest, ConvertsTheWireValue)
{
    const ValueCase& c = GetParam();
    libtorrent::entry record(libtorrent::entry::dictionary_t);
    record["progress"] = c.progress;
    record["status"] = c.status;
    auto got = BodyWithEntry(Agent::kCmdTaskStatus, record);
    Agent::TaskStatus read("", "", 0);
    Agent::ReadTaskStatus(*got->GetBody(), read);
    EXPECT_FLOAT_EQ(read.progress, c.wantProgress);
    EXPECT_EQ(read.status, c.wantStatus);
}

// Text that is no number reads as 0, and 1e300, which no float can hold, is compared with the
// largest finite float. In the last case the types are swapped, an integer for progress and a
// string for status, so neither is converted: the status stays 0 although its text is "2".
INSTANTIATE_TEST_SUITE_P(
    Values, StatusValueTest,
    ::testing::Values(
        ValueCase{"Half", libtorrent::entry("0.500000"), libtorrent::entry(2), 0.5f, 2},
        ValueCase{"NotANumber", libtorrent::entry("abc"), libtorrent::entry(1), 0.0f, 1},
        // 0x1_0000_0002 cut to its low 32 bits.
        ValueCase{"Wide", libtorrent::entry("1.000000"), libtorrent::entry(libtorrent::entry::integer_type(0x100000002LL)),
                  1.0f, 2},
        ValueCase{"PastFloatRange", libtorrent::entry("1e300"), libtorrent::entry(0), 3.40282347e38f, 0},
        // Values of another type leave the default.
        ValueCase{"WrongTypes", libtorrent::entry(5), libtorrent::entry("2"), 0.0f, 0}));

// Byte counts of torrents past 2 and 4 GiB travel whole, both ways.
TEST(RecordsTest, ByteCountsPastThirtyTwoBitsReadBackWhole)
{
    // The first total, 2147483648, is one more than a signed 32-bit integer holds. The second
    // would shrink to 2 if cut to its low 32 bits, and the third is 5 TiB.
    for (const int64_t total : {int64_t(0x80000000LL), int64_t(0x100000002LL), int64_t(5) << 40}) {
        Agent::TaskStatus status("url", "target", 3);
        status.bytes_total = total;
        // One less than the total, so mixing up the two counts on either side would fail the
        // comparison.
        status.bytes_done = total - 1;
        DataGram sent(Agent::kCmdTaskStatus, Agent::kDataGramCapacity);
        Agent::WriteTaskStatus(*sent.GetBody(), status);
        auto got = Received(sent);
        Agent::TaskStatus read("", "", 0);
        EXPECT_TRUE(Agent::ReadTaskStatus(*got->GetBody(), read));
        EXPECT_EQ(read.bytes_total, total);
        EXPECT_EQ(read.bytes_done, total - 1);
    }
}

TEST(RecordsTest, ResultWithoutCodeReadsZero)
{
    libtorrent::entry record(libtorrent::entry::dictionary_t);
    // The record carries no err_code. The code then reads as 0, the read still succeeds, and the
    // two keys that are present arrive as usual.
    record["command"] = 8004;
    record["err_message"] = "m";
    auto got = BodyWithEntry(Agent::kCmdRequestResult, record);
    Agent::cmdRequestResult read;
    read.err_code = 99;
    Agent::cmdRequestResult fresh;
    EXPECT_TRUE(Agent::ReadRequestResult(*got->GetBody(), fresh));
    EXPECT_EQ(fresh.command, 8004);
    EXPECT_EQ(fresh.err_code, 0);
    EXPECT_EQ(fresh.err_message, "m");
}

TEST(RecordsTest, UnregisterIsACommandAlone)
{
    DataGram sent(Agent::kCmdClientUnregister, Agent::kDataGramCapacity);
    auto payload = CopyDataGramPayload(sent);
    // The two bytes are the command number. No length and no record follow, so an empty body is a
    // valid message here.
    EXPECT_EQ(payload->GetSize(), 2);
    auto got = MakeDataGram(payload);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->GetCommand(), 8001);
    EXPECT_EQ(Left(*got->GetBody()), 0);
}

TEST(RecordsTest, PayloadsOfNoneOrOneByteAreNoMessage)
{
    // A command number takes two bytes, so a shorter payload cannot even name its command.
    // MakeDataGram answers with a null pointer, which callers have to check before they use the
    // message.
    EXPECT_FALSE(MakeDataGram(IntrusivePtr<MemoryFile>(new MemoryFile(0))));
    IntrusivePtr<MemoryFile> one(new MemoryFile(0));
    *one << static_cast<uint8_t>(0x40);
    EXPECT_FALSE(MakeDataGram(one));
}

// A block given by the length it claims and the bytes that really follow. The two results are kept
// apart because they differ: a length that cannot be right leaves a read error on the body, while
// contents that do not decode only make the reader return false.
struct BlockCase {
    const char* name;
    int32_t length;
    std::string bytes;
    bool failureMark;
    bool decoded;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class BlockTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockTest, CutOrMalformedBlocksKeepTheDefaults)
{
    const BlockCase& c = GetParam();
    auto got = BodyWithBlock(Agent::kCmdTaskCheck, c.length, c.bytes);
    Agent::cmdTaskCheck read;
    // A value no case sends, so a reader that cleared or half filled the record before failing
    // would be noticed.
    read.url = "default";
    // Has to exist before the read whose log lines it counts.
    protocol_test::LogRecorder log;
    EXPECT_EQ(Agent::ReadTaskCheck(*got->GetBody(), read), c.decoded);
    EXPECT_EQ(got->GetBody()->HasReadError(), c.failureMark);
    // A bad block is the peer's fault, not a fault of the stream.
    EXPECT_EQ(log.Count(LOG_LEVEL_ERROR, "reading data out of file bounds"), 0);
    if (!c.decoded) {
        EXPECT_EQ(read.url, "default");
    }
    if (c.failureMark) {
        // After an impossible length the rest of the body is given up. With the length 100, the
        // ten bytes that are there count as consumed too, so nothing after them is taken for
        // another record.
        EXPECT_EQ(Left(*got->GetBody()), 0);
    }
}

// The same ten bytes come with the lengths -1, 100 and 10, so the length alone decides between
// those three cases. The value i42e is correct bencode but an integer, and a record has to be a
// dictionary.
INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockTest,
    ::testing::Values(BlockCase{"NegativeLength", -1, "d3:url1:xe", true, false},
                      BlockCase{"LongerThanTheBody", 100, "d3:url1:xe", true, false},
                      BlockCase{"Empty", 0, "", false, false},
                      BlockCase{"NotBencoded", 4, "abcd", false, false},
                      BlockCase{"NotADictionary", 4, "i42e", false, false},
                      BlockCase{"Good", 10, "d3:url1:xe", false, true}));

TEST(RecordsTest, TrailingBytesAreLeftForTheCallerToSee)
{
    IntrusivePtr<DataGram> message(new DataGram(Agent::kCmdTaskDownload, Agent::kDataGramCapacity));
    Agent::WriteTaskDownload(*message->GetBody(), Agent::cmdTaskDownload("x"));
    *message->GetBody() << static_cast<uint8_t>(1) << static_cast<uint8_t>(2);
    auto got = Received(*message);
    Agent::cmdTaskDownload read;
    EXPECT_TRUE(Agent::ReadTaskDownload(*got->GetBody(), read));
    EXPECT_EQ(read.url, "x");
    // The reader stops where the block's length ends and reports success. The two bytes added
    // after the record stay unread, and the caller can find them by comparing position and size.
    EXPECT_EQ(Left(*got->GetBody()), 2);
}

TEST(RecordsTest, DeeplyNestedRecordIsRefusedByTheDecodingLimits)
{
    // 2000 lists, each inside the one before, all closed again: 4000 bytes of complete bencode
    // under a matching length. The refusal therefore comes neither from a cut block nor from a
    // wrong length, and the reader has to return false as it does for other bad records.
    std::string nested(2000, 'l');
    nested += std::string(2000, 'e');
    auto got = BodyWithBlock(Agent::kCmdTaskDownload, static_cast<int32_t>(nested.size()), nested);
    Agent::cmdTaskDownload read;
    EXPECT_FALSE(Agent::ReadTaskDownload(*got->GetBody(), read));
}
