/*
 * Tells whether an elevation helper is set up, reading the environment at each call: an unset or
 * empty variable means there is none.
 */
#include "platform/Elevation.h"

#include <cstdlib>

#include "platform/ElevationContract.h"

namespace platform {

namespace {
class HelperVariable : public ElevationSupport {
public:
    bool HelperConfigured() override
    {
        const char* helper = std::getenv(kElevationHelperVariable);
        return helper && *helper;
    }
};
}  // namespace

template <>
ElevationSupport& Seam<ElevationSupport>::Default()
{
    static HelperVariable support;
    return support;
}

}  // namespace platform
