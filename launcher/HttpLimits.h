#pragma once
// The launcher's bounds on HTTP: its blocking requests (the news feed, the
// image HEADs, the build-success check, the tracking hits) run on the main
// thread while the window waits, so each ends within 10 seconds; a queued
// download that stalls for 10 seconds ends too, and every queued download
// within the queue's own bounds (DownloadQueueLimits, far longer in time so
// that a picture on a slow line still arrives). The start-up sets them first.
namespace LauncherHttp {

constexpr long kRequestSeconds = 10;

void ApplyLimits();

}  // namespace LauncherHttp
