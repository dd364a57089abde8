#pragma once
// Where an elevated agent may write. It writes as root wherever a torrent's
// target says, and the marker step then hands the torrent's files to the
// session user: a folder another account can change, or a link planted on the
// way to the torrent's files, would send those writes anywhere.
#include <memory>
#include <string>
#include <vector>

#include <libtorrent/error_code.hpp>

#include "platform/TargetFolder.h"

// Elevated: why the torrent's files (their paths below the target) may not be
// written there, logged as one warning line that starts with context; success
// when the target, every folder above it and every existing folder on the way
// to the files can be changed by no account but root and the session user,
// no existing part of a file's path is a link, and the target is the user's
// own (it, or the nearest folder above it, belongs to the user) or the
// installed game's (it holds the game's executable, or is the folder of it
// that does). Without elevation the agent writes with the user's own rights:
// always success.
//
// The target is the folder the writes go to (an item's): elevated, the one
// held open, judged as it is (its name must still lead to it) and below it
// through the handle; a name looked up again could be another folder by the
// time of the writes.
lt::error_code ElevatedWriteRefusal(const char* context, const platform::TargetFolder& target,
                                    const std::vector<std::string>& files);

// The folder a new item writes into, at the native path its target resolved
// to. Without elevation, its name. Elevated: the folder held open (made first
// as the session user's when it is missing and the folder above is the
// user's), judged by ElevatedWriteRefusal and given its private mount for the
// session; null with the refusal, logged as one warning line starting with
// context, when any of that fails.
std::shared_ptr<platform::TargetFolder> ElevatedTarget(const char* context, const std::string& savePath,
                                                       const std::vector<std::string>& files,
                                                       lt::error_code& refused);
