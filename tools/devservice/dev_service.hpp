#pragma once
// A local stand-in for the murmex web service, for tests, benchmarks and demos.
//
// It serves the sign-in, import and version endpoints on 127.0.0.1 with realistic behaviour,
// and can be told to misbehave per path: answer a given status and body, answer late, drop the
// connection part-way, redirect, or send something that is not JSON.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace murmex::devservice {

struct Options {
  int port = 0;                    // 0: any free port
  std::filesystem::path storeDir;  // imports are written here; empty: not stored
  bool recordBodies = true;        // keep request bodies and form parts for inspection
  int approveAfterPolls = 0;       // undecided polls before the final status
  std::string pendingStatus = "authorization_pending";
  std::string finalStatus = "authorized";  // or "expired", "access_denied"
  std::optional<int> interval = 1;         // nothing: the member is left out of the start reply
  std::string userCode = "WDJB-MJHT";
  std::string token = "dev-token";
  std::string login = "dev";
  std::string name = "Dev User";
  std::string exchangeCode = "dev-code";  // the code `login CODE` may trade
  std::string latestVersion = "0.2.0";
  std::string certFile;  // both set: serve HTTPS with this certificate and key
  std::string keyFile;
};

// A misbehaviour for one path.
struct Fault {
  int status = 0;  // non-zero: answer this status (with `body`, or a redirect to `location`)
  std::string body;
  std::string contentType = "application/json";
  std::string location;                // with a 3xx status: where to send the client
  std::chrono::milliseconds delay{0};  // wait this long before answering (cut short by stop)
  bool drop = false;                   // announce a body, then close the connection without it
  int times = -1;                      // how many requests it applies to; -1: all
};

struct FormPart {
  std::string name;
  std::string filename;
  std::string contentType;
  std::string content;
};

struct RecordedRequest {
  std::string method;
  std::string path;
  std::multimap<std::string, std::string> headers;  // names as sent
  std::string body;                                 // empty for multipart forms
  std::vector<FormPart> parts;                      // multipart forms, by name
  std::string header(const std::string& name) const;  // case-insensitive; "" when absent
  bool hasHeader(const std::string& name) const;
};

class DevService {
 public:
  explicit DevService(Options options = {});
  ~DevService();
  DevService(const DevService&) = delete;
  DevService& operator=(const DevService&) = delete;

  // Binds 127.0.0.1 and serves on a thread of its own; returns once it accepts requests.
  // Returns false when the port cannot be bound.
  bool start();
  void stop();

  int port() const { return port_; }
  std::string baseURL() const;

  void setFault(const std::string& path, Fault fault);
  void clearFaults();
  // Changes options while running (the new values apply to the next request).
  void configure(const std::function<void(Options&)>& change);

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requestsTo(const std::string& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = -1;
};

// A one-shot server on a plain socket that keeps the exact bytes of one request: for checks
// of framing that an HTTP library would parse away. It answers with `reply` (a whole HTTP
// response) and closes the connection.
class RawCapture {
 public:
  explicit RawCapture(std::string reply);
  ~RawCapture();
  RawCapture(const RawCapture&) = delete;
  RawCapture& operator=(const RawCapture&) = delete;

  int port() const { return port_; }
  std::string baseURL() const;
  // The request as received (head and body), once it has been answered.
  std::string request();

 private:
  void serve(std::string reply);
  int listenFd_ = -1;
  int port_ = -1;
  std::string request_;
  std::thread thread_;
};

}  // namespace murmex::devservice
