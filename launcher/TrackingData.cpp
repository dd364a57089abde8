/*
 * Splits the installer's name from the registry into three parts and uses them to report each
 * state of the funnel to the site. The constructor reads the parts first, since the registry
 * value's name, the URL and the referrer are all built from them. send_state then checks the
 * stored state, fetches the URL and stores the new state last, so a failed fetch leaves the stored
 * one as it was.
 */
#include "launcher/TrackingData.h"

#include "core/Constants.h"
#include "core/CountingSink.h"
#include "core/DownloadManager.h"
#include "core/Log.h"
#include "core/TextUtils.h"
#include "launcher/PercentEncoding.h"
#include "launcher/RegistryKey.h"

namespace {

constexpr char kInstallerNameValue[] = "InstallerName";
constexpr char kStateValuePrefix[] = "TrackingStateAID";
const char* const kDefaultParts[3] = {"0", "0", ""};

}  // namespace

// The order is the rule by which states are compared, and the registry holds these names, not the
// indexes; a renamed state would read back as -1.
const char* const TrackingData::kStateNames[kStateCount] = {"bounce", "visit",    "download", "install",
                                                            "loader", "ready",    "launched", "login",
                                                            "play",   "tutorial", "charged"};

TrackingData::TrackingData(const std::string& gameName, const std::string& siteUrl)
    : gameName_(gameName), siteUrl_(siteUrl)
{
    ReadInstallerName();
}

void TrackingData::ReadInstallerName()
{
    std::string raw;
    RegistryKey::OpenOrCreate(RegistryKey::GameKeyPath(gameName_)).ReadString(kInstallerNameValue, raw);
    // The parts lie between the first "=" and the last "." (the installer's
    // file name around them): "setup=12=34=xyz.exe".
    const size_t equals = raw.find('=');
    if (equals == std::string::npos) {
        raw.clear();
    } else {
        const size_t dot = raw.rfind('.');
        // A dot before the first "=" doesn't end the parts, so the text then runs to its end.
        const size_t end = dot == std::string::npos || dot < equals ? raw.size() : dot;
        raw = raw.substr(equals, end - equals);
    }
    size_t start = 1;
    // For the example raw is now "=12=34=xyz", which gives "12", "34" and "xyz"; anything after a
    // third part is dropped.
    for (int32_t i = 0; i < 3 && start <= raw.size() && !raw.empty(); ++i) {
        const size_t next = raw.find('=', start);
        parts_[i] = raw.substr(start, next == std::string::npos ? std::string::npos : next - start);
        if (next == std::string::npos) break;
        start = next + 1;
    }
    // Missing and empty parts are treated alike: "a==b.exe" gives "0", "b" and "".
    for (int32_t i = 0; i < 3; ++i)
        if (parts_[i].empty()) parts_[i] = kDefaultParts[i];
}

// The second part is in the name, so each of its values has a progress of its own: "34" gives
// "TrackingStateAID34".
std::string TrackingData::StateValueName() const { return kStateValuePrefix + parts_[1]; }

bool TrackingData::IsDefaultPart(int32_t index) const
{
    return index >= 0 && index < 3 && parts_[index] == kDefaultParts[index];
}

int32_t TrackingData::GetStateIndex(const std::string& name)
{
    const std::string lower = ToLower(name);
    for (int32_t i = 0; i < kStateCount; ++i)
        if (lower == kStateNames[i]) return i;
    return -1;
}

int32_t TrackingData::GetStoredState() const
{
    std::string name;
    if (!RegistryKey::OpenOrCreate(RegistryKey::GameKeyPath(gameName_)).ReadString(StateValueName(), name)) return -1;
    return GetStateIndex(name);
}

bool TrackingData::StoreState(int32_t state)
{
    if (state < 0 || state >= kStateCount) return false;
    RegistryKey key = RegistryKey::OpenOrCreate(RegistryKey::GameKeyPath(gameName_));
    return key.WriteString(StateValueName(), kStateNames[state]);
}

std::string TrackingData::GetTrackingUrl(int32_t state) const
{
    // The state indexes kStateNames unchecked, so it must be from 0 to 10.
    std::string url = siteUrl_ + Constants::kTrackingPath + PercentEncodePathSegment(parts_[0]) + "/" +
                      PercentEncodePathSegment(parts_[1]) + "/" + kStateNames[state] + "/";
    AddReferrer(url);
    return url;
}

void TrackingData::AddReferrer(std::string& url) const
{
    if (IsDefaultPart(2)) return;
    if (url.find('?') == std::string::npos) {
        if (url.empty() || url.back() != '/') url += "/";
        url += "?";
    } else {
        url += "&";
    }
    url += "rr=" + PercentEncode(parts_[2]);
}

bool TrackingData::send_state(int32_t state)
{
    if (state < 0 || state >= kStateCount) return false;
    // Nothing stored reads as -1, so that even state 0 is sent; with 4 stored, 4 and lower stop
    // here.
    if (GetStoredState() >= state) return false;
    const std::string url = GetTrackingUrl(state);
    LOG_INFO << "TrackingData::send_state: url: " << url;
    if (!IsDefaultPart(0)) {
        // The answer is never read: its bytes are counted and dropped, so a
        // long one costs time (within the request's bounds), never memory.
        IntrusivePtr<CountingSink> answer(new CountingSink);
        const bool fetched = DownloadManager::GetUrlFile(url, answer.get());
        lastAnswerBytes_ = answer->GetCounted();
        if (!fetched) return false;
    }
    return StoreState(state);
}
