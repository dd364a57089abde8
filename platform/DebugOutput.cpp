#include "platform/DebugOutput.h"

#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

class StandardErrorOutput : public DebugOutput {
public:
    void Write(const std::string& line) override
    {
        // One write call per line keeps lines of different processes whole.
        const char* data = line.data();
        size_t left = line.size();
        while (left > 0) {
            ssize_t n = ::write(STDERR_FILENO, data, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            data += n;
            left -= static_cast<size_t>(n);
        }
    }
};

}  // namespace

template <>
DebugOutput& Seam<DebugOutput>::Default()
{
    // Never destroyed: the log writes its closing lines at exit, after function
    // statics constructed later than it are gone.
    static StandardErrorOutput* output = new StandardErrorOutput();
    return *output;
}

}  // namespace platform
