// The datagram wire form: what a sender's flags do to a payload, what a
// receiver cuts out of a byte stream, and how it refuses bad input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "BuildSettings.h"
#include "ProtocolSupport.h"
#include "core/ZStream.h"
#include "core/protocol/NetDatagram.h"
#include "tests/support/LogCapture.h"

using protocol_test::BytesOf;
using protocol_test::FileOf;
using protocol_test::Frame;
using protocol_test::Header;
using protocol_test::Join;
using protocol_test::LogRecorder;

namespace {

// Varied bytes that still compress.
std::vector<uint8_t> Payload(size_t size)
{
    std::vector<uint8_t> bytes(size);
    // Every seventh byte is raised by one, so the nine-letter pattern repeats only after 63 bytes.
    // The start reads b, b, c, and index 7 turns b into c.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>("abcabcabd"[i % 9] + (i % 7 == 0 ? 1 : 0));
    return bytes;
}

// The numbers start at -1, which is neither a success code nor a possible count, so an output the
// cutter leaves unset is noticed.
struct Cut {
    int result = -1;
    int count = -1;
    NetDatagramQueue queue;
    std::vector<uint8_t> left;
};

Cut CutAll(const std::vector<uint8_t>& received)
{
    Cut cut;
    IntrusivePtr<MemoryFile> buffer = FileOf(received);
    cut.result = GetDatagramFromRawData(*buffer, cut.queue, cut.count);
    // Read after the cut, so it shows what the cutter left in the buffer for the next read.
    cut.left = BytesOf(*buffer);
    return cut;
}

}  // namespace

// Pairs the flags a sender asks for with those that should stand in the header once small or empty
// payloads have been taken into account.
struct PrepareCase {
    const char* name;
    size_t payloadSize;
    int flags;
    uint8_t wireFlags;
};

void PrintTo(const PrepareCase& c, std::ostream* os) { *os << c.name; }

class PrepareTest : public ::testing::TestWithParam<PrepareCase> {};

TEST_P(PrepareTest, SetsTheFlagsItAppliedAndRoundTrips)
{
    const PrepareCase& c = GetParam();
    const std::vector<uint8_t> original = Payload(c.payloadSize);
    auto sent = std::make_shared<NetDatagram>(FileOf(original));
    // Changes the datagram in place: the payload becomes its wire form and the header is filled in
    // to describe it.
    sent->prepare_to_send(c.flags);
    EXPECT_EQ(sent->header.sign, 18);
    EXPECT_EQ(sent->header.flags, c.wireFlags);
    // The size is that of the payload as sent. Only without deflating does it equal the original
    // length, which is why the next check depends on the flag.
    EXPECT_EQ(sent->header.size, sent->payload->GetSize());
    if (!(c.wireFlags & NetDatagram::kFlagDeflate)) {
        EXPECT_EQ(sent->header.size, static_cast<int32_t>(c.payloadSize));
    }
    // Computed over the payload after deflating and scrambling, so a receiver can check it before
    // undoing either. The header field has 16 bits, hence the narrowing.
    const uint16_t checksum = (c.wireFlags & NetDatagram::kFlagChecksum) ? DatagramChecksum(*sent->payload) : 0;
    EXPECT_EQ(sent->header.checksum, checksum);

    MemoryFile wire(0);
    WriteDatagram(wire, *sent);
    Cut cut = CutAll(BytesOf(wire));
    ASSERT_EQ(cut.result, 0);
    ASSERT_EQ(cut.count, 1);
    ASSERT_EQ(cut.queue.size(), 1u);
    const NetDatagram& got = *cut.queue.front();
    EXPECT_EQ(BytesOf(*got.payload), original);
    // Checksum stays; deflate and scramble are undone.
    EXPECT_EQ(got.header.flags, c.wireFlags & NetDatagram::kFlagChecksum);
    // The received header keeps the size from the wire even though the payload has been unpacked,
    // so it is no measure of the restored payload.
    EXPECT_EQ(got.header.size, sent->header.size);
    EXPECT_TRUE(cut.left.empty());
}

// The pairs at 59 and 60 bytes sit on either side of the deflate threshold. With no bytes at all
// there is nothing to deflate or scramble, so 7 shrinks to 1; a 10-byte payload keeps its scramble
// bit alone.
INSTANTIATE_TEST_SUITE_P(
    Flags, PrepareTest,
    ::testing::Values(PrepareCase{"Launcher59", 59, 7, 5}, PrepareCase{"Launcher60", 60, 7, 7},
                      PrepareCase{"Agent59", 59, 3, 1}, PrepareCase{"Agent60", 60, 3, 3},
                      PrepareCase{"AgentLarge", 19000, 3, 3}, PrepareCase{"ScrambleOnly", 10, 4, 4},
                      PrepareCase{"EmptyScrambled", 0, 7, 1}, PrepareCase{"Plain", 100, 0, 0}));

TEST(PrepareTest, ScrambleUsesTheBuildKeyOnEveryByte)
{
    const std::vector<uint8_t> original = Payload(20);
    NetDatagram datagram(FileOf(original));
    datagram.prepare_to_send(NetDatagram::kFlagScramble);
    std::vector<uint8_t> got = BytesOf(*datagram.payload);
    ASSERT_EQ(got.size(), original.size());
    // The key is one byte combined by exclusive or, so applying it again restores the payload and
    // the length does not change.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], original[i] ^ BuildSettings::kScrambleKey);
}

TEST(PrepareTest, KeepAliveIsEightBytes)
{
    NetDatagram keepAlive;
    keepAlive.prepare_to_send(NetDatagram::kFlagKeepAlive);
    MemoryFile wire(0);
    WriteDatagram(wire, keepAlive);
    // After the sign and the flags come only zeros: two bytes of checksum and four of size, and no
    // payload.
    EXPECT_EQ(BytesOf(wire), (std::vector<uint8_t>{18, 0x80, 0, 0, 0, 0, 0, 0}));
    // The method answers 12 where the wire form has 8 bytes, so it must not be used as the length
    // on the wire.
    EXPECT_EQ(keepAlive.size(), 12);
}

TEST(ChecksumTest, WrapsAt16BitsBeforeTheMultiplier)
{
    EXPECT_EQ(DatagramChecksum(*FileOf({})), 0);
    // The bytes add up to 6, and 6 times 1999 is 11994.
    EXPECT_EQ(DatagramChecksum(*FileOf({1, 2, 3})), 6 * 1999);
    // 300 bytes of 0xFF sum to 76500, which wraps to 10964.
    EXPECT_EQ(DatagramChecksum(*FileOf(std::vector<uint8_t>(300, 0xFF))), 10964 * 1999);
}

TEST(CutTest, OneAndAHalfDatagramsKeepTheHalfAtTheFront)
{
    const auto first = Frame(Payload(30), 3);
    const auto second = Frame(Payload(40), 3);
    // Twenty bytes are the whole header and 12 of the 40 payload bytes, so the size is already
    // known and the cutter has to wait for the other 28.
    const std::vector<uint8_t> half(second.begin(), second.begin() + 20);
    Cut cut = CutAll(Join({first, half}));
    EXPECT_EQ(cut.result, 0);
    EXPECT_EQ(cut.count, 1);
    EXPECT_EQ(cut.queue.size(), 1u);
    // The 38 bytes of the first datagram are gone and the half now starts the buffer, so the next
    // read can simply be appended.
    EXPECT_EQ(cut.left, half);

    // The rest arrives: the kept half and it make the second datagram.
    IntrusivePtr<MemoryFile> buffer = FileOf(Join({half, std::vector<uint8_t>(second.begin() + 20, second.end())}));
    NetDatagramQueue queue;
    int count = 0;
    EXPECT_EQ(GetDatagramFromRawData(*buffer, queue, count), 0);
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(BytesOf(*queue.front()->payload), Payload(40));
    EXPECT_EQ(buffer->GetSize(), 0);
}

// One byte short of a header, so not even the size can be read. Too little input is no error: the
// result is 0 and the bytes stay.
TEST(CutTest, SevenBytesWaitForMore)
{
    const auto frame = Frame(Payload(5), 3);
    const std::vector<uint8_t> seven(frame.begin(), frame.begin() + 7);
    Cut cut = CutAll(seven);
    EXPECT_EQ(cut.result, 0);
    EXPECT_EQ(cut.count, 0);
    EXPECT_EQ(cut.left, seven);
}

TEST(CutTest, KeepAlivesAreCountedButNotQueued)
{
    Cut cut = CutAll(Join({Frame(Payload(10), 3), Frame(std::vector<uint8_t>(), NetDatagram::kFlagKeepAlive),
                           Frame(Payload(70), 7)}));
    EXPECT_EQ(cut.result, 0);
    // The count takes in the keep-alive while the queue does not, so the two must not be used for
    // one another.
    EXPECT_EQ(cut.count, 3);
    ASSERT_EQ(cut.queue.size(), 2u);
    EXPECT_EQ(BytesOf(*cut.queue[0]->payload), Payload(10));
    EXPECT_EQ(BytesOf(*cut.queue[1]->payload), Payload(70));
}

TEST(CutTest, LargestSizeIsAcceptedAndOneMoreIsRefusedAtOnce)
{
    LogRecorder log;
    // Flag 1 leaves out deflating, so the size on the wire really is 20000.
    Cut largest = CutAll(Frame(std::vector<uint8_t>(20000, 7), 1));
    EXPECT_EQ(largest.result, 0);
    EXPECT_EQ(largest.queue.size(), 1u);

    // Only the header of the oversized datagram has arrived: the size alone decides.
    Cut over = CutAll(Header(18, 1, 20001, 0));
    EXPECT_EQ(over.result, 2);
    EXPECT_TRUE(log.Has(LOG_LEVEL_ERROR, "GetDatagramFromRawData: datagram size is 20001, max=20000"));
}

struct BadInputCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int result;
    const char* line;
};

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

std::vector<uint8_t> CorruptedChecksummed()
{
    auto frame = Frame(Payload(30), 1);
    // Index 12 is the fifth payload byte, behind the eight header bytes. Flipping its lowest bit
    // moves the byte sum by one, which is enough to change the checksum.
    frame[12] ^= 0x01;
    return frame;
}

std::vector<uint8_t> NotDeflated()
{
    // Flag 0x02 on bytes that are no zlib stream.
    std::vector<uint8_t> body = Payload(70);
    // The checksum bit is not set, so the input passes that check and fails at the unpacking.
    auto frame = Join({Header(18, 0x02, 70, 0), body});
    return frame;
}

// A payload that inflates far past any record: 16 KB of zlib that become 16 MB.
std::vector<uint8_t> InflateBomb()
{
    std::vector<uint8_t> plain(16u << 20, 0);
    uLongf packedSize = compressBound(plain.size());
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, plain.data(), plain.size(), 9);
    // compress2 has put the real length into packedSize; before the call it held the upper bound.
    packed.resize(packedSize);
    // The packed size is within the limit of 20000, so the size check lets it through and the
    // limit on the unpacked output has to stop it.
    return Join({Header(18, 0x02, static_cast<int32_t>(packed.size()), 0), packed});
}

class BadInputTest : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BadInputTest, IsRefusedWithItsCodeAndLineAfterTheGoodOnesBeforeIt)
{
    const BadInputCase& c = GetParam();
    LogRecorder log;
    const auto good = Frame(Payload(12), 3);
    // A good datagram in front shows that an error does not take back what was already cut.
    const std::vector<uint8_t> received = Join({good, c.bytes});
    Cut cut = CutAll(received);
    EXPECT_EQ(cut.result, c.result);
    EXPECT_TRUE(log.Has(LOG_LEVEL_ERROR, c.line)) << c.line;
    // The datagram before the bad one is still handed on; the bytes stay as they were.
    ASSERT_EQ(cut.queue.size(), 1u);
    EXPECT_EQ(BytesOf(*cut.queue.front()->payload), Payload(12));
    // The good datagram is now in the queue and still in the buffer, so cutting the same buffer
    // again would queue it twice.
    EXPECT_EQ(cut.left, received);
}

// Each input has one fault for its own check. The codes are 1 for the sign, 2 for the size, 3 for
// the checksum and 4 for the unpacking; garbage and excessive output share the last one.
INSTANTIATE_TEST_SUITE_P(
    Codes, BadInputTest,
    ::testing::Values(
        BadInputCase{"BadSign", Join({Header(17, 1, 0, 0)}), 1, "GetDatagramFromRawData: invalid header sign!"},
        BadInputCase{"NegativeSize", Header(18, 1, -1, 0), 2, "GetDatagramFromRawData: datagram size is -1, max=20000"},
        BadInputCase{"BadChecksum", CorruptedChecksummed(), 3, "GetDatagramFromRawData: invalid datagram CRC."},
        BadInputCase{"NotInflatable", NotDeflated(), 4, "GetDatagramFromRawData: cannot unpack datagram."},
        BadInputCase{"InflatesPastTheLimit", InflateBomb(), 4, "GetDatagramFromRawData: cannot unpack datagram."}));

// The counterpart of the BadChecksum case: with no flags set, the same flipped bit goes unnoticed
// and the altered payload is handed on as good.
TEST(CutTest, CorruptionWithoutChecksumPassesTheFraming)
{
    auto frame = Frame(Payload(30), 0);
    frame[12] ^= 0x01;
    Cut cut = CutAll(frame);
    EXPECT_EQ(cut.result, 0);
    ASSERT_EQ(cut.queue.size(), 1u);
    EXPECT_NE(BytesOf(*cut.queue.front()->payload), Payload(30));
}

namespace {

// A target that stops taking bytes after a few.
class FullTarget : public MemoryFile {
public:
    int32_t Write(const void* source, int32_t count) override
    {
        // Takes ten bytes in all. A first write of 1024 stores 10 and returns 10, the next stores
        // none; the short count is how the caller learns that the target is full.
        const int32_t room = 10 - GetSize();
        return MemoryFile::Write(source, count < room ? count : (room > 0 ? room : 0));
    }
};

}  // namespace

TEST(ZStreamTest, DeflateAndInflateRoundTripAcrossChunks)
{
    // More than one 64 KB chunk each way.
    const std::vector<uint8_t> original = Payload(200000);
    IntrusivePtr<MemoryFile> plain = FileOf(original);
    IntrusivePtr<MemoryFile> packed(new MemoryFile(0));
    // Wrapping the raw pointer again works because the count lives in the object, so both pointers
    // share it. The -1 asks zlib for its default level.
    ASSERT_EQ(DeflateStream(IntrusivePtr<BaseFile>(plain.get()), IntrusivePtr<BaseFile>(packed.get()), -1), 0);
    EXPECT_LT(packed->GetSize(), 200000);
    IntrusivePtr<MemoryFile> back(new MemoryFile(0));
    // The last argument limits the unpacked size; 1 << 20 is well above the 200000 bytes expected.
    ASSERT_EQ(InflateStream(IntrusivePtr<BaseFile>(packed.get()), IntrusivePtr<BaseFile>(back.get()), 1 << 20), 0);
    EXPECT_EQ(BytesOf(*back), original);
}

// Sources smaller than one input chunk are read whole, never past their end,
// so packing an ordinary datagram writes no error line.
TEST(ZStreamTest, DeflatingASmallPayloadLogsNothing)
{
    // The sizes lie at and just past 1024, and beyond one 64 KB chunk. Each gets its own capture,
    // so an error line belongs to the size in the trace.
    for (int size : {60, 1024, 1025, 70000}) {
        SCOPED_TRACE(size);
        qvtest::LogCapture capture;
        IntrusivePtr<MemoryFile> plain = FileOf(Payload(size));
        IntrusivePtr<MemoryFile> packed(new MemoryFile(0));
        ASSERT_EQ(DeflateStream(IntrusivePtr<BaseFile>(plain.get()), IntrusivePtr<BaseFile>(packed.get()), -1), 0);
        EXPECT_FALSE(plain->HasReadError());
        EXPECT_TRUE(capture.TextsAt(LOG_LEVEL_ERROR).empty());
    }
}

TEST(ZStreamTest, InflateFailuresHaveTheirCodes)
{
    IntrusivePtr<MemoryFile> packed(new MemoryFile(0));
    ASSERT_EQ(DeflateStream(IntrusivePtr<BaseFile>(FileOf(Payload(5000)).get()), IntrusivePtr<BaseFile>(packed.get()), 9),
              0);
    std::vector<uint8_t> bytes = BytesOf(*packed);

    IntrusivePtr<MemoryFile> out(new MemoryFile(0));
    std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
    // Half a stream runs out of input before its end mark, which must be told apart from a
    // finished one.
    EXPECT_EQ(InflateStream(IntrusivePtr<BaseFile>(FileOf(truncated).get()), IntrusivePtr<BaseFile>(out.get()), 1 << 20),
              -3);
    // The limit is one byte below the 5000 the stream unpacks to, so even the smallest excess is
    // refused.
    EXPECT_EQ(InflateStream(IntrusivePtr<BaseFile>(FileOf(bytes).get()), IntrusivePtr<BaseFile>(out.get()), 4999), -5);
    IntrusivePtr<FullTarget> full(new FullTarget());
    // Here the input is sound and the limit ample; the target that stops at ten bytes is what
    // fails.
    EXPECT_EQ(InflateStream(IntrusivePtr<BaseFile>(FileOf(bytes).get()), IntrusivePtr<BaseFile>(full.get()), 1 << 20), -1);
    // The target is full from the call before, so deflating cannot store its output and reports
    // the same code as inflating does.
    EXPECT_EQ(DeflateStream(IntrusivePtr<BaseFile>(FileOf(Payload(5000)).get()), IntrusivePtr<BaseFile>(full.get()), -1),
              -1);
}
