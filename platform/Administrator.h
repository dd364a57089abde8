#pragma once
// Whether this process runs with administrator rights (on Linux: as root).
#include "platform/Seam.h"

namespace platform {

class AdminCheck {
public:
    virtual ~AdminCheck() = default;
    virtual bool IsAdministrator() = 0;
};

// The process's own answer, through the seam.
inline bool IsAdministrator() { return Seam<AdminCheck>::Get().IsAdministrator(); }

}  // namespace platform
