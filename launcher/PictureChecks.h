#pragma once
// The picture check's answer for each file, kept while the file stays as it
// was: a post's picture is checked when it arrives or is found in the cache,
// and again when the pictures shown together are fitted into their budget;
// the second asks for the answer the first found. A file of another size or
// modification time than when it was checked is checked again.
#include <cstdint>
#include <map>
#include <string>

#include "engine/PictureCost.h"

class PictureChecks {
public:
    explicit PictureChecks(uint32_t maxSide) : maxSide_(maxSide) {}

    // The cost of the picture at path (unreadable when the file cannot be read).
    PictureCost Of(const std::string& path);
    // The file's time was set by its owner, its bytes unchanged: its answer still holds.
    void KeepAnswer(const std::string& path);

private:
    struct Stamp {
        int64_t size = -1;
        uint64_t lastWrite = 0;
        bool operator==(const Stamp& other) const { return size == other.size && lastWrite == other.lastWrite; }
    };
    struct Answer {
        Stamp stamp;
        PictureCost cost;
    };
    static bool StampOf(const std::string& path, Stamp& stamp);

    uint32_t maxSide_;
    std::map<std::string, Answer> answers_;  // by the path, lower-cased
};
