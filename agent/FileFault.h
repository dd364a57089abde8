#pragma once
// The first file a step on a torrent's files could not make right, and why:
// what the agent tells its clients when it stops the torrent on that step.
#include <cstdint>
#include <string>

struct FileFault {
    std::string path;    // below the target, as the torrent lists it ("name\sub\file")
    uint32_t error = 0;  // a Windows error number; 0: no fault
};

// The text a client is told of a fault: the cause, then the file in the
// Windows form ("Permission denied: Z:\games\data\pack.bin"). savePath is the
// native target the path lies below.
std::string FileErrorLine(const std::string& cause, const std::string& savePath, const std::string& path);
// The same for a fault, its cause in the system's own words.
std::string FileFaultLine(const FileFault& fault, const std::string& savePath);
