#pragma once
// Visit tracking: how far a user has come in the funnel that starts with the
// game's installer. The first time the launcher reaches a state ("loader" when
// the main screen opens, "ready" when the game can be played) it sends a hit to
// the update server and remembers the furthest state in the registry, so each
// state is sent at most once and never after a later one. The installer leaves
// three tracking parts in "InstallerName"; the third is a referrer that is also
// added to the news links the user opens.
#include <cstdint>
#include <string>

class TrackingData {
public:
    static constexpr int32_t kStateCount = 11;
    // 0 "bounce" ... 4 "loader", 5 "ready", 6 "launched" ... 10 "charged".
    static const char* const kStateNames[kStateCount];
    static constexpr int32_t kLoader = 4;
    static constexpr int32_t kReady = 5;
    static constexpr int32_t kLaunched = 6;

    // Reads the installer's parts from the game's registry key.
    TrackingData(const std::string& gameName, const std::string& siteUrl);

    // Sends state s unless it or a later one was stored; true when it was sent
    // (or, with the default first part, only stored) and stored.
    bool send_state(int32_t state);
    // The stored state's index; -1 when none or unknown.
    int32_t GetStoredState() const;
    // The index of the lower-cased name; -1 when it is no state.
    static int32_t GetStateIndex(const std::string& name);
    // Appends the referrer part as the query parameter "rr" (percent-encoded).
    void AddReferrer(std::string& url) const;
    bool IsDefaultPart(int32_t index) const;
    bool StoreState(int32_t state);

    const std::string& GetPart(int32_t index) const { return parts_[index]; }
    // The site, "/visit/track-brief/", the first and second parts (percent-
    // encoded) and the state's name, each followed by "/"; then the referrer.
    std::string GetTrackingUrl(int32_t state) const;
    // How long the last hit's answer was; its bytes were dropped as they came.
    int64_t GetLastAnswerBytes() const { return lastAnswerBytes_; }

private:
    void ReadInstallerName();
    std::string StateValueName() const;

    std::string gameName_;
    std::string siteUrl_;
    std::string parts_[3];
    int64_t lastAnswerBytes_ = 0;
};
