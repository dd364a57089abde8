#pragma once
// The launcher's user settings, kept in "config.xml" in its storage folder:
// read on first use, written back when the manager is destroyed at exit.
#include <cstdint>
#include <string>

class Config {
public:
    // Defaults, then the file.
    Config();
    // Writes the file.
    ~Config();
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    bool Load();
    void Save();
    // The storage folder followed by "config.xml" (the name alone without one),
    // as the core holds it now.
    static std::string GetPath();
    // The file this object read and will write: both use one path.
    const std::string& GetFilePath() const { return path_; }
    // The document Save writes.
    std::string Format() const;

    // Read and changed directly by the engine, the scene graph, the languages
    // and the themes; whatever they hold at exit is written.
    bool fullscreen = true;
    int32_t windowWidth = 1024;
    int32_t windowHeight = 768;
    bool systemCursor = false;
    bool languageDetected = false;
    bool resolutionDetected = false;
    bool debugInfo = false;
    std::string language = "English";
    std::string theme;
    int32_t maxFps = 100;
    float soundVolume = 0.4f;
    float musicVolume = 0.4f;
    std::string homeLink;

private:
    std::string path_;
};
