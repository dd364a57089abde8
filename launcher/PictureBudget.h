#pragma once
// The posts' pictures are shown together and stay loaded for the program's
// life, so all of them fit one total of memory. Each picture takes from it
// what it keeps once shown (its surface and its texture) and, while it is
// decoded and uploaded, needs its peak to fit what is left. Pictures are taken
// in the posts' order; one that does not fit is refused, and those after it
// may still fit. One picture shown by several posts is loaded once and costs
// once.
#include <cstdint>
#include <set>
#include <string>

#include "engine/PictureCost.h"

class PictureBudget {
public:
    // Fifteen pictures of the post area's own size (890 x 290) keep 31 MiB;
    // one picture at the side bound (2048 x 2048) keeps 32 MiB and peaks at 48.
    static constexpr uint64_t kTotalBytes = uint64_t{64} << 20;

    explicit PictureBudget(uint64_t totalBytes = kTotalBytes) : total_(totalBytes) {}

    // True when the picture at key is taken (now or before); false, and
    // nothing taken, when its peak does not fit what is left.
    bool Take(const std::string& key, const PictureCost& cost);
    uint64_t Left() const { return total_ - used_; }
    uint64_t Total() const { return total_; }

private:
    uint64_t total_;
    uint64_t used_ = 0;
    std::set<std::string> taken_;
};
