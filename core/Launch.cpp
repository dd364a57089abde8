/*
 * Checks that a program file can be resolved and exists, then hands a filled request to the
 * platform layer to start it. Each step that fails ends the call with its own error number, and
 * nothing is started.
 */
#include "core/Launch.h"

#include "core/Directory.h"
#include "core/Log.h"
#include "core/Win32Error.h"
#include "platform/Launch.h"
#include "platform/Paths.h"
#include "platform/WinError.h"

bool Launch(const std::string& path, const std::string& parameters, bool asAdmin, bool show, bool logParameters,
            uint32_t* error)
{
    // With logParameters false the line shows empty brackets, which look the same as a launch
    // without parameters.
    LOG_INFO << "Trying launch " << path << " (as_admin=" << (asAdmin ? "true" : "false") << "), parameters: <"
             << (logParameters ? parameters : std::string()) << ">";
    // Resolved once: the file that was found is the one started.
    const platform::NativePath native = platform::ResolveNative(path);
    if (native.error) {
        LOG_ERROR << "Unable to launch " << path << ": " << Win32Error(native.error);
        if (error) *error = native.error;
        return false;
    }
    if (!FileExists(path)) {
        if (error) *error = platform::kErrorFileNotFound;
        return false;
    }
    platform::LaunchRequest request;
    request.program = native.path;
    request.parameters = parameters;
    request.elevated = asAdmin;
    request.shown = show;
    uint32_t result = platform::StartProgram(request);
    // Written on success too, so the caller's variable then holds kErrorSuccess.
    if (error) *error = result;
    return result == platform::kErrorSuccess;
}
