/*
 * Frames a command id and its bencoded record in a memory stream, and unpacks them again. A
 * received payload goes through MakeDataGram, which consumes the id; ReadBencodedBlock then
 * continues from that position and BdecodeBlock parses the bytes it returns. The steps share the
 * stream's position, so they have to run in this order.
 */
#include "core/protocol/DataGram.h"

#include <libtorrent/error_code.hpp>
#include <libtorrent/span.hpp>

// The id is held signed but written unsigned, which keeps its 16 bits: 40000 would be held as
// -25536 and still go out as 40000.
DataGram::DataGram(int command, int32_t capacity)
    : command_(static_cast<int16_t>(command)), body_(new MemoryFile(capacity))
{
    *body_ << static_cast<uint16_t>(command_);
}

DataGram::DataGram(const IntrusivePtr<MemoryFile>& body) : body_(body)
{
    uint16_t command = 0;
    *body_ >> command;
    command_ = static_cast<int16_t>(command);
}

IntrusivePtr<DataGram> MakeDataGram(const IntrusivePtr<MemoryFile>& payload)
{
    if (!payload) return IntrusivePtr<DataGram>();
    payload->Seek(0, BaseFile::kFromStart);
    // The command alone takes two bytes.
    if (payload->GetSize() <= 1) return IntrusivePtr<DataGram>();
    return IntrusivePtr<DataGram>(new DataGram(payload));
}

IntrusivePtr<MemoryFile> CopyDataGramPayload(const DataGram& message)
{
    // Rewinding the copy leaves the message's own read position where it was.
    IntrusivePtr<MemoryFile> copy(new MemoryFile(*message.GetBody()));
    copy->Seek(0, BaseFile::kFromStart);
    return copy;
}

void WriteBencodedBlock(BaseFile& stream, const std::vector<char>& block)
{
    stream << static_cast<int32_t>(block.size());
    if (!block.empty()) stream.Write(block.data(), static_cast<int32_t>(block.size()));
}

void ReadBencodedBlock(BaseFile& stream, std::vector<char>& block)
{
    block.clear();
    int32_t length = 0;
    stream >> length;
    // The length is checked before memory is taken for it: with 20 bytes left, a length of 500 is
    // refused and nothing is allocated.
    const int32_t remaining = stream.GetSize() - stream.GetPosition();
    if (length >= 0 && length <= remaining) {
        block.resize(static_cast<size_t>(length));
        if (length > 0) stream.Read(block.data(), length);
        return;
    }
    // Marked as a read past the end would mark it, without the read's error line.
    stream.Seek(0, BaseFile::kFromEnd);
    stream.MarkReadError();
}

bool BdecodeBlock(const std::vector<char>& block, libtorrent::bdecode_node& node)
{
    node.clear();
    if (block.empty()) return false;
    libtorrent::error_code ec;
    int errorPosition = 0;
    // The node refers to the block's bytes, so the caller has to keep the block alive and
    // unchanged while using it.
    node = libtorrent::bdecode(libtorrent::span<char const>(block.data(), static_cast<std::ptrdiff_t>(block.size())),
                               ec, &errorPosition, kBdecodeDepthLimit, kBdecodeItemLimit);
    if (ec) {
        node.clear();
        return false;
    }
    return true;
}

std::string BdecodeString(const libtorrent::bdecode_node& node)
{
    if (node.type() != libtorrent::bdecode_node::string_t) return std::string();
    auto value = node.string_value();
    return std::string(value.data(), value.size());
}
