// The local update server fixture against a plain libcurl client: what the
// programs' HTTP code will meet in their own tests.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tests/support/LocalUpdateServer.h"
#include "tests/support/TempDir.h"

using namespace qvtest;

namespace {

struct Reply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  // libcurl reports -1 for a length or file time it does not know, so the defaults read the same
  // as an answer without those headers.
  curl_off_t contentLength = -1;
  curl_off_t fileTime = -1;
};

// libcurl may hand over a body in several pieces, hence the append. Returning any count other than
// size * n would end the transfer with a write error.
size_t Collect(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

// makeForm, when given, builds a multipart form for the handle (a POST).
Reply Fetch(const std::string& url, bool head = false,
            const std::function<curl_mime*(CURL*)>& makeForm = nullptr) {
  // An HTTP error status is not a failed transfer here: a 404 gives CURLE_OK in code and 404 in
  // status. When no response came, status stays 0 and code tells why.
  Reply r;
  CURL* h = curl_easy_init();
  // The form belongs to an easy handle, so it is built after the handle exists. It has to outlive
  // the transfer and is freed last; curl_mime_free takes null for the plain requests.
  curl_mime* mime = makeForm ? makeForm(h) : nullptr;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Without this option libcurl does not keep the Last-Modified time and fileTime would be -1.
  curl_easy_setopt(h, CURLOPT_FILETIME, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &r.body);
  if (head) curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  if (mime) curl_easy_setopt(h, CURLOPT_MIMEPOST, mime);
  r.code = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
  curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &r.contentLength);
  curl_easy_getinfo(h, CURLINFO_FILETIME_T, &r.fileTime);
  curl_easy_cleanup(h);
  curl_mime_free(mime);
  return r;
}

// Every test gets a fresh folder with three small files and its own server on it, so rules and
// recorded requests do not carry over from one test to the next.
class LocalUpdateServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  static void TearDownTestSuite() { curl_global_cleanup(); }

  void SetUp() override {
    WriteFile(root / "static/build/agv2.success", "ok\n");
    WriteFile(root / "static/build/agent/files", "a.exe=0123456789abcdef0123456789abcdef\n");
    WriteFile(root / "news/xml/index", "<posts/>\n");
    // A fixed, old file time, so Last-Modified cannot come from the clock.
    struct timespec times[2] = {{1550585109, 0}, {1550585109, 0}};
    // The second entry of times is the modification time, the one the HEAD test expects back as
    // fileTime.
    utimensat(AT_FDCWD, (root / "static/build/agv2.success").c_str(), times, 0);
    server = std::make_unique<LocalUpdateServer>(root.path());
  }

  // Members are destroyed in reverse order, so the server goes before the folder it serves. Keep
  // root declared first.
  TempDir root{"qv-server-root"};
  std::unique_ptr<LocalUpdateServer> server;
};

TEST_F(LocalUpdateServerTest, HeadAndGetGiveLengthAndFileTime) {
  Reply head = Fetch(server->Url("/static/build/agv2.success"), true);
  ASSERT_EQ(head.code, CURLE_OK);
  EXPECT_EQ(head.status, 200);
  // "ok\n" is three bytes: HEAD announces the length a GET would have, while the body stays empty.
  EXPECT_EQ(head.contentLength, 3);
  EXPECT_EQ(head.fileTime, 1550585109);
  EXPECT_EQ(head.body, "");

  Reply get = Fetch(server->Url("/static/build/agv2.success"));
  ASSERT_EQ(get.code, CURLE_OK);
  EXPECT_EQ(get.status, 200);
  EXPECT_EQ(get.body, "ok\n");

  // A folder URL answers with the folder's index file (the news feed's form).
  EXPECT_EQ(Fetch(server->Url("/news/xml/")).body, "<posts/>\n");
  EXPECT_EQ(server->BaseUrl(), "http://127.0.0.1:" + std::to_string(server->Port()));
}

TEST_F(LocalUpdateServerTest, MissingAndEscapingPathsAre404) {
  // A file beside the served folder, reached only if "..", sent encoded so that
  // the client does not fold it away, escaped the root.
  WriteFile(root.path() + ".secret", "outside");
  // The last path component plus the suffix: a root of /tmp/abc gives "abc.secret", which sits
  // next to the folder and not in it.
  const std::string outside = root.path().substr(root.path().rfind('/') + 1) + ".secret";
  // "/static/" is an existing folder without an index file. The last path climbs two levels, out
  // of static and then out of the root.
  for (const std::string& path : {std::string("/static/build/none.torrent.hash"), std::string("/static/"),
                                  "/..%2f" + outside, "/static/..%2f..%2f" + outside}) {
    SCOPED_TRACE(path);
    Reply head = Fetch(server->Url(path), true);
    EXPECT_EQ(head.status, 404);
    // The exact text matters: a path that got out of the root would answer "outside" instead.
    EXPECT_EQ(Fetch(server->Url(path)).body, "not found\n");
    EXPECT_EQ(Fetch(server->Url(path)).status, 404);
  }
  std::remove((root.path() + ".secret").c_str());
}

// Each case puts one rule on the same 39-byte file and compares all that the client sees of it:
// transfer result, status, body and announced length.
TEST_F(LocalUpdateServerTest, RulesChangeTheAnswer) {
  const std::string path = "/static/build/agent/files";
  const std::string content = "a.exe=0123456789abcdef0123456789abcdef\n";
  struct Case {
    const char* what;
    ServerRule rule;
    CURLcode code;
    long status;
    std::string body;
    curl_off_t length;
  };
  ServerRule status = ServerRule::Status(path, 503);
  // The announced length is 100 more than what is sent, 139 against 39, so the client has the
  // status 200 and the full content but ends with CURLE_PARTIAL_FILE.
  const ServerRule broken = ServerRule::BrokenBody(path, 100);
  const ServerRule noLength = ServerRule::WithoutContentLength(path);
  ServerRule body;
  body.path = path;
  body.body = "replaced";
  // Bound to POST, so the GET below has to pass it by and receive the plain file.
  ServerRule otherMethod = ServerRule::Status(path, 500);
  otherMethod.method = "POST";
  ServerRule prefix;
  prefix.prefix = "/static/build/";
  prefix.status = 403;
  const Case cases[] = {
      {"status", status, CURLE_OK, 503, "503 Service Unavailable\n", 24},
      {"broken body", broken, CURLE_PARTIAL_FILE, 200, content, static_cast<curl_off_t>(content.size() + 100)},
      {"no content length", noLength, CURLE_OK, 200, content, -1},
      {"replaced body", body, CURLE_OK, 200, "replaced", 8},
      {"other method only", otherMethod, CURLE_OK, 200, content, static_cast<curl_off_t>(content.size())},
      {"prefix", prefix, CURLE_OK, 403, "403 Forbidden\n", 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case relies on this replacing the rule before it; a 503 left over from the first would
    // spoil the 200 expected by the second.
    server->SetRules({c.rule});
    Reply r = Fetch(server->Url(path));
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.contentLength, c.length);
  }
  // The last case left a 403 for the whole prefix, so getting the content again shows that the
  // rule is gone.
  server->ClearRules();
  EXPECT_EQ(Fetch(server->Url(path)).body, content);
}

TEST_F(LocalUpdateServerTest, RuleLimitedToSomeRequests) {
  ServerRule once = ServerRule::Status("/static/build/agv2.success", 404);
  once.method = "HEAD";
  // The first HEAD uses the rule up, and the second, otherwise identical, reaches the file.
  once.times = 1;
  server->SetRules({once});
  EXPECT_EQ(Fetch(server->Url("/static/build/agv2.success"), true).status, 404);
  EXPECT_EQ(Fetch(server->Url("/static/build/agv2.success"), true).status, 200);
}

TEST_F(LocalUpdateServerTest, RecordsRequestsAndCrashUploads) {
  TempDir files;
  // Four signature bytes and eight letters make the 12 that the recorded part size is compared
  // with.
  WriteFile(files / "crash-agent-20190219-140509.zip", std::string("PK\3\4zipbytes", 12));
  const std::string zip = files / "crash-agent-20190219-140509.zip";
  Reply post = Fetch(server->Url("/bugs/crash/"), false, [&](CURL* h) {
    curl_mime* mime = curl_mime_init(h);
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_name(part, "dump");
    // libcurl reads the file during the transfer and sends only its base name as the filename, so
    // the file must still exist when Fetch performs the request.
    curl_mime_filedata(part, zip.c_str());
    part = curl_mime_addpart(mime);
    curl_mime_name(part, "email");
    curl_mime_data(part, "support@quarvel.example", CURL_ZERO_TERMINATED);
    part = curl_mime_addpart(mime);
    curl_mime_name(part, "user_id");
    curl_mime_data(part, "44991", CURL_ZERO_TERMINATED);
    return mime;
  });
  ASSERT_EQ(post.code, CURLE_OK);
  EXPECT_EQ(post.status, 200);

  EXPECT_EQ(Fetch(server->Url("/visit/track-brief/12/34/loader/?rr=xyz"), true).status, 200);
  EXPECT_EQ(Fetch(server->Url("/visit/track-brief/12/34/loader/?rr=xyz")).status, 200);

  auto all = server->Requests();
  // The indexes below rely on arrival order: the upload, then the HEAD, then the GET. A wrong
  // count stops the test before they are used.
  ASSERT_EQ(all.size(), 3u);
  const RecordedRequest& crash = all[0];
  EXPECT_EQ(crash.method, "POST");
  EXPECT_EQ(crash.path, "/bugs/crash/");
  EXPECT_TRUE(crash.multipart);
  ASSERT_EQ(crash.parts.size(), 3u);
  EXPECT_EQ(crash.parts[0].name, "dump");
  EXPECT_TRUE(crash.parts[0].isFile);
  EXPECT_EQ(crash.parts[0].filename, "crash-agent-20190219-140509.zip");
  EXPECT_EQ(crash.parts[0].size, 12);
  ASSERT_NE(crash.Part("email"), nullptr);
  EXPECT_EQ(crash.Part("email")->value, "support@quarvel.example");
  ASSERT_NE(crash.Part("user_id"), nullptr);
  EXPECT_EQ(crash.Part("user_id")->value, "44991");
  EXPECT_NE(crash.Header("content-type").find("multipart/form-data"), std::string::npos);
  // The whole multipart body counts, with boundaries and part headers, so it is larger than the 12
  // bytes of the file.
  EXPECT_GT(crash.bodySize, 12);

  // Uploads are stored in a folder named by the sequence number, padded with zeros to six digits:
  // 1 becomes "000001". The subtraction is unsigned, so this holds for numbers of up to six
  // digits.
  std::string saved = server->UploadDir() + "/" + std::string(6 - std::to_string(crash.seq).size(), '0') +
                      std::to_string(crash.seq);
  EXPECT_EQ(ReadFile(saved + "/crash-agent-20190219-140509.zip"), std::string("PK\3\4zipbytes", 12));
  // Compared as text, so the single space after the colon is part of what is expected.
  EXPECT_NE(ReadFile(saved + "/fields.json").find("\"user_id\": \"44991\""), std::string::npos);

  EXPECT_EQ(all[1].method, "HEAD");
  EXPECT_EQ(all[2].method, "GET");
  EXPECT_EQ(all[2].path, "/visit/track-brief/12/34/loader/");
  EXPECT_EQ(all[2].query, "rr=xyz");
  EXPECT_FALSE(all[2].multipart);

  server->ClearRequests();
  EXPECT_TRUE(server->Requests().empty());
  // Recording goes on after the clearing, and this request is the one counted.
  Fetch(server->Url("/news/xml/"));
  ASSERT_EQ(server->RequestsTo("/news/xml/").size(), 1u);
}

TEST_F(LocalUpdateServerTest, TakenPortFailsToStart) {
  LocalUpdateServer::Options o;
  o.root = root.path();
  // The fixture's server still holds this port, so the second one cannot listen there and its
  // constructor has to throw.
  o.port = server->Port();
  EXPECT_THROW(LocalUpdateServer second(o), std::runtime_error);
}

}  // namespace
