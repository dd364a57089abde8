/*
 * Byte streams with one interface over a disk file and a growing memory buffer. BaseFile keeps the
 * bookkeeping of position and size in 32 bits; File and MemoryFile do the real transfer and keep
 * that bookkeeping in step with it. The stream operators sit on top and turn numbers, flags and
 * strings into a fixed little-endian layout through Read and Write, so they work on either kind of
 * file. Both kinds must be open before data moves, and a short count is how a caller learns that
 * not everything was transferred. The path and whole-file helpers at the end build on File and the
 * platform's file system.
 */
#include "core/BaseFile.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Constants.h"
#include "core/Log.h"
#include "core/Win32Error.h"
#include "platform/CharCase.h"
#include "platform/WinError.h"

// Put in front of names that begin with a slash or backslash by NormalizePath, so changing it
// redirects later opens of such names.
std::string DataRoot = Constants::kDataFolder;

// ---- BaseFile --------------------------------------------------------------

bool BaseFile::Close() { return false; }

// Bookkeeping only: the position moves by the full count and the destination is left as it was.
int32_t BaseFile::Read(void*, int32_t count)
{
    position_ += count;
    return count;
}

// Moves no bytes itself. Derived classes call it after their own transfer, with the count that
// really landed, to advance the position and grow the size when the position has passed it.
int32_t BaseFile::Write(const void*, int32_t count)
{
    position_ += count;
    if (position_ > GetSize()) SetSize(position_);
    return count;
}

// An offset from the end counts backwards: with size 100, offset 10 from the end gives 90. The sum
// is made in 64 bits and clamped to 0..INT32_MAX, so it can't wrap; a position beyond the size is
// allowed.
int32_t BaseFile::Seek(int32_t offset, Origin origin)
{
    int64_t position;
    if (origin == kFromCurrent) position = static_cast<int64_t>(position_) + offset;
    else if (origin == kFromEnd) position = static_cast<int64_t>(GetSize()) - offset;
    else position = offset;
    position_ = static_cast<int32_t>(std::clamp<int64_t>(position, 0, INT32_MAX));
    return position_;
}

bool BaseFile::IsEOF() const { return position_ == GetSize(); }
int32_t BaseFile::GetSize() const { return size_; }
void BaseFile::SetSize(int32_t size) { size_ = size; }
std::string BaseFile::GetName() const { return ""; }

// Reads the layout the string operator writes: a 16-bit byte count, then the bytes without a
// terminator. A stream that ends early gives a shorter string, and a missing count reads as 0 and
// gives an empty one.
void BaseFile::ReadString(BaseFile& stream, std::string& out)
{
    out.clear();
    uint16_t count = 0;
    stream >> count;
    if (count == 0) return;
    std::vector<char> bytes(count);
    int32_t got = stream.Read(bytes.data(), count);
    if (got > 0) out.assign(bytes.data(), static_cast<size_t>(std::min<int32_t>(got, count)));
}

// ---- File ------------------------------------------------------------------

File::~File()
{
    // The test matters because Close logs an error when nothing is open.
    if (opened_) Close();
}

bool File::Open(const std::string& name, int32_t mode)
{
    // An object can be reused for another file; the earlier handle must be given back before it is
    // overwritten below.
    if (opened_) Close();
    path_ = NormalizePath(name);

    // Any mode not named below opens an existing file for reading. kWriteNew empties a file that
    // exists, kWriteInto keeps its bytes, and kWriteFresh insists on a file made by this very
    // call.
    uint32_t access = platform::kGenericRead;
    uint32_t creation = platform::kOpenExisting;
    if (mode == kWriteNew) {
        access = platform::kGenericWrite;
        creation = platform::kCreateAlways;
    } else if (mode == kWriteInto) {
        access = platform::kGenericWrite;
        creation = platform::kOpenAlways;
    } else if (mode == kWriteFresh) {
        access = platform::kGenericWrite;
        creation = platform::kCreateNew;
    }

    platform::FileSystem& files = platform::Files();
    platform::FileOpenResult opened = files.Open(path_, access, creation);
    if (opened.handle == platform::kNoFile && mode == kWriteInto) {
        // Once more, creating the file; only a missing file is made, so an
        // existing one is never emptied by the retry.
        platform::FileOpenResult retry = files.Open(path_, access, platform::kCreateNew);
        // When the retry only reports that the file exists, the first error is kept, since it
        // tells why the existing file could not be opened.
        if (retry.handle != platform::kNoFile || retry.error != platform::kErrorFileExists) opened = retry;
    }
    // A taken name is removed and made again; bounded, so that a name put back
    // as fast as it goes ends in an error.
    for (int attempt = 0; mode == kWriteFresh && opened.error == platform::kErrorFileExists && attempt < 2; ++attempt) {
        const uint32_t removed = files.DeleteFile(path_);
        // A name that vanished before the delete is as good as one deleted here. Any other failure
        // replaces the "exists" error, so the log names what really blocked the open.
        if (removed != platform::kErrorSuccess && removed != platform::kErrorFileNotFound) {
            opened.error = removed;
            break;
        }
        opened = files.Open(path_, access, creation);
    }
    if (opened.handle == platform::kNoFile) {
        LOG_ERROR << "Unable to open file \"" << path_ << "\" " << Win32Error(opened.error);
        handle_ = platform::kNoFile;
        return false;
    }
    handle_ = opened.handle;

    platform::FilePositionResult size = files.GetSize(handle_);
    // Without a size the bookkeeping can't start. The handle is closed here because opened_ is
    // still false and the destructor would skip it.
    if (size.error != platform::kErrorSuccess) {
        LOG_ERROR << "GetFileSize failed. " << Win32Error(size.error);
        files.Close(handle_);
        handle_ = platform::kNoFile;
        return false;
    }
    // Sizes are 32-bit, so a 3 GB file is told as 2147483647 bytes.
    size_ = static_cast<int32_t>(std::min<int64_t>(size.value, INT32_MAX));
    position_ = 0;
    opened_ = true;
    return true;
}

// False means either that the close reported an error or that nothing was open. In both cases the
// object ends up closed and can be opened again.
bool File::Close()
{
    if (opened_ && handle_ != platform::kNoFile) {
        uint32_t error = platform::Files().Close(handle_);
        // The descriptor is released even when closing reports an error, so it
        // must not be closed a second time.
        handle_ = platform::kNoFile;
        opened_ = false;
        if (error == platform::kErrorSuccess) return true;
    }
    LOG_ERROR << "File::Close" << " faild: " << "\"" << path_ << "\"";
    return false;
}

bool File::Flush()
{
    if (!opened_) return false;
    uint32_t error = platform::Files().Flush(handle_);
    if (error == platform::kErrorSuccess) return true;
    LOG_ERROR << "File::Flush failed: \"" << path_ << "\" " << Win32Error(error);
    return false;
}

// Works on the open handle rather than the path, so it must come between Open and Close.
bool File::ApplySecurity(bool runnable)
{
    if (!opened_) return false;
    uint32_t error = platform::Files().ApplySecurityToOpen(handle_, runnable);
    if (error == platform::kErrorSuccess) return true;
    LOG_ERROR << "Unable to apply the file security to \"" << path_ << "\" " << Win32Error(error);
    return false;
}

int32_t File::Read(void* destination, int32_t count)
{
    if (!opened_) {
        LOG_ERROR << "Trying to read from file \"" << path_ << "\" that is not opened.";
        return 0;
    }
    if (count <= 0) return 0;
    platform::FileIoResult result = platform::Files().Read(handle_, destination, static_cast<uint32_t>(count));
    // Only the count is looked at: the end of the file and a failed read both show up as fewer
    // bytes than asked for.
    const int32_t got = static_cast<int32_t>(result.count);
    position_ += got;
    return got;
}

int32_t File::Write(const void* source, int32_t count)
{
    if (!opened_) {
        LOG_ERROR << "Trying to write to file \"" << path_ << "\" that is not opened.";
        return 0;
    }
    if (count <= 0) return 0;
    platform::FileIoResult result = platform::Files().Write(handle_, source, static_cast<uint32_t>(count));
    // The base is told the bytes that landed, not those asked for. At position 100, with 4 of 10
    // bytes written, the position becomes 104, and the size changes only if it was below 104.
    return BaseFile::Write(source, static_cast<int32_t>(result.count));
}

// INT32_MAX is the failure result, so callers must test for it before using the value as a
// position. Unlike the base version, the target is passed on unclamped and the platform decides
// whether it is valid.
int32_t File::Seek(int32_t offset, Origin origin)
{
    if (!opened_) {
        LOG_ERROR << "Trying to seek on file \"" << path_ << "\" that is not opened.";
        return INT32_MAX;
    }
    // Widened before it may be negated below: the lowest 32-bit value has no positive counterpart
    // in 32 bits.
    int64_t move = offset;
    uint32_t from = platform::kFileBegin;
    if (origin == kFromCurrent) from = platform::kFileCurrent;
    else if (origin == kFromEnd) {
        // Counted back from the end, as the base bookkeeping does.
        from = platform::kFileEnd;
        move = -move;
    }
    platform::FilePositionResult result = platform::Files().Seek(handle_, move, from);
    if (result.error != platform::kErrorSuccess || result.value > INT32_MAX) return INT32_MAX;
    position_ = static_cast<int32_t>(result.value);
    return position_;
}

// ---- MemoryFile ------------------------------------------------------------

MemoryFile::MemoryFile(int32_t capacity)
{
    // With no capacity, or when the allocation fails, the file still opens empty and SetSize
    // allocates on the first growth.
    if (capacity > 0) {
        data_ = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
        if (data_) capacity_ = capacity;
    }
    opened_ = true;
}

// Copies the bytes, not the state: the copy is open even if the other was closed, and after
// copying data its position stands at the end. Seek to the start before reading it.
MemoryFile::MemoryFile(const MemoryFile& other) : MemoryFile(other.capacity_)
{
    if (other.dataSize_ > 0) Write(other.data_, other.dataSize_);
}

MemoryFile::~MemoryFile()
{
    if (opened_) Close();
    std::free(data_);  // SetSize may have allocated after a Close
}

// Closing a memory file discards its contents, so anything still needed must be taken out first.
bool MemoryFile::Close()
{
    if (!opened_) {
        LOG_ERROR << "MemoryFile::Close" << ": memory file is not opened!";
        return false;
    }
    std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
    dataSize_ = 0;
    position_ = 0;
    opened_ = false;
    return true;
}

bool MemoryFile::Open()
{
    // Opening a file that is already open therefore empties it.
    if (opened_) Close();
    position_ = 0;
    opened_ = true;
    return true;
}

// Sets the length of the data, growing the buffer when needed. Shrinking keeps the capacity, so
// later writes can reuse it. A failed allocation leaves data and size as they were, and callers
// find out by comparing the size afterwards.
void MemoryFile::SetSize(int32_t size)
{
    if (size < 0) return;
    if (size > capacity_) {
        // Growth is by half, to keep repeated small writes from reallocating each time: from 1024
        // bytes, a request for 2000 goes through 1536 to 2304. The 64-bit type keeps the last
        // steps near 2 GB from overflowing.
        int64_t capacity = capacity_ == 0 ? 1024 : capacity_;
        // A capacity of 1 has no half to grow by: it grows by one byte at least.
        while (capacity < size) capacity += std::max<int64_t>(capacity / 2, 1);
        // The step by half may pass the 32-bit limit; the capped value still covers the request,
        // which is itself a 32-bit number.
        capacity = std::min<int64_t>(capacity, INT32_MAX);
        if (reallocations_ > 3)
            LOG_INFO << "MemoryFile::SetSize" << ": Allocating N" << reallocations_ << ": " << size << " -> "
                     << static_cast<int32_t>(capacity);
        ++reallocations_;
        char* grown = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
        if (!grown) {
            LOG_ERROR << "MemoryFile::SetSize" << ": out of memory for " << static_cast<int32_t>(capacity);
            return;
        }
        // The old bytes must be copied before their buffer is freed; until the new one is in hand
        // nothing of the old state is touched.
        if (dataSize_ > 0) std::memcpy(grown, data_, static_cast<size_t>(dataSize_));
        std::free(data_);
        data_ = grown;
        capacity_ = static_cast<int32_t>(capacity);
    }
    // Bytes a seek past the end skipped over read as zeros.
    if (size > dataSize_) std::memset(data_ + dataSize_, 0, static_cast<size_t>(size - dataSize_));
    dataSize_ = size;
    // A position beyond the new end is pulled back to it, so a cut never leaves the next read
    // starting outside the data.
    if (position_ > size) position_ = size;
}

int32_t MemoryFile::Write(const void* source, int32_t count)
{
    if (!opened_) {
        LOG_ERROR << "MemoryFile::Write" << ": file is not opened!";
        return 0;
    }
    if (count <= 0) return 0;
    // Added in 64 bits, so a write near the limit is refused below instead of wrapping to a
    // negative end.
    const int64_t end = static_cast<int64_t>(position_) + count;
    if (end > INT32_MAX) {
        LOG_ERROR << "MemoryFile::Write" << ": memory file cannot grow past 2 GB";
        return 0;
    }
    if (end > dataSize_) {
        // The size is set before the copy because growing may replace data_. With size 10 and
        // position 15, writing 5 bytes sets the size to 20 and zeros bytes 10 to 19; the copy then
        // fills 15 to 19.
        SetSize(static_cast<int32_t>(end));
        if (end > dataSize_) return 0;  // the buffer could not grow
    }
    std::memcpy(data_ + position_, source, static_cast<size_t>(count));
    return BaseFile::Write(source, count);
}

int32_t MemoryFile::Read(void* destination, int32_t count)
{
    if (!opened_) {
        LOG_ERROR << "MemoryFile::Read" << ": memory file is not opened!";
        return 0;
    }
    // A read over the end is cut to what is left and marked in readError_: with size 10 and
    // position 8, asking for 5 gives 2. If a seek went past the end the rest is negative, and the
    // check below returns 0.
    if (static_cast<int64_t>(position_) + count > dataSize_) {
        count = dataSize_ - position_;
        readError_ = true;
        LOG_ERROR << "MemoryFile::Read" << ": reading data out of file bounds";
    }
    if (count <= 0) return 0;
    std::memcpy(destination, data_ + position_, static_cast<size_t>(count));
    position_ += count;
    return count;
}

// Seeking past the end is allowed and allocates nothing; the gap is filled only when a write
// follows. A closed file answers 0 here, where File answers INT32_MAX.
int32_t MemoryFile::Seek(int32_t offset, Origin origin)
{
    if (!opened_) {
        LOG_ERROR << "MemoryFile::Seek" << ": file is not opened!";
        return 0;
    }
    return BaseFile::Seek(offset, origin);
}

// Appends the whole buffer to the target's end, wherever this file's own position stands, and
// leaves that position alone.
void MemoryFile::WriteTo(BaseFile& target)
{
    if (dataSize_ <= 0) return;
    target.Seek(0, kFromEnd);
    target.Write(data_, dataSize_);
}

// Takes up to count bytes from the source's current position and writes them at this file's
// position. After a short read only the bytes that came are written.
void MemoryFile::ReadFrom(BaseFile& source, int32_t count)
{
    if (count <= 0) return;
    std::vector<char> buffer(static_cast<size_t>(count));
    int32_t got = source.Read(buffer.data(), count);
    if (got > 0) Write(buffer.data(), got);
}

// ---- Stream operators ------------------------------------------------------

namespace {

// Lowest byte first, made by shifting, so the layout doesn't depend on the machine's byte order:
// the 16-bit value 0x1234 is stored as 34 12. Shifting the unsigned form keeps negative values
// exact, with -2 stored as FE FF.
template <class T>
BaseFile& WriteLittleEndian(BaseFile& file, T value)
{
    using U = std::make_unsigned_t<T>;
    U bits = static_cast<U>(value);
    unsigned char bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    file.Write(bytes, sizeof(T));
    return file;
}

// Bytes the stream does not deliver read as zero bits.
template <class T>
BaseFile& ReadLittleEndian(BaseFile& file, T& value)
{
    using U = std::make_unsigned_t<T>;
    unsigned char bytes[sizeof(T)] = {};
    file.Read(bytes, sizeof(T));
    U bits = 0;
    // Each byte is widened to the full type before the shift; a plain int could not hold the upper
    // bytes of a 64-bit value.
    for (size_t i = 0; i < sizeof(T); ++i) bits = static_cast<U>(bits | (static_cast<U>(bytes[i]) << (8 * i)));
    value = static_cast<T>(bits);
    return file;
}

}  // namespace

BaseFile& operator<<(BaseFile& file, int8_t value) { return WriteLittleEndian(file, value); }
BaseFile& operator<<(BaseFile& file, uint8_t value) { return WriteLittleEndian(file, value); }
BaseFile& operator<<(BaseFile& file, char value) { return WriteLittleEndian(file, value); }
BaseFile& operator<<(BaseFile& file, int16_t value) { return WriteLittleEndian(file, value); }
BaseFile& operator<<(BaseFile& file, uint16_t value) { return WriteLittleEndian(file, value); }
BaseFile& operator<<(BaseFile& file, int32_t value) { return WriteLittleEndian(file, value); }
BaseFile& operator<<(BaseFile& file, uint32_t value) { return WriteLittleEndian(file, value); }
BaseFile& operator<<(BaseFile& file, int64_t value) { return WriteLittleEndian(file, value); }
BaseFile& operator<<(BaseFile& file, uint64_t value) { return WriteLittleEndian(file, value); }
// The overloads for long long exist for platforms where int64_t is long, a distinct type of the
// same width. Where int64_t is long long itself, they would define the same function twice.
BaseFile& operator<<(BaseFile& file, long long value) { return WriteLittleEndian(file, static_cast<int64_t>(value)); }
BaseFile& operator<<(BaseFile& file, unsigned long long value)
{
    return WriteLittleEndian(file, static_cast<uint64_t>(value));
}
// Stored as one byte, 1 or 0, whatever size the compiler gives a bool.
BaseFile& operator<<(BaseFile& file, bool value) { return WriteLittleEndian(file, static_cast<uint8_t>(value ? 1 : 0)); }

BaseFile& operator<<(BaseFile& file, const std::string& value)
{
    size_t length = value.size();
    // The length prefix has 16 bits, so a string of 70000 bytes keeps its first 65535. Cutting the
    // count along with the data keeps the prefix true and the fields after it readable.
    if (length > 0xFFFF) {
        LOG_ERROR << "String of " << static_cast<uint64_t>(length) << " bytes cut to 65535 bytes";
        length = 0xFFFF;
    }
    file << static_cast<uint16_t>(length);
    if (length > 0) file.Write(value.data(), static_cast<int32_t>(length));
    return file;
}

// Without this overload a string literal would convert to bool and be stored as a single byte. A
// null pointer is written as an empty string.
BaseFile& operator<<(BaseFile& file, const char* value) { return file << std::string(value ? value : ""); }

BaseFile& operator>>(BaseFile& file, int8_t& value) { return ReadLittleEndian(file, value); }
BaseFile& operator>>(BaseFile& file, uint8_t& value) { return ReadLittleEndian(file, value); }
BaseFile& operator>>(BaseFile& file, char& value) { return ReadLittleEndian(file, value); }
BaseFile& operator>>(BaseFile& file, int16_t& value) { return ReadLittleEndian(file, value); }
BaseFile& operator>>(BaseFile& file, uint16_t& value) { return ReadLittleEndian(file, value); }
BaseFile& operator>>(BaseFile& file, int32_t& value) { return ReadLittleEndian(file, value); }
BaseFile& operator>>(BaseFile& file, uint32_t& value) { return ReadLittleEndian(file, value); }
BaseFile& operator>>(BaseFile& file, int64_t& value) { return ReadLittleEndian(file, value); }
BaseFile& operator>>(BaseFile& file, uint64_t& value) { return ReadLittleEndian(file, value); }
BaseFile& operator>>(BaseFile& file, long long& value)
{
    // A long long reference can't bind to an int64_t parameter when the two are distinct types, so
    // the value passes through a local.
    int64_t v = 0;
    ReadLittleEndian(file, v);
    value = v;
    return file;
}
BaseFile& operator>>(BaseFile& file, unsigned long long& value)
{
    uint64_t v = 0;
    ReadLittleEndian(file, v);
    value = v;
    return file;
}
BaseFile& operator>>(BaseFile& file, bool& value)
{
    uint8_t byte = 0;
    ReadLittleEndian(file, byte);
    // Any nonzero byte counts as true, and a byte the stream did not deliver as false.
    value = byte != 0;
    return file;
}
BaseFile& operator>>(BaseFile& file, std::string& value)
{
    BaseFile::ReadString(file, value);
    return file;
}

// ---- Names and security ----------------------------------------------------

std::string NormalizePath(const std::string& name)
{
    // Returned as it is, since the test of the first character below needs one.
    if (name.empty()) return name;
    std::string path = platform::CharLower(name);
    // The root is added after lower-casing, so it keeps its own letter case, but before the
    // slashes are turned, so its slashes become backslashes too. "/Cfg/A.txt" becomes the root
    // followed by "\cfg\a.txt"; a name without a leading slash gets no root.
    if (path[0] == '/' || path[0] == '\\') path = DataRoot + path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

bool ApplyFileSecurity(const std::string& path)
{
    uint32_t error = platform::Files().ApplySecurity(path);
    if (error == platform::kErrorSuccess) return true;
    LOG_ERROR << "Unable to apply the file security to \"" << path << "\" " << Win32Error(error);
    return false;
}

// Replaces the file with exactly these bytes and reports true only when they were all written,
// flushed and closed without an error. Empty input is valid and makes an empty file: 0 bytes
// written matches the size of 0.
bool WriteWholeFile(const std::string& path, const std::string& bytes, bool runnable)
{
    // File counts in 32 bits, so a larger string is refused before the existing file is touched.
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
    bool written = false;
    {
        // The inner block ends the File's life before the outcome is acted on below.
        File file;
        if (!file.Open(path, File::kWriteFresh)) return false;  // nothing was made
        const auto size = static_cast<int32_t>(bytes.size());
        const int32_t got = file.Write(bytes.data(), size);
        written = got == size;
        if (!written)
            LOG_ERROR << "Unable to write file \"" << file.GetPath() << "\": " << got << " of " << size << " bytes written";
        file.ApplySecurity(runnable);
        written = written && file.Flush();
        // Close stands first in the expression so that it runs even after a failed write; the
        // flush above is skipped in that case.
        written = file.Close() && written;
    }
    if (!written) platform::Files().DeleteFile(path);
    return written;
}
