/*
 * A local HTTP or HTTPS service for end-to-end tests that answers device login, code exchange,
 * import upload and version requests. RawCapture is a one-shot socket server that keeps the exact
 * bytes of one request. DevService::Impl keeps options, per-path faults, poll counters and
 * recorded requests behind one mutex. Every routed request is recorded first, then may be answered
 * by a fault, and only then reaches its handler. Tests start() the service, adjust options or
 * faults while it runs, and read back requests().
 */
#include "dev_service.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <strings.h>

#include "json/record.hpp"
#include "json/writer.hpp"

namespace murmex::devservice {
namespace {

// Both name and value are escaped by appendString, giving one encoded JSON member.
std::string member(std::string_view name, std::string_view value) {
  std::string out;
  json::appendString(out, name);
  out += ':';
  json::appendString(out, value);
  return out;
}

// Members must already be encoded; they are joined with commas and nothing is escaped here.
std::string object(const std::vector<std::string>& members) {
  std::string out = "{";
  for (size_t i = 0; i < members.size(); ++i) out += (i ? "," : "") + members[i];
  return out + "}";
}

std::string errorBody(std::string_view message) { return object({member("error", message)}); }

// A file name safe to store: its last path element, never "." or "..".
std::string storedName(const std::string& filename) {
  // Keeps the text after the last slash. An empty name, "." or ".." becomes upload, so the stored
  // path stays inside the import directory.
  std::string name = filename.substr(filename.find_last_of('/') == std::string::npos
                                         ? 0
                                         : filename.find_last_of('/') + 1);
  if (name.empty() || name == "." || name == "..") name = "upload";
  return name;
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    // Header names are compared without regard to case, as in HTTP. The first match wins, and a
    // missing header gives an empty string.
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return "";
}

bool RecordedRequest::hasHeader(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return true;
  }
  return false;
}

struct DevService::Impl {
  // An empty certFile selects plain HTTP; otherwise an SSL server is built from certFile and
  // keyFile.
  explicit Impl(Options o) : options(std::move(o)) {
    if (options.certFile.empty()) {
      server = std::make_unique<httplib::Server>();
    } else {
      server = std::make_unique<httplib::SSLServer>(options.certFile.c_str(), options.keyFile.c_str());
    }
  }

  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  mutable std::mutex mutex;
  std::condition_variable wake;
  // Set by stop(); it ends any fault delay that is waiting in pause().
  bool stopping = false;
  Options options;
  std::map<std::string, Fault> faults;
  std::map<std::string, int> polls;  // device code -> polls so far
  std::vector<RecordedRequest> recorded;
  // Both counters only grow, so each device code and import id is issued once per service.
  int nextDevice = 1;
  int nextImport = 1;
  std::string base;

  void record(const httplib::Request& req) {
    RecordedRequest r{req.method, req.path, {}, {}, {}};
    for (const auto& [k, v] : req.headers) {
      // Address and port entries are left out, so recorded headers hold only what the client sent.
      if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;
      r.headers.emplace(k, v);
    }
    std::lock_guard lock(mutex);
    // Bodies and parts are kept only when recordBodies is set. The flag is read under the lock
    // because configure() may change it.
    if (options.recordBodies) {
      r.body = req.body;
      // Parts come sorted by name here; the raw capture shows the order on the wire.
      for (const auto& [name, part] : req.files) r.parts.push_back({part.name, part.filename, part.content_type, part.content});
    }
    recorded.push_back(std::move(r));
  }

  // Waits `delay`, or less when the service stops.
  void pause(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex);
    wake.wait_for(lock, delay, [this] { return stopping; });
  }

  // Applies the fault for this path, if any; true when the reply is settled by it.
  bool applyFault(const httplib::Request& req, httplib::Response& res) {
    Fault fault;
    {
      std::lock_guard lock(mutex);
      auto it = faults.find(req.path);
      // times counts the faulty replies left: 0 means spent, a negative value never runs out, and
      // a positive one is decremented. The fault is copied out so that the delay runs without the
      // lock.
      if (it == faults.end() || it->second.times == 0) return false;
      if (it->second.times > 0) --it->second.times;
      fault = it->second;
    }
    // The delay ends early on stop(), so shutdown does not wait it out.
    if (fault.delay.count() > 0) pause(fault.delay);
    if (fault.drop) {
      res.status = 200;
      // The reply declares 64 bytes of content, but the provider fails at once, so the connection
      // ends without a body.
      res.set_content_provider(64, "application/json",
                               [](size_t, size_t, httplib::DataSink&) { return false; });
      return true;
    }
    // A fault with only a delay falls through to the normal handler after waiting.
    if (fault.status == 0) return false;  // only a delay: then the normal answer
    res.status = fault.status;
    // A location is sent as a header with no body; otherwise the fault's body and content type are
    // used.
    if (!fault.location.empty()) {
      res.set_header("Location", fault.location);
    } else {
      res.set_content(fault.body, fault.contentType);
    }
    return true;
  }

  void json(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, "application/json");
  }

  std::string field(const httplib::Request& req, std::string_view key) {
    json::Parser parser;
    auto rec = parser.record(req.body);
    // An unparsable body gives an empty string, which then matches no issued device code and no
    // exchange code that is set.
    return rec ? std::string(rec->str(key)) : std::string();
  }

  std::string pollReply(const std::string& status, bool withToken) {
    std::lock_guard lock(mutex);
    std::vector<std::string> members{member("status", status)};
    if (withToken) {
      members.push_back(member("token", options.token));
      members.push_back("\"user\":" + object({member("login", options.login), member("name", options.name)}));
    }
    return object(members);
  }

  void authStart(const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex);
    // Each start issues a new code, dev-device-N, and sets its poll count to zero.
    std::string code = "dev-device-" + std::to_string(nextDevice++);
    polls[code] = 0;
    std::vector<std::string> members{member("device_code", code), member("user_code", options.userCode),
                                     member("verification_url", base + "/device"),
                                     member("expires_at", "2099-01-01T00:00:00Z")};
    // interval is included only when the option is set.
    if (options.interval) members.push_back("\"interval\":" + std::to_string(*options.interval));
    json(res, 200, object(members));
  }

  void authPoll(const httplib::Request& req, httplib::Response& res) {
    std::string code = field(req, "device_code");
    std::string status;
    {
      std::lock_guard lock(mutex);
      auto it = polls.find(code);
      if (it == polls.end()) return json(res, 404, errorBody("unknown device code"));
      // Polls numbered below approveAfterPolls get pendingStatus and later ones finalStatus. With
      // approveAfterPolls 2, polls 0 and 1 are pending and poll 2 gets the final status; the token
      // is added only when that status is authorized.
      status = it->second++ < options.approveAfterPolls ? options.pendingStatus : options.finalStatus;
    }
    json(res, 200, pollReply(status, status == "authorized"));
  }

  void authExchange(const httplib::Request& req, httplib::Response& res) {
    std::string code = field(req, "code");
    bool good;
    {
      std::lock_guard lock(mutex);
      // options may be changed by configure() at any time, so the comparison happens under the
      // lock.
      good = code == options.exchangeCode;
    }
    if (!good) return json(res, 400, errorBody("invalid or expired code"));
    json(res, 200, pollReply("authorized", true));
  }

  void imports(const httplib::Request& req, httplib::Response& res) {
    std::string id;
    std::filesystem::path dir;
    {
      std::lock_guard lock(mutex);
      // The token must match exactly after "Bearer ", otherwise the reply is 401 before anything
      // is counted.
      if (req.get_header_value("Authorization") != "Bearer " + options.token) {
        return json(res, 401, errorBody("unauthorized"));
      }
      if (!req.has_file("kind") || !req.has_file("file")) {
        return json(res, 400, errorBody("a form with kind and file is required"));
      }
      id = "tr_" + std::to_string(nextImport++);
      // An empty storeDir skips writing to disk, but the id is still issued.
      dir = options.storeDir;
    }
    if (!dir.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(dir / id, ec);
      auto file = req.get_file_value("file");
      // The upload is stored under storedName in a directory named after the id, with the form
      // fields beside it in form.json. A part that was not sent is written as an empty string.
      std::ofstream(dir / id / storedName(file.filename), std::ios::binary) << file.content;
      std::ofstream(dir / id / "form.json")
          << object({member("kind", req.get_file_value("kind").content),
                     member("visibility", req.get_file_value("visibility").content),
                     member("title", req.get_file_value("title").content), member("filename", file.filename)});
    }
    json(res, 200, object({member("transcript_id", id), member("url", base + "/t/" + id)}));
  }

  void version(const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex);
    json(res, 200, object({member("version", options.latestVersion)}));
  }

  using Handler = void (Impl::*)(const httplib::Request&, httplib::Response&);
  httplib::Server::Handler route(Handler handler) {
    return [this, handler](const httplib::Request& req, httplib::Response& res) {
      // Recording comes before anything else, so faulted and unknown paths also appear in
      // requests().
      record(req);
      if (applyFault(req, res)) return;
      if (handler) {
        (this->*handler)(req, res);
      } else {
        res.status = 404;
        res.set_content("404 page not found\n", "text/plain");
      }
    };
  }

  void routes() {
    server->Post("/api/cli/auth/start", route(&Impl::authStart));
    server->Post("/api/cli/auth/poll", route(&Impl::authPoll));
    server->Post("/api/cli/auth/exchange", route(&Impl::authExchange));
    server->Post("/api/cli/imports", route(&Impl::imports));
    server->Get("/download/version", route(&Impl::version));
    // These two routes bypass route(), so they are neither recorded nor affected by faults.
    server->Get("/install.sh", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("#!/bin/sh\necho 'the development service installs nothing'\n", "text/x-shellscript");
    });
    server->Get("/device", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body>Approve the device on the development service.</body></html>\n", "text/html");
    });
    // Everything else: 404, unless a fault is set for the path (redirect targets, probes).
    server->Get(".*", route(nullptr));
    server->Post(".*", route(nullptr));
  }
};

DevService::DevService(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

DevService::~DevService() { stop(); }

bool DevService::start() {
  Impl& s = *impl_;
  s.routes();
  // Idle keep-alive connections are closed after one second.
  s.server->set_keep_alive_timeout(1);
  int wanted = s.options.port;
  // Port 0 asks for any free port. A fixed port that cannot be bound gives -1, and start() returns
  // false.
  port_ = wanted == 0 ? s.server->bind_to_any_port("127.0.0.1")
                      : (s.server->bind_to_port("127.0.0.1", wanted) ? wanted : -1);
  if (port_ <= 0) return false;
  // base embeds the bound port, so it is set after binding and before any handler can use it for
  // verification_url or import links.
  s.base = std::string(s.options.certFile.empty() ? "http" : "https") + "://127.0.0.1:" + std::to_string(port_);
  s.thread = std::thread([&s] { s.server->listen_after_bind(); });
  // stop() before the server runs would be lost and leave the thread listening: wait for it.
  while (!s.server->is_running()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  return true;
}

void DevService::stop() {
  Impl& s = *impl_;
  {
    std::lock_guard lock(s.mutex);
    // stopping is set under the mutex and then notified, so a handler waiting in pause() returns
    // at once.
    s.stopping = true;
  }
  s.wake.notify_all();
  // joinable() is false after the first join, so a second stop() (for example from the destructor)
  // neither stops nor joins again.
  if (s.thread.joinable()) {
    s.server->stop();
    s.thread.join();
  }
}

std::string DevService::baseURL() const { return impl_->base; }

void DevService::setFault(const std::string& path, Fault fault) {
  std::lock_guard lock(impl_->mutex);
  // Replaces any earlier fault for this exact path, and the path is matched whole.
  impl_->faults[path] = std::move(fault);
}

void DevService::clearFaults() {
  std::lock_guard lock(impl_->mutex);
  impl_->faults.clear();
}

void DevService::configure(const std::function<void(Options&)>& change) {
  std::lock_guard lock(impl_->mutex);
  // change runs with the mutex held, so it must not call back into the service.
  change(impl_->options);
}

std::vector<RecordedRequest> DevService::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded;
}

std::vector<RecordedRequest> DevService::requestsTo(const std::string& path) const {
  std::vector<RecordedRequest> out;
  // requests() copies under the lock, and the filtering runs on that copy without holding it.
  for (auto& r : requests()) {
    if (r.path == path) out.push_back(r);
  }
  return out;
}

// ---- raw capture ------------------------------------------------------------------------------

namespace {

// Waits up to ten seconds for `fd` to become readable.
bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  // Anything other than exactly one ready descriptor, including the ten-second timeout, counts as
  // not readable.
  return ::poll(&p, 1, 10000) == 1;
}

size_t contentLength(const std::string& head) {
  std::string lower;
  for (char c : head) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The header name is matched on a lowercased copy, and the search needs the CRLF before the
  // name. at + 17 skips the CRLF plus "content-length:", and stoul skips the spaces before the
  // digits. No header gives 0.
  size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return std::stoul(head.substr(at + 17));
}

}  // namespace

RawCapture::RawCapture(std::string reply) {
  // Binding loopback to port 0 lets the kernel pick a free port, which getsockname reads back.
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 1) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // On failure no thread starts, so request() returns an empty string at once.
    return;
  }
  port_ = ntohs(addr.sin_port);
  // Listening already, so a client may connect before the thread runs.
  thread_ = std::thread([this, reply = std::move(reply)] { serve(reply); });
}

RawCapture::~RawCapture() {
  // The serving thread waits at most ten seconds for a client, so the join cannot hang
  // indefinitely.
  if (thread_.joinable()) thread_.join();
  if (listenFd_ >= 0) ::close(listenFd_);
}

std::string RawCapture::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string RawCapture::request() {
  // Joining first means serve() has finished writing request_ before it is read.
  if (thread_.joinable()) thread_.join();
  return request_;
}

void RawCapture::serve(std::string reply) {
  if (!readable(listenFd_)) return;
  // Only one connection is accepted, and it is closed after one reply.
  int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  char buf[64 * 1024];
  size_t headEnd = std::string::npos;
  size_t want = 0;
  while (readable(fd)) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    request_.append(buf, static_cast<size_t>(n));
    // Once the blank line ending the headers appears, want is its end plus four plus
    // Content-Length. With headEnd 100 and a length of 20, reading stops at 124 bytes. The head
    // passed in keeps the last header's CRLF.
    if (headEnd == std::string::npos && (headEnd = request_.find("\r\n\r\n")) != std::string::npos) {
      want = headEnd + 4 + contentLength(request_.substr(0, headEnd + 2));
    }
    // Reading also stops at end of input, on a read error, or after ten idle seconds.
    if (headEnd != std::string::npos && request_.size() >= want) break;
  }
  for (std::string_view rest = reply; !rest.empty();) {
    // write may send fewer bytes than asked, so the rest is sent in a loop until an error or the
    // end of the reply.
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n <= 0) break;
    rest.remove_prefix(static_cast<size_t>(n));
  }
  ::close(fd);
}

}  // namespace murmex::devservice
