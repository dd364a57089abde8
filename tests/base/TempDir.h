/*
 * Makes a uniquely named folder under /tmp when constructed and deletes it when destroyed, with
 * helpers that read and write whole files as raw bytes.
 */
#pragma once
// A fresh folder for one test, removed with everything in it afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TempDir {
public:
    TempDir()
    {
        // A writable array, because mkdtemp puts the final name in place of the X characters.
        char pattern[] = "/tmp/qv-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made ? made : "";
    }
    ~TempDir()
    {
        // Taking an error code keeps remove_all from throwing inside the destructor.
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // A native path below the folder.
    std::string Native(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

    static std::string ReadAll(const std::string& nativePath)
    {
        std::ifstream in(nativePath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void WriteAll(const std::string& nativePath, const std::string& bytes)
    {
        std::ofstream(nativePath, std::ios::binary) << bytes;
    }

private:
    std::string path_;
};
