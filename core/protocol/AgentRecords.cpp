/*
 * Turns the command records into bencoded dictionaries and back. A writer fills a libtorrent entry
 * and WriteEntry appends it to the body as a length-prefixed block; a reader passes ReadRecord a
 * lambda that copies fields out of the decoded dictionary. The key strings are the wire contract,
 * so a key has to be spelled alike in a record's writer and its reader. Fields bencoding has no
 * type for are converted on the way: flags travel as 0 or 1 and progress as decimal text.
 */
#include "core/protocol/AgentRecords.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include <libtorrent/bencode.hpp>
#include <libtorrent/entry.hpp>

#include "BuildSettings.h"
#include "core/protocol/DataGram.h"
#include "core/protocol/FastExpireHash.h"

namespace Agent {
namespace {

using libtorrent::bdecode_node;
using libtorrent::entry;

// The record is encoded in memory first because the block's length goes ahead of its bytes.
void WriteEntry(BaseFile& body, const entry& record)
{
    std::vector<char> block;
    libtorrent::bencode(std::back_inserter(block), record);
    WriteBencodedBlock(body, block);
}

// Reads and decodes the body's block; the reader fills the fields from the
// top-level dictionary while the block is still alive.
template <class Fill>
bool ReadRecord(BaseFile& body, Fill fill)
{
    // The decoded node points into this buffer instead of owning the text, so the block has to
    // outlive the node and whatever fill reads from it.
    std::vector<char> block;
    ReadBencodedBlock(body, block);
    bdecode_node node;
    // An empty or cut block, malformed data and a top-level value that is no dictionary all end
    // here, before fill runs, so the record is left untouched.
    if (!BdecodeBlock(block, node) || node.type() != bdecode_node::dict_t) return false;
    fill(node);
    return true;
}

// A missing key yields a node of type none_t, so the one type check covers both an absent value
// and one of another type. The readers pass the field's present value as the fallback, which is
// how it keeps its default.
std::string StringValue(const bdecode_node& dict, const char* key, const std::string& fallback)
{
    bdecode_node value = dict.dict_find(key);
    if (value.type() != bdecode_node::string_t) return fallback;
    return BdecodeString(value);
}

int64_t IntValue(const bdecode_node& dict, const char* key, int64_t fallback)
{
    return dict.dict_find_int_value(key, fallback);
}

// Integers travel as 64 bits and are cut to their field's width.
int32_t Low32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value & 0xFFFFFFFFu)); }

std::string ProgressText(float progress)
{
    char text[64];
    // Six decimals, so 0.5 travels as "0.500000". The largest float needs 39 digits before the
    // point, which with the sign and decimals still fits the 64 bytes.
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(progress));
    return text;
}

// A text that is no number reads as 0; one past a float's range is held at
// its bounds rather than converted out of range.
float ProgressValue(const std::string& text)
{
    double value = std::strtod(text.c_str(), nullptr);
    // Only NaN differs from itself, and strtod does accept the text "nan". It has to be caught
    // first, as both range checks below are false for it. An infinity, or "1e400", is held at
    // FLT_MAX.
    if (!(value == value)) return 0.0f;
    if (value > FLT_MAX) return FLT_MAX;
    if (value < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(value);
}

}  // namespace

// IsValid accepts a token in its own minute and the next one only, so the record should be built
// shortly before it is sent.
cmdClientRegister::cmdClientRegister(int gameId)
    : gameid(gameId), hash(FastExpireHash::Get(BuildSettings::kRegistrationKey))
{
}

void WriteClientRegister(BaseFile& body, const cmdClientRegister& record)
{
    // The entry keeps its keys sorted, as bencoding requires, so the order of the assignments does
    // not affect the bytes sent.
    entry e(entry::dictionary_t);
    e["gameid"] = entry::integer_type(record.gameid);
    e["hash"] = record.hash;
    WriteEntry(body, e);
}

void WriteTaskCheck(BaseFile& body, const cmdTaskCheck& record)
{
    entry e(entry::dictionary_t);
    e["url"] = record.url;
    e["targetpath"] = record.targetpath;
    WriteEntry(body, e);
}

void WriteTaskDownload(BaseFile& body, const cmdTaskDownload& record)
{
    entry e(entry::dictionary_t);
    e["url"] = record.url;
    WriteEntry(body, e);
}

void WriteWaitForInstance(BaseFile& body, const cmdWaitForInstance& record)
{
    entry e(entry::dictionary_t);
    e["app_instance_id"] = record.app_instance_id;
    WriteEntry(body, e);
}

void WriteTaskStatus(BaseFile& body, const TaskStatus& record)
{
    entry e(entry::dictionary_t);
    e["url"] = record.url;
    e["targetpath"] = record.targetpath;
    e["status"] = entry::integer_type(record.status);
    e["is_upload_mode"] = entry::integer_type(record.is_upload_mode ? 1 : 0);
    e["is_paused"] = entry::integer_type(record.is_paused ? 1 : 0);
    e["progress"] = ProgressText(record.progress);
    e["num_seeds"] = entry::integer_type(record.num_seeds);
    e["num_peers"] = entry::integer_type(record.num_peers);
    // The byte counts and the id go out, and are read back, as full 64-bit values; the reader cuts
    // status, seeds and peers to 32 bits.
    e["bytes_done"] = entry::integer_type(record.bytes_done);
    e["bytes_total"] = entry::integer_type(record.bytes_total);
    e["id"] = entry::integer_type(record.id);
    e["error_message"] = record.error_message;
    WriteEntry(body, e);
}

void WriteRequestResult(BaseFile& body, const cmdRequestResult& record)
{
    entry e(entry::dictionary_t);
    e["command"] = entry::integer_type(record.command);
    e["err_code"] = entry::integer_type(record.err_code);
    e["err_message"] = record.err_message;
    WriteEntry(body, e);
}

bool ReadClientRegister(BaseFile& body, cmdClientRegister& r)
{
    // The lambda runs inside ReadRecord, while the block is alive. StringValue returns copies, so
    // the record stays valid afterwards.
    return ReadRecord(body, [&](const bdecode_node& d) {
        r.gameid = Low32(IntValue(d, "gameid", r.gameid));
        r.hash = StringValue(d, "hash", r.hash);
    });
}

bool ReadTaskCheck(BaseFile& body, cmdTaskCheck& r)
{
    return ReadRecord(body, [&](const bdecode_node& d) {
        r.url = StringValue(d, "url", r.url);
        r.targetpath = StringValue(d, "targetpath", r.targetpath);
    });
}

bool ReadTaskDownload(BaseFile& body, cmdTaskDownload& r)
{
    return ReadRecord(body, [&](const bdecode_node& d) { r.url = StringValue(d, "url", r.url); });
}

bool ReadWaitForInstance(BaseFile& body, cmdWaitForInstance& r)
{
    return ReadRecord(body,
                      [&](const bdecode_node& d) { r.app_instance_id = StringValue(d, "app_instance_id", r.app_instance_id); });
}

bool ReadTaskStatus(BaseFile& body, TaskStatus& r)
{
    return ReadRecord(body, [&](const bdecode_node& d) {
        r.url = StringValue(d, "url", r.url);
        r.targetpath = StringValue(d, "targetpath", r.targetpath);
        r.status = Low32(IntValue(d, "status", r.status));
        // Any nonzero integer reads as true, not just the 1 the writer sends.
        r.is_upload_mode = IntValue(d, "is_upload_mode", r.is_upload_mode ? 1 : 0) != 0;
        r.is_paused = IntValue(d, "is_paused", r.is_paused ? 1 : 0) != 0;
        // Looked up by hand so that an absent progress keeps the field as it is, while a text that
        // is present but no number sets it to 0.
        bdecode_node progress = d.dict_find("progress");
        if (progress.type() == bdecode_node::string_t) r.progress = ProgressValue(BdecodeString(progress));
        r.num_seeds = Low32(IntValue(d, "num_seeds", r.num_seeds));
        r.num_peers = Low32(IntValue(d, "num_peers", r.num_peers));
        r.bytes_done = IntValue(d, "bytes_done", r.bytes_done);
        r.bytes_total = IntValue(d, "bytes_total", r.bytes_total);
        r.id = IntValue(d, "id", r.id);
        r.error_message = StringValue(d, "error_message", r.error_message);
    });
}

bool ReadRequestResult(BaseFile& body, cmdRequestResult& r)
{
    return ReadRecord(body, [&](const bdecode_node& d) {
        r.command = Low32(IntValue(d, "command", r.command));
        r.err_code = Low32(IntValue(d, "err_code", r.err_code));
        r.err_message = StringValue(d, "err_message", r.err_message);
    });
}

}  // namespace Agent
