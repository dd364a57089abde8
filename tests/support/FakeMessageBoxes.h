#pragma once
// Message boxes answered by the test: every box is recorded, a notice (OK only)
// is answered OK and a question gets the answer the test chose.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/MessageBox.h"

namespace qvtest {

class FakeMessageBoxes : public platform::MessageBoxes {
public:
    struct Box {
        std::string text, caption;
        uint32_t type;
    };

    explicit FakeMessageBoxes(int answer = platform::IDOK) : answer_(answer) {}

    int Show(const std::string& text, const std::string& caption, uint32_t type) override
    {
        shown.push_back({text, caption, type});
        if (onShow) onShow(shown.back());
        return (type & platform::MB_TYPEMASK) == platform::MB_OK ? platform::IDOK : answer_;
    }

    std::vector<Box> shown;
    // Called for every box as it is shown (a child process reports it).
    std::function<void(const Box&)> onShow;

private:
    int answer_;
};

}  // namespace qvtest
