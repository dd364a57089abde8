#pragma once
// Administrator rights as the test sets them.
#include "platform/Administrator.h"

namespace qvtest {

class FakeAdminCheck : public platform::AdminCheck {
public:
    explicit FakeAdminCheck(bool administrator = false) : administrator(administrator) {}
    bool IsAdministrator() override { return administrator; }
    bool administrator;
};

}  // namespace qvtest
