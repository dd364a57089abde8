#pragma once
// Byte streams: BaseFile (position and size), File (a file on disk), MemoryFile
// (a growable buffer), with little-endian stream operators; strings carry a
// 16-bit byte count and no terminator, as every binary record of the programs.
#include <cstdint>
#include <string>

#include "core/Counted.h"
#include "platform/FileSystem.h"

class BaseFile : public Counted {
public:
    // Seek origins, in the programs' own numbering (not the platform layer's:
    // there 0 is the start and 1 the current position). Any other value counts
    // from the start.
    enum Origin : int32_t {
        kFromCurrent = 0,
        kFromStart = 1,
        kFromEnd = 2,
    };

    BaseFile() = default;
    ~BaseFile() override = default;

    virtual bool Close();
    virtual int32_t Read(void* destination, int32_t count);
    virtual int32_t Write(const void* source, int32_t count);
    // From the end the offset counts back towards the start; the result is never
    // negative and has no upper bound.
    virtual int32_t Seek(int32_t offset, Origin origin);
    virtual bool IsEOF() const;
    virtual int32_t GetSize() const;
    virtual void SetSize(int32_t size);
    virtual std::string GetName() const;

    int32_t GetPosition() const { return position_; }
    bool IsOpened() const { return opened_; }
    // Set by a memory read that ran past the end, or by a reader that found a
    // record it cannot use; only the caller clears it.
    bool HasReadError() const { return readError_; }
    void MarkReadError() { readError_ = true; }
    void ClearReadError() { readError_ = false; }

    // The string reader behind operator>>: a uint16 count, then that many bytes
    // (fewer when the stream ends early).
    static void ReadString(BaseFile& stream, std::string& out);

protected:
    bool readError_ = false;
    int32_t position_ = 0;
    int32_t size_ = 0;
    bool opened_ = false;
};

class File : public BaseFile {
public:
    enum Mode : int32_t {
        kRead = 0,         // an existing file
        kWriteNew = 1,     // created or emptied
        kWriteInto = 2,    // created when missing, kept otherwise; position 0
        // Made new by this open: what stood at the name is removed first (a
        // link's own name, never what it leads to), so no link is followed and
        // no other file is emptied.
        kWriteFresh = 3,
    };

    File() = default;
    ~File() override;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool Close() override;
    int32_t Read(void* destination, int32_t count) override;
    int32_t Write(const void* source, int32_t count) override;
    int32_t Seek(int32_t offset, Origin origin) override;

    bool Open(const std::string& name, int32_t mode);
    // Hands what was written to the disk; false (with an error line) when it fails.
    bool Flush();
    // The programs' file security on the open file itself, the run bits given
    // too when asked; false (with an error line) when it fails.
    bool ApplySecurity(bool runnable);
    std::string GetPath() const { return path_; }

private:
    std::string path_;
    platform::FileHandle handle_ = platform::kNoFile;
};

class MemoryFile : public BaseFile {
public:
    explicit MemoryFile(int32_t capacity = 0);
    // The copy holds the source's bytes and stands after them (callers rewind).
    MemoryFile(const MemoryFile& other);
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile() override;

    bool Close() override;
    int32_t Read(void* destination, int32_t count) override;
    // Refuses (0 bytes written) what would take the stream past 2 GB.
    int32_t Write(const void* source, int32_t count) override;
    int32_t Seek(int32_t offset, Origin origin) override;
    int32_t GetSize() const override { return dataSize_; }
    void SetSize(int32_t size) override;

    bool Open();
    // Appends the whole contents at the target's end.
    void WriteTo(BaseFile& target);
    // Reads up to count bytes of the source and writes them at this position.
    void ReadFrom(BaseFile& source, int32_t count);

    char* GetData() { return data_; }
    const char* GetData() const { return data_; }
    int32_t GetCapacity() const { return capacity_; }
    int32_t GetReallocationCount() const { return reallocations_; }

private:
    char* data_ = nullptr;
    int32_t dataSize_ = 0;
    int32_t capacity_ = 0;
    int32_t reallocations_ = 0;
};

// Little-endian integers, 1-byte bools, strings with a uint16 byte count.
BaseFile& operator<<(BaseFile& file, int8_t value);
BaseFile& operator<<(BaseFile& file, uint8_t value);
BaseFile& operator<<(BaseFile& file, char value);
BaseFile& operator<<(BaseFile& file, int16_t value);
BaseFile& operator<<(BaseFile& file, uint16_t value);
BaseFile& operator<<(BaseFile& file, int32_t value);
BaseFile& operator<<(BaseFile& file, uint32_t value);
BaseFile& operator<<(BaseFile& file, int64_t value);
BaseFile& operator<<(BaseFile& file, uint64_t value);
BaseFile& operator<<(BaseFile& file, long long value);
BaseFile& operator<<(BaseFile& file, unsigned long long value);
BaseFile& operator<<(BaseFile& file, bool value);
// A string longer than 65535 bytes is cut to that length (and an error logged),
// so that the record stays readable.
BaseFile& operator<<(BaseFile& file, const std::string& value);
BaseFile& operator<<(BaseFile& file, const char* value);

BaseFile& operator>>(BaseFile& file, int8_t& value);
BaseFile& operator>>(BaseFile& file, uint8_t& value);
BaseFile& operator>>(BaseFile& file, char& value);
BaseFile& operator>>(BaseFile& file, int16_t& value);
BaseFile& operator>>(BaseFile& file, uint16_t& value);
BaseFile& operator>>(BaseFile& file, int32_t& value);
BaseFile& operator>>(BaseFile& file, uint32_t& value);
BaseFile& operator>>(BaseFile& file, int64_t& value);
BaseFile& operator>>(BaseFile& file, uint64_t& value);
BaseFile& operator>>(BaseFile& file, long long& value);
BaseFile& operator>>(BaseFile& file, unsigned long long& value);
BaseFile& operator>>(BaseFile& file, bool& value);
BaseFile& operator>>(BaseFile& file, std::string& value);

// The data folder's name relative to the working folder ("data" by default).
extern std::string DataRoot;

// A resource or file name in the programs' one form: lower-cased (CharLower of
// the ANSI code page), a leading slash meaning DataRoot, backslashes throughout.
std::string NormalizePath(const std::string& name);

// Gives an existing file or folder the programs' file security; logs and
// returns false when that fails.
bool ApplyFileSecurity(const std::string& path);

// Makes path a new file (File::kWriteFresh: no link followed) and writes all
// of bytes into it, gives it the programs' file security (with the run bits
// when asked), flushed to the disk and closed: the open file itself is
// written and secured, whatever its name becomes meanwhile. A failed open, a
// short write (a full disk), a failed flush or close removes what was made and
// gives false: no caller ever takes half a file for the whole.
bool WriteWholeFile(const std::string& path, const std::string& bytes, bool runnable = false);
