#pragma once
// Opens a web address (a news post's link) in the user's browser. Links come
// from the downloaded feed, so only "http://" and "https://" addresses (and
// "www." ones, as web addresses) are opened: never a local file, a program or
// another scheme.
#include <string>

bool OpenInShell(const std::string& url);
