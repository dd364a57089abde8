// The scene repository's data files and its cache of parsed XML documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/engine/EngineTestSupport.h"
#include "tests/support/LogCapture.h"
#include "engine/SceneRepository.h"

namespace {

// Every case builds its own scratch folder, repository and log capture, so the counts and cached
// documents of one case do not reach the next.
class XmlCacheTest : public ::testing::Test {
protected:
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the repository is asked for it.
    void Write(const std::string& name, const std::string& text) { std::ofstream(folder_.DataFile(name)) << text; }
    // How often the document was read and parsed.
    long Loaded(const std::string& key) const
    {
        const auto infos = log_.TextsAt(LOG_LEVEL_INFO);
        // Whole lines are compared, so the key must be spelt as it is logged, in lower case,
        // whatever case the document was asked for in.
        return std::count(infos.begin(), infos.end(), "* loaded: " + key);
    }
    enginetest::ScratchFolder folder_;
    SceneRepository repository_;
    qvtest::LogCapture log_;
};

TEST_F(XmlCacheTest, GetDataFileHoldsTheWholeFileFromItsStart)
{
    // The explicit length keeps the zero byte and what follows it; built from the literal alone,
    // the string would end after "abc".
    Write("files/blob.bin", std::string("abc\0def", 7));
    IntrusivePtr<MemoryFile> file = repository_.GetDataFile("/Files/Blob.bin");
    ASSERT_TRUE(file);
    EXPECT_EQ(7, file->GetSize());
    EXPECT_EQ(0, file->GetPosition());
    EXPECT_EQ(std::string("abc\0def", 7), std::string(file->GetData(), 7));
}

TEST_F(XmlCacheTest, GetDataFileOfAMissingOrEmptyFileIsNullWithItsLine)
{
    // Writing no text still creates the file, so this covers a file that exists with size 0 apart
    // from one that does not exist.
    Write("files/empty.bin", "");
    EXPECT_FALSE(repository_.GetDataFile("/files/missing.bin"));
    EXPECT_FALSE(repository_.GetDataFile("/files/empty.bin"));
    EXPECT_TRUE(log_.Contains(LOG_LEVEL_ERROR, "Unable to load data from file /files/missing.bin"));
    EXPECT_TRUE(log_.Contains(LOG_LEVEL_ERROR, "Unable to load data from file /files/empty.bin"));
}

TEST_F(XmlCacheTest, ADocumentIsParsedOncePerLowerCasedName)
{
    Write("gui/doc.xml", "<root a='1'><child/></root>");
    IntrusivePtr<XMLElement> first = repository_.GetXML("/GUI/Doc.xml");
    ASSERT_TRUE(first);
    EXPECT_EQ("1", first->GetAttribute("a"));
    ASSERT_EQ(1u, first->GetChildren().size());
    EXPECT_EQ(1, Loaded("/gui/doc.xml"));
    // The same file changed on disk is not read again.
    Write("gui/doc.xml", "<root a='2'/>");
    // The pointers are compared, not the contents: a hit hands out the very element of the first
    // read, under any spelling of its case.
    EXPECT_EQ(first, repository_.GetXML("/gui/doc.xml"));
    EXPECT_EQ(first, repository_.GetXML("/gui/DOC.XML"));
    EXPECT_EQ(1, Loaded("/gui/doc.xml"));
}

TEST_F(XmlCacheTest, BypassCacheReadsAgainAndLeavesTheCache)
{
    Write("gui/bypass.xml", "<root a='1'/>");
    IntrusivePtr<XMLElement> cached = repository_.GetXML("/gui/bypass.xml");
    ASSERT_TRUE(cached);
    Write("gui/bypass.xml", "<root a='2'/>");
    IntrusivePtr<XMLElement> fresh = repository_.GetXML("/gui/bypass.xml", true);
    ASSERT_TRUE(fresh);
    EXPECT_EQ("2", fresh->GetAttribute("a"));
    // One read filled the cache and one went round it. The later plain calls still return the
    // first element with a='1', so the bypass did not replace the entry.
    EXPECT_EQ(2, Loaded("/gui/bypass.xml"));
    EXPECT_EQ(cached, repository_.GetXML("/gui/bypass.xml"));
    EXPECT_EQ("1", repository_.GetXML("/gui/bypass.xml")->GetAttribute("a"));
}

TEST_F(XmlCacheTest, ABypassOfAnUncachedNameCachesNothing)
{
    Write("gui/late.xml", "<root a='1'/>");
    // The result is dropped on purpose. Had this call stored the document, the plain read below
    // would give a='1' in place of the newer a='2'.
    ASSERT_TRUE(repository_.GetXML("/gui/late.xml", true));
    Write("gui/late.xml", "<root a='2'/>");
    IntrusivePtr<XMLElement> read = repository_.GetXML("/gui/late.xml");
    ASSERT_TRUE(read);
    EXPECT_EQ("2", read->GetAttribute("a"));
}

TEST_F(XmlCacheTest, MissingAndMalformedDocumentsAreNullAndNotCached)
{
    Write("gui/bad.xml", "<root><unclosed></root>");
    EXPECT_FALSE(repository_.GetXML("/gui/Bad.xml"));
    // The name was asked for as Bad.xml, but the message carries its lower-cased form.
    EXPECT_TRUE(log_.Contains(LOG_LEVEL_ERROR, "SceneRepository::GetXML: not found or invalid: /gui/bad.xml"));
    EXPECT_FALSE(repository_.GetXML("/gui/nothing.xml"));
    EXPECT_TRUE(log_.Contains(LOG_LEVEL_ERROR, "Unable to load data from file /gui/nothing.xml"));
    // Mended on disk, the document is read: a failure is not remembered.
    Write("gui/bad.xml", "<root/>");
    EXPECT_TRUE(repository_.GetXML("/gui/bad.xml"));
}

}  // namespace
