#pragma once
// Writes a zip archive of whole files (the crash reports).
#include <map>
#include <string>
#include <utility>

class ZipArchive {
public:
    explicit ZipArchive(const std::string& archivePath);
    virtual ~ZipArchive() = default;
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Queues a file; an empty name stores it under its own file name. False for
    // an empty source or one already queued (compared without case).
    bool AddFile(const std::string& source, const std::string& nameInArchive = "");
    // Writes the archive. A file that cannot be read is logged and left out;
    // the result tells whether the last file (in the order of the lower-cased
    // source paths) went in.
    bool ZipIt();

    // Whether the archive at the path (reached by no link) holds the entry.
    static bool Holds(const std::string& archivePath, const std::string& entryName);

private:
    // lower-cased source -> (source, name in the archive)
    std::map<std::string, std::pair<std::string, std::string>> files_;
    std::string archivePath_;
};
