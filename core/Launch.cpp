#include "core/Launch.h"

#include "core/Directory.h"
#include "core/Log.h"
#include "platform/Launch.h"
#include "platform/Paths.h"
#include "platform/WinError.h"

bool Launch(const std::string& path, const std::string& parameters, bool asAdmin, bool show, bool logParameters,
            uint32_t* error)
{
    LOG_INFO << "Trying launch " << path << " (as_admin=" << (asAdmin ? "true" : "false") << "), parameters: <"
             << (logParameters ? parameters : std::string()) << ">";
    if (!FileExists(path)) {
        if (error) *error = platform::kErrorFileNotFound;
        return false;
    }
    platform::LaunchRequest request;
    request.program = platform::ToNative(path);
    request.parameters = parameters;
    request.elevated = asAdmin;
    request.shown = show;
    uint32_t result = platform::StartProgram(request);
    if (error) *error = result;
    return result == platform::kErrorSuccess;
}
