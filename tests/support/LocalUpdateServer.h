#pragma once
// The local update server (tools/update_server/server.py) started for one test:
// serves a folder on 127.0.0.1, records every request, answers chosen paths with
// a status, a delay or a damaged body. Stopped when the object goes away.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace qvtest {

// How the server answers the requests a rule matches (a path exactly, or every
// path under a prefix; optionally one method). The first matching rule wins.
struct ServerRule {
  std::string path;    // exact path, without the query
  std::string prefix;  // used when path is empty
  std::string method;  // "GET", "HEAD", "POST"; empty for any
  int status = 0;      // 0: the normal status; another: that status (body: its reason)
  int delayMs = 0;     // wait this long before answering
  bool noContentLength = false;  // body without Content-Length, ended by closing
  bool brokenBody = false;       // Content-Length larger than what is sent, then close
  int64_t missingBytes = -1;     // with brokenBody: how many bytes are promised but never sent
  int trickleBytesPerSecond = 0;  // the body this many bytes a second (0: at once)
  bool endless = false;           // the body without Content-Length, repeated until the client closes
  std::optional<std::string> body;  // answer with this body instead of the file
  int64_t repeat = 1;               // the body this many times over
  int times = -1;                   // apply to this many requests only; -1 for all

  static ServerRule Status(const std::string& path, int status);
  // The body promises missingBytes more than it sends, then the connection closes.
  static ServerRule BrokenBody(const std::string& path, int64_t missingBytes);
  // The body without Content-Length, ended by closing.
  static ServerRule WithoutContentLength(const std::string& path);
  std::string ToJson() const;
};

struct RecordedPart {
  std::string name;
  bool isFile = false;
  std::string filename;     // file parts only
  std::string contentType;
  int64_t size = 0;
  std::string value;        // text parts only (first 4 KiB)
};

struct RecordedRequest {
  int64_t seq = 0;
  std::string method;
  std::string path;    // decoded path, without the query
  std::string query;   // raw query, without "?"
  std::string target;  // the request line's target as sent
  std::map<std::string, std::string> headers;  // names lower-cased
  int64_t bodySize = 0;
  bool multipart = false;
  std::vector<RecordedPart> parts;

  std::string Header(const std::string& name) const;  // "" when absent; any case
  const RecordedPart* Part(const std::string& name) const;
};

class LocalUpdateServer {
 public:
  struct Options {
    std::string root;      // served folder; required
    int port = 0;          // 0 picks a free port
    std::string host = "127.0.0.1";
    std::string stateDir;  // request log, rules and uploads; a fresh temporary folder when empty
  };

  explicit LocalUpdateServer(const Options& options);
  explicit LocalUpdateServer(const std::string& root, int port = 0);
  ~LocalUpdateServer();
  LocalUpdateServer(const LocalUpdateServer&) = delete;
  LocalUpdateServer& operator=(const LocalUpdateServer&) = delete;

  const std::string& BaseUrl() const { return base_; }  // "http://127.0.0.1:PORT", no slash
  std::string Url(const std::string& path) const { return base_ + path; }
  int Port() const { return port_; }
  const std::string& Root() const { return root_; }
  // One folder per crash-report upload, named by the request's sequence number
  // ("000007"), holding the uploaded file under its own name and fields.json.
  std::string UploadDir() const { return stateDir_ + "/uploads"; }
  pid_t Pid() const { return process_->pid(); }

  // Replaces all rules; the next request already sees them.
  void SetRules(const std::vector<ServerRule>& rules);
  void SetRulesJson(const std::string& json);
  void ClearRules() { SetRules({}); }

  // Requests recorded since the start or the last ClearRequests, in arrival order.
  std::vector<RecordedRequest> Requests() const;
  std::vector<RecordedRequest> RequestsTo(const std::string& path) const;
  void ClearRequests();

  // Stops the server now (the destructor does it otherwise).
  void Stop();

 private:
  void Start(const Options& options);
  std::vector<RecordedRequest> ReadLog() const;

  std::unique_ptr<TempDir> ownState_;
  std::string stateDir_;
  std::string root_;
  std::string base_;
  int port_ = 0;
  int64_t clearedUpTo_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

// Where the update server's scripts live (the source tree's tools folder).
std::string UpdateServerToolsDir();
// Debian's Python, which has the libtorrent bindings.
inline constexpr const char* kSystemPython = "/usr/bin/python3";

}  // namespace qvtest
