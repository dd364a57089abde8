#pragma once
// The step that ends a torrent's finish: each of its files made to hold the
// torrent's bytes and nothing after them, then its marker; only then is the
// finish told. A step that fails stops the torrent on an error naming the file
// and the cause, an older marker removed first, so no client takes the folder
// for complete.
#include "agent/TorrentManager.h"

// True once the marker stands and the finish may be told; context starts the
// step's log lines.
bool MarkFinish(const char* context, const TorrentManager::ItemPtr& item);
