#include "engine/EngineTime.h"

#include "core/Core.h"
#include "core/Singleton.h"

int64_t SystemTimerNow()
{
    // Textures given back at process exit may outlive the core; they get the
    // last time seen instead of ending the process early.
    static int64_t last = 0;
    if (Singleton<Core>::IsDestroyed()) return last;
    last = Singleton<Core>::Instance()->GetSystemTimer()->GetNow();
    return last;
}
