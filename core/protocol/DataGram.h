#pragma once
// A message of the agent command protocol: a 16-bit command id and a body that
// begins with it, followed (for most commands) by one bencoded record:
//   command (uint16), N (int32), N bytes of a bencoded dictionary.
#include <cstdint>
#include <string>
#include <vector>

#include <libtorrent/bdecode.hpp>

#include "core/BaseFile.h"
#include "core/Counted.h"

class DataGram : public Counted {
public:
    // A new message; every sender asks for a capacity of 256.
    DataGram(int command, int32_t capacity);
    // A received body; the command is read from its current position.
    explicit DataGram(const IntrusivePtr<MemoryFile>& body);

    int GetCommand() const { return command_; }
    const IntrusivePtr<MemoryFile>& GetBody() const { return body_; }

private:
    int16_t command_ = 0;
    IntrusivePtr<MemoryFile> body_;
};

// The message in a received payload, the body left just behind the command;
// none for a payload of 0 or 1 byte.
IntrusivePtr<DataGram> MakeDataGram(const IntrusivePtr<MemoryFile>& payload);
// A rewound copy of the body: the payload of the datagram that carries it.
IntrusivePtr<MemoryFile> CopyDataGramPayload(const DataGram& message);

void WriteBencodedBlock(BaseFile& stream, const std::vector<char>& block);
// Reads N and the N bytes. A negative N or one past the end leaves the block
// empty, moves the stream to its end and marks it failed.
void ReadBencodedBlock(BaseFile& stream, std::vector<char>& block);

// The decoding limits of every record.
constexpr int kBdecodeDepthLimit = 1000;
constexpr int kBdecodeItemLimit = 1000000;

// The block decoded; false (node left empty) when it is no bencoded value.
bool BdecodeBlock(const std::vector<char>& block, libtorrent::bdecode_node& node);
// The text of a string node; empty for a node of another type.
std::string BdecodeString(const libtorrent::bdecode_node& node);
