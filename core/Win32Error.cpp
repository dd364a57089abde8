/*
 * Looks up the system's text only when the message is asked for.
 */
#include "core/Win32Error.h"

#include "platform/WinError.h"

std::string Win32Error::GetMessage() const { return "WinAPI reports: " + platform::WinErrorText(code_); }
