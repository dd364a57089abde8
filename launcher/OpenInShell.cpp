/*
 * Completes a link to a full address, lets it through by its scheme alone, and hands it to the
 * platform's shell, with a log line for each outcome.
 */
#include "launcher/OpenInShell.h"

#include <string>

#include "core/Log.h"
#include "core/LoggedText.h"
#include "core/TextUtils.h"
#include "platform/ShellOpen.h"

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    // Only the text is lowered, so the prefix must be given in lower case; a text shorter than the
    // prefix compares unequal.
    return ToLower(text.substr(0, std::char_traits<char>::length(prefix))) == prefix;
}

}  // namespace

bool OpenInShell(const std::string& link)
{
    // A "www." link is a web address to the shell as well.
    const std::string url = StartsWithNoCase(link, "www.") ? "http://" + link : link;
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://")) {
        LOG_WARNING << "OpenInShell: not a web address, not opened: " << LoggedText(url, kLoggedUrlBound);
        return false;
    }
    LOG_INFO << "OpenInShell: " << LoggedText(url, kLoggedUrlBound);
    // Zero is success; any other value is the error code to log.
    if (const uint32_t error = platform::ShellOpen(url)) {
        LOG_WARNING << "OpenInShell failed with code #" << error << ". Url: " << LoggedText(url, kLoggedUrlBound);
        return false;
    }
    return true;
}
