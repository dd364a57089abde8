/*
 * Charges each new key once, testing both costs before adding, so that used_ never passes total_.
 */
#include "launcher/PictureBudget.h"

bool PictureBudget::Take(const std::string& key, const PictureCost& cost)
{
    if (taken_.count(key) > 0) return true;
    if (cost.peakBytes > Left() || cost.keptBytes > Left()) return false;
    used_ += cost.keptBytes;
    taken_.insert(key);
    return true;
}
