#pragma once
// The named 32-byte shared record behind a single-instance guard (a named file
// mapping on Windows). The first opener of a name owns it until it closes the
// record or dies: the kernel drops the owner's lock with the process, so a
// crashed program never blocks the next one.
//
// Layout: word 0 the owner's window token; word 1 a counter of "restore your
// window" requests from other openers, which the owner watches; the rest zero.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Seam.h"

namespace platform {

class SharedRecord {
public:
    static constexpr size_t kSize = 32;
    virtual ~SharedRecord() = default;
    // True when another holder owned the name at opening time.
    virtual bool AlreadyExisted() const = 0;
    virtual uint32_t Word(size_t index) const = 0;
    virtual void SetWord(size_t index, uint32_t value) = 0;
    // Adds one to a word in a way that other processes' increments never lose.
    virtual void IncrementWord(size_t index) = 0;
};

// How a record is opened: to own it when nobody does, or only to look whether
// somebody does. A look never takes the name, not even for a moment, so a
// program that starts while another looks still finds its name free, and two
// lookers never see each other as the owner.
enum class RecordAccess { kOwnWhenFree, kLookOnly };

class SharedRecordSpace {
public:
    virtual ~SharedRecordSpace() = default;
    // Creates or opens the record of a name; null when it cannot be made, with
    // *error set to the Windows error number. A look's AlreadyExisted tells
    // whether an owner holds the name.
    virtual std::unique_ptr<SharedRecord> Open(const std::string& name, uint32_t* error, RecordAccess access) = 0;
};

inline std::unique_ptr<SharedRecord> OpenSharedRecord(const std::string& name, uint32_t* error = nullptr,
                                                      RecordAccess access = RecordAccess::kOwnWhenFree)
{
    uint32_t ignored = 0;
    return Seam<SharedRecordSpace>::Get().Open(name, error ? error : &ignored, access);
}

// The file name a record's name becomes: every byte outside [A-Za-z0-9_-] and
// a leading "." as "%XX", so no name can form a path or a hidden file.
std::string EscapeRecordName(const std::string& name);

}  // namespace platform
