#pragma once
// One news post of the launcher's feed. Texts are 8-bit, in the current
// language's code page.
#include <string>

struct Post {
    std::string background;  // after loading: the cached image's local path (the feed's value without a cache)
    std::string title;
    std::string summary;     // shown as the description
    std::string url;         // the post's link, made absolute
    std::string comments;    // kept, not shown
    std::string when;        // kept, not shown
    bool imagePending = false;  // the background is being downloaded
    long imageFileTime = -1;    // the server's modification time of the background (seconds since 1970)
};
