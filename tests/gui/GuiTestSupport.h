#pragma once
// Shared pieces of the toolkit's tests: a data folder of the test's own files
// and small fonts written as XML.
#include <cstdint>
#include <string>

#include "core/BaseFile.h"
#include "core/Counted.h"
#include "gui/Font.h"
#include "tests/support/TempDir.h"

namespace guitest {

// A fresh data folder for the object's life; files are written below it.
class DataFolder {
public:
    DataFolder() : saved_(DataRoot) { DataRoot = folder_.WindowsPath(); }
    ~DataFolder() { DataRoot = saved_; }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    // Writes a file at a path below the data folder ("language/english-1252.xml").
    void Write(const std::string& relative, const std::string& content) const
    {
        qvtest::WriteFile(folder_ / relative, content);
    }
    const qvtest::TempDir& Folder() const { return folder_; }

private:
    qvtest::TempDir folder_{qvtest::kMixedCasePrefix};
    std::string saved_;
};

// A font of fixed cells: every byte from 32 to 126 is width wide and height
// high (the space as well), nothing else defined.
inline std::string FixedFontXml(int width, int height)
{
    std::string xml = "<font height=\"" + std::to_string(height) + "\"><texture>/f.png</texture>";
    for (int id = 32; id < 127; ++id)
        xml += "<character id=\"" + std::to_string(id) + "\" x=\"0\" y=\"0\" width=\"" + std::to_string(width) +
               "\" height=\"" + std::to_string(height) + "\"/>";
    return xml + "</font>";
}

// The same font read from a data folder of its own.
inline IntrusivePtr<Font> FixedFont(int width, int height)
{
    DataFolder data;
    data.Write("f.xml", FixedFontXml(width, height));
    return IntrusivePtr<Font>(new Font("/f.xml", 0));
}

}  // namespace guitest
