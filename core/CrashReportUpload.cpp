// The question after a crash and the report's upload.
#include <curl/curl.h>

#include <atomic>

#include "BuildSettings.h"
#include "core/Constants.h"
#include "core/CrashReporter.h"
#include "core/CurlOptions.h"
#include "core/DownloadManager.h"
#include "core/Log.h"
#include "core/ServerEndpoints.h"
#include "core/StoragePath.h"
#include "core/TextUtils.h"
#include "core/XMLLoader.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

namespace {

// The user id reports carry when the player's cannot be told.
constexpr int64_t kDefaultUserId = 44991;

// The whole upload, answer included: the program's own bound on a blocking
// exchange where it has one (the launcher's), else two minutes, time enough
// for a report of a few megabytes on a slow line.
constexpr long kUploadSeconds = 120;

long UploadSeconds(const HttpStallLimits& bounds)
{
    return bounds.totalTimeoutSeconds > 0 ? bounds.totalTimeoutSeconds : kUploadSeconds;
}

bool ClearTextLogin(const std::string& storedLogin, const std::string& storedId, std::string& login,
                    std::string& accountId)
{
    if (storedLogin.empty() || storedId.empty()) return false;
    if (storedId.find_first_not_of("0123456789") != std::string::npos) return false;
    login = storedLogin;
    accountId = storedId;
    return true;
}

std::atomic<LoginDecoder> g_loginDecoder{ClearTextLogin};

// The text of the first child element of that name, if there is one.
bool ChildText(const XMLElement& parent, const std::string& name, std::string& text)
{
    for (const auto& child : parent.GetChildren()) {
        if (child.first == name) {
            text = child.second->GetText();
            return true;
        }
    }
    return false;
}

}  // namespace

void SetLoginDecoder(LoginDecoder decoder) { g_loginDecoder = decoder ? decoder : ClearTextLogin; }

int32_t AskSendReport(const std::string& crashText, const std::string& reportPath)
{
    std::string text =
        "Update tool has encountered a critical error and needs to be closed...\n\nCrash Report generated and saved "
        "to:\n" +
        reportPath +
        "\n\nYou can greatly help us to locate and fix this error by sending us the report.\nAll you need to do is "
        "click the button and this report will be sent automatically.\n\nDo you want to send it now?";
    int answer = platform::MessageBoxA(nullptr, text, "Error",
                                       platform::MB_YESNO | platform::MB_ICONERROR | platform::MB_SYSTEMMODAL);
    if (answer == platform::IDYES) {
        std::string email = BuildSettings::kCrashContactEmail;
        int64_t userId = kDefaultUserId;
        ResolveLastLoginAndGeneralID(email, userId);
        SendReport(reportPath, email, userId);
    }
    return platform::EXCEPTION_CONTINUE_SEARCH;
}

void ResolveLastLoginAndGeneralID(std::string& email, int64_t& userId)
{
    std::string path = GetStoragePath(Constants::kMaker, Constants::kGameTitle) + "config.xml";
    LOG_INFO << "ResolveLastLoginAndGeneralID: loading: " << path;
    IntrusivePtr<XMLLoader> loader(new XMLLoader(path));
    IntrusivePtr<XMLElement> root = loader->Load(true, false, 0);
    if (!root) {
        LOG_ERROR << "ResolveLastLoginAndGeneralID: failed.";
        return;
    }
    std::string storedLogin, storedId, login, accountId;
    bool found = false;
    for (const auto& top : root->GetChildren()) {
        if (ChildText(*top.second, Constants::kLoginKey, storedLogin) &&
            ChildText(*top.second, Constants::kAccountIdKey, storedId)) {
            found = true;
            break;
        }
    }
    LoginDecoder decode = g_loginDecoder.load();
    if (!found || !decode(storedLogin, storedId, login, accountId)) {
        LOG_ERROR << "ResolveLastLoginAndGeneralID: Unable to resolve.";
        return;
    }
    email = login;
    userId = StrToInt64(accountId);
}

bool SendReport(const std::string& reportPath, const std::string& email, int64_t userId)
{
    CURL* curl = curl_easy_init();
    if (!curl) {
        LOG_WARNING << "SendReport failed with code #" << static_cast<int32_t>(CURLE_FAILED_INIT);
        return false;
    }
    curl_mime* form = curl_mime_init(curl);
    curl_mimepart* part = curl_mime_addpart(form);
    curl_mime_name(part, "dump");
    const platform::NativePath report = platform::ResolveNative(reportPath);
    if (report.error) {
        curl_mime_free(form);
        curl_easy_cleanup(curl);
        LOG_WARNING << "SendReport failed with code #" << static_cast<int32_t>(CURLE_READ_ERROR) << ": " << reportPath;
        return false;
    }
    curl_mime_filedata(part, report.path.c_str());
    // The server keeps the report under the name the program gave it.
    std::string fileName = reportPath.substr(reportPath.find_last_of('\\') + 1);
    curl_mime_filename(part, fileName.c_str());
    part = curl_mime_addpart(form);
    curl_mime_name(part, "email");
    curl_mime_data(part, email.c_str(), CURL_ZERO_TERMINATED);
    part = curl_mime_addpart(form);
    curl_mime_name(part, "user_id");
    std::string id = ToString(userId);
    curl_mime_data(part, id.c_str(), CURL_ZERO_TERMINATED);

    // A crashed program waits for the upload: a server that stalls, or
    // trickles just fast enough for the stall limits, must not keep it alive.
    const DownloadManager::StallLimits bounds = DownloadManager::GetStallLimits();
    ApplyCommonCurlOptions(curl, ServerEndpoints::kCrashReport, bounds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, UploadSeconds(bounds));
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
    // The answer is not examined; without a write function of ours libcurl
    // would print it on the standard output.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &DownloadManager::DiscardWriteCallback);
    // The crash handler may run on any thread: no signals for name look-ups.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    curl_mime_free(form);
    if (result != CURLE_OK) {
        LOG_WARNING << "SendReport failed with code #" << static_cast<int32_t>(result);
        return false;
    }
    return true;
}
