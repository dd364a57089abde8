#pragma once
// Reading a folder's whole listing, the one costly step of matching a name in
// another case: behind a seam, so that a test can count how often it is done.
#include <string>
#include <vector>

#include "platform/Seam.h"

namespace platform {

class NameListing {
public:
    virtual ~NameListing() = default;
    // Every name of the open folder fd but "." and "..", in the order read;
    // fd is closed either way. False when the folder cannot be read.
    virtual bool ReadNames(int fd, std::vector<std::string>& names) = 0;
};

template <>
NameListing& Seam<NameListing>::Default();

}  // namespace platform
