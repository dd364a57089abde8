#pragma once
// Where an elevated agent may write. It writes as root wherever a torrent's
// target says, and the marker step then hands the torrent's files to the
// session user: a folder another account can change, or a link planted on the
// way to the torrent's files, would send those writes anywhere.
#include <string>
#include <vector>

#include <libtorrent/error_code.hpp>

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
// The target is the native path the writes go to (an item's save path),
// judged as it is: a name looked up again without regard to case could be
// another folder by the time of the writes.
lt::error_code ElevatedWriteRefusal(const char* context, const std::string& savePath,
                                    const std::vector<std::string>& files);
