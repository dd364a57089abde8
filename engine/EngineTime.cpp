#include "engine/EngineTime.h"

#include "core/Core.h"
#include "core/Singleton.h"

int64_t SystemTimerNow() { return Singleton<Core>::Instance()->GetSystemTimer()->GetNow(); }
