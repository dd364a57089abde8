/*
 * Runs the Python update server as a child process and talks to it through two files in a state
 * folder. Rules go out as rules.json, which is replaced as a whole, and requests come back as
 * lines of requests.jsonl. Start has to see the READY line before the base URL and port are known.
 * Each query reads the log afresh and turns its lines into RecordedRequest objects; clearing only
 * moves a mark and leaves the file as it is.
 */
#include "tests/support/LocalUpdateServer.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "tests/support/Json.h"

namespace qvtest {

namespace {
std::string Lower(std::string s) {
  // Taken as unsigned char because tolower is undefined for negative values other than EOF.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

RecordedRequest FromJson(const JsonValue& v) {
  RecordedRequest r;
  r.seq = v.GetInt("seq");
  r.method = v.GetString("method");
  r.path = v.GetString("path");
  r.query = v.GetString("query");
  r.target = v.GetString("target");
  r.bodySize = v.GetInt("body_size");
  if (v["headers"].kind() == JsonValue::Kind::Object) {
    // Names are stored in lower case, and Header lowers the name it is asked for, so lookups
    // ignore case.
    for (const auto& [k, h] : v["headers"].AsObject()) r.headers[Lower(k)] = h.AsString();
  }
  // The presence of the array marks a multipart request, even when it holds no parts.
  if (v["parts"].kind() == JsonValue::Kind::Array) {
    r.multipart = true;
    for (const auto& p : v["parts"].AsArray()) {
      RecordedPart part;
      part.name = p.GetString("name");
      // A filename that is present but empty still makes the part a file; GetString alone could
      // not tell that from an absent one.
      part.isFile = p["filename"].kind() == JsonValue::Kind::String;
      part.filename = p.GetString("filename");
      part.contentType = p.GetString("content_type");
      part.size = p.GetInt("size");
      part.value = p.GetString("value");
      r.parts.push_back(part);
    }
  }
  return r;
}
}  // namespace

// A folder fixed at build time wins; otherwise the environment must name the source tree.
std::string UpdateServerToolsDir() {
#ifdef QV_UPDATE_SERVER_DIR
  return QV_UPDATE_SERVER_DIR;
#else
  const char* src = std::getenv("QV_SOURCE_DIR");
  if (!src) throw std::runtime_error("QV_SOURCE_DIR is not set");
  return std::string(src) + "/tools/update_server";
#endif
}

// Like the two makers after it, sets only the fields of its case; ToJson leaves out those still at
// their neutral values.
ServerRule ServerRule::Status(const std::string& path, int status) {
  ServerRule r;
  r.path = path;
  r.status = status;
  return r;
}

ServerRule ServerRule::BrokenBody(const std::string& path, int64_t missingBytes) {
  ServerRule r;
  r.path = path;
  r.brokenBody = true;
  r.missingBytes = missingBytes;
  return r;
}

ServerRule ServerRule::WithoutContentLength(const std::string& path) {
  ServerRule r;
  r.path = path;
  r.noContentLength = true;
  return r;
}

// Writes a rule as one JSON object, with a field only where it differs from its neutral value.
// Status("/a", 404) starts {"path":"/a","status":404.
std::string ServerRule::ToJson() const {
  std::ostringstream out;
  out << "{";
  // Exactly one of the two is written. The path wins when both are set, and an empty path is
  // written when neither is.
  if (!path.empty() || prefix.empty()) out << "\"path\":" << JsonValue::Quote(path);
  else out << "\"prefix\":" << JsonValue::Quote(prefix);
  if (!method.empty()) out << ",\"method\":" << JsonValue::Quote(method);
  if (status) out << ",\"status\":" << status;
  if (delayMs) out << ",\"delay_ms\":" << delayMs;
  if (noContentLength) out << ",\"no_content_length\":true";
  if (brokenBody) out << ",\"broken_body\":true";
  // Zero is a real value here and for times, so negative numbers stand for "not set".
  if (missingBytes >= 0) out << ",\"missing_bytes\":" << missingBytes;
  if (trickleBytesPerSecond) out << ",\"trickle_bytes_per_second\":" << trickleBytesPerSecond;
  if (endless) out << ",\"endless\":true";
  // Tests whether a body was set, not whether it has text: an empty body is still sent to the
  // server.
  if (body) out << ",\"body\":" << JsonValue::Quote(*body);
  if (repeat != 1) out << ",\"repeat\":" << repeat;
  if (times >= 0) out << ",\"times\":" << times;
  out << "}";
  return out.str();
}

// An absent header and an empty one both give an empty string.
std::string RecordedRequest::Header(const std::string& name) const {
  auto it = headers.find(Lower(name));
  return it == headers.end() ? std::string() : it->second;
}

// The first part of that name, or null. The pointer leads into this request's own parts and must
// not be used after the request is gone.
const RecordedPart* RecordedRequest::Part(const std::string& name) const {
  for (const auto& p : parts)
    if (p.name == name) return &p;
  return nullptr;
}

LocalUpdateServer::LocalUpdateServer(const Options& options) { Start(options); }

LocalUpdateServer::LocalUpdateServer(const std::string& root, int port) {
  Options o;
  o.root = root;
  o.port = port;
  Start(o);
}

LocalUpdateServer::~LocalUpdateServer() { Stop(); }

void LocalUpdateServer::Start(const Options& options) {
  if (options.root.empty()) throw std::invalid_argument("LocalUpdateServer: no root folder");
  root_ = options.root;
  // Without a given folder a temporary one is made and held in ownState_. It lasts beyond Stop, so
  // the log can still be read once the server has ended.
  if (options.stateDir.empty()) {
    ownState_ = std::make_unique<TempDir>("qv-update-server");
    stateDir_ = ownState_->path();
  } else {
    stateDir_ = options.stateDir;
  }
  process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
      kSystemPython, UpdateServerToolsDir() + "/server.py",
      "--host", options.host,
      "--port", std::to_string(options.port),
      "--root", root_,
      "--log", stateDir_ + "/requests.jsonl",
      "--rules", stateDir_ + "/rules.json",
      "--upload-dir", UploadDir(), "--exit-with-stdin"});
  base_ = process_->WaitForLine("READY ");
  process_->CloseOutput();
  port_ = std::stoi(base_.substr(base_.rfind(':') + 1));
}

void LocalUpdateServer::Stop() {
  if (process_) process_->Stop();
}

void LocalUpdateServer::SetRulesJson(const std::string& json) {
  // Renamed into place: the server compares the file's identity on each request,
  // so it sees either the old rules or the new ones, never a half-written file.
  std::string tmp = stateDir_ + "/rules.json.tmp";
  WriteFile(tmp, json);
  if (std::rename(tmp.c_str(), (stateDir_ + "/rules.json").c_str()) != 0)
    throw std::runtime_error("cannot replace the rules file");
}

// Replaces the whole set of rules; an empty list writes "[]" and so removes them all.
void LocalUpdateServer::SetRules(const std::vector<ServerRule>& rules) {
  std::string json = "[";
  for (size_t i = 0; i < rules.size(); ++i) json += (i ? "," : "") + rules[i].ToJson();
  SetRulesJson(json + "]");
}

std::vector<RecordedRequest> LocalUpdateServer::ReadLog() const {
  std::vector<RecordedRequest> out;
  // A log that does not exist yet reads as empty text and gives no requests.
  std::ifstream in(stateDir_ + "/requests.jsonl", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only whole lines: the server may be writing a record this moment (a
  // tracker announce), and a reader can see the first part of it. That
  // request is still unanswered, so leaving it out loses nothing.
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    if (end == start) continue;
    RecordedRequest r = FromJson(JsonValue::Parse(text.substr(start, end - start)));
    // Requests up to the last ClearRequests are still in the file and are passed over here.
    if (r.seq > clearedUpTo_) out.push_back(std::move(r));
  }
  return out;
}

std::vector<RecordedRequest> LocalUpdateServer::Requests() const { return ReadLog(); }

// Compares the whole path, not a prefix, and keeps the order of the log.
std::vector<RecordedRequest> LocalUpdateServer::RequestsTo(const std::string& path) const {
  std::vector<RecordedRequest> all = ReadLog(), out;
  for (auto& r : all)
    if (r.path == path) out.push_back(std::move(r));
  return out;
}

// Remembers the last logged number instead of emptying the file the server writes to. After
// requests 1 to 5 the mark is 5 and the next one shown is 6. This relies on numbers rising through
// the log; with nothing new the mark stays.
void LocalUpdateServer::ClearRequests() {
  std::vector<RecordedRequest> all = ReadLog();
  if (!all.empty()) clearedUpTo_ = all.back().seq;
}

}  // namespace qvtest
