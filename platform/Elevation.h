#pragma once
// Whether this system can start a program elevated at all: an elevation helper
// is configured (platform/ElevationContract.h). Without one the "runas" verb
// only ever answers "cancelled" for a program that is not administrator, so
// asking for an elevated restart would end the program for nothing.
#include "platform/Seam.h"

namespace platform {

class ElevationSupport {
public:
    virtual ~ElevationSupport() = default;
    virtual bool HelperConfigured() = 0;
};

template <>
ElevationSupport& Seam<ElevationSupport>::Default();

inline bool ElevationHelperConfigured() { return Seam<ElevationSupport>::Get().HelperConfigured(); }

}  // namespace platform
