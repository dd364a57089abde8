/*
 * Answers by the effective user id, which is 0 for root, as the seam's default administrator
 * check.
 */
#include "platform/Administrator.h"

#include <unistd.h>

namespace platform {

namespace {
class RootCheck : public AdminCheck {
public:
    bool IsAdministrator() override { return geteuid() == 0; }
};
}  // namespace

template <>
AdminCheck& Seam<AdminCheck>::Default()
{
    static RootCheck check;
    return check;
}

}  // namespace platform
