/*
 * Builds a multipart/form-data body from one file and posts it, then decodes the reply.
 * uploadImport takes a random boundary and has MultipartBody::build open the file, write the form
 * fields and the file part's header into a Growable backed by mmap'd BodyBuffer memory, read the
 * file directly after them and close with the epilogue. The finished bytes go out in one request,
 * with a ProgressLine on stderr when that is a terminal. decodeImportReply reads "url" and
 * "transcript_id", falling back to rawMember's raw JSON text when the identifier is not a string.
 */
#include "service/upload.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "service/http.hpp"
#include "text/whitespace.hpp"
#include "text/path.hpp"
#include "unique_fd.hpp"

namespace murmex::service {
namespace {

// Every part but the first opens with CRLF, which ends the previous part's content; e.g. boundary
// "b", first false, disposition "x" gives "\r\n--b\r\nContent-Disposition: x\r\n".
std::string partHead(std::string_view boundary, bool first, std::string_view disposition) {
  std::string head = first ? "" : "\r\n";
  head += "--" + std::string(boundary) + "\r\nContent-Disposition: " + std::string(disposition) + "\r\n";
  return head;
}

// An empty `out` marks the first part. The lone CRLF ends the part's headers, and the value gets
// no trailing CRLF because the next partHead supplies it.
void appendField(std::string& out, std::string_view boundary, std::string_view name, std::string_view value) {
  out += partHead(boundary, out.empty(), "form-data; name=\"" + quoteEscape(name) + "\"");
  out += "\r\n";
  out += value;
}

// A byte buffer that grows by copying, for the rare file that grows while it is read.
struct Growable {
  // `size` counts the bytes written; capacity is the mapping's length, and the bytes past `size`
  // are unused room.
  BodyBuffer buffer;
  size_t size = 0;

  size_t capacity() const { return buffer.capacity(); }
  char* end() const { return buffer.data() + size; }
  // Grows to exactly `wanted` by copying the used bytes into a new mapping; when the mapping
  // fails, the old buffer is left as it was and false is returned.
  bool reserve(size_t wanted) {
    if (wanted <= capacity()) return true;
    BodyBuffer bigger(wanted);
    if (!bigger) return false;
    if (size) std::memcpy(bigger.data(), buffer.data(), size);
    buffer = std::move(bigger);
    return true;
  }
  bool append(std::string_view bytes) {
    if (!reserve(size + bytes.size())) return false;
    if (!bytes.empty()) std::memcpy(end(), bytes.data(), bytes.size());
    size += bytes.size();
    return true;
  }
};

// The raw JSON text of the object member `key` (last exact-or-folded match) in the first value
// of `text`, exactly as written; nothing when absent.
std::optional<std::string> rawMember(std::string_view text, std::string_view key) {
  // Only the first JSON value is examined. The second attempt parses what json::mend returns for
  // it, and a malformed field abandons the current attempt.
  size_t begin = json::skipWhitespace(text, 0);
  auto end = json::scanValue(text, begin);
  if (!end) return std::nullopt;
  std::string_view value = text.substr(begin, *end - begin);
  for (int attempt = 0; attempt < 2; ++attempt) {
    simdjson::padded_string padded(attempt == 0 ? std::string(value) : json::mend(value));
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document doc;
    simdjson::ondemand::object object;
    if (parser.iterate(padded).get(doc) || doc.get_object().get(object)) continue;
    std::optional<std::string> last;
    bool ok = true;
    for (auto field : object) {
      std::string_view name;
      simdjson::ondemand::value member;
      if (field.unescaped_key().get(name) || field.value().get(member)) {
        ok = false;
        break;
      }
      if (!text::equalFoldASCII(name, key)) continue;
      std::string_view raw;
      if (simdjson::to_json_string(member).get(raw)) {
        ok = false;
        break;
      }
      last = std::string(raw);
    }
    // A clean pass without a match returns nothing without trying the second attempt.
    if (ok) return last;
  }
  return std::nullopt;
}

}  // namespace

// On mmap failure data_ stays null, so operator bool reports false and callers must check it.
BodyBuffer::BodyBuffer(size_t capacity) {
  void* p = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return;
  ::madvise(p, capacity, MADV_HUGEPAGE);  // advice only: ignored where unsupported
  data_ = static_cast<char*>(p);
  capacity_ = capacity;
}

BodyBuffer::~BodyBuffer() { release(); }

BodyBuffer::BodyBuffer(BodyBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0)) {}

// The self-check keeps a buffer from unmapping the memory it is about to keep.
BodyBuffer& BodyBuffer::operator=(BodyBuffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void BodyBuffer::release() {
  // munmap is given the length that was mapped, which is why capacity_ is kept with the pointer.
  if (data_) ::munmap(data_, capacity_);
  data_ = nullptr;
  capacity_ = 0;
}

Result<std::string> randomBoundary() {
  unsigned char bytes[30];
  size_t got = 0;
  // getrandom may return fewer bytes than asked, so the loop accumulates until all 30 arrive,
  // retrying on EINTR.
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("random bytes: ") + std::strerror(errno));
    }
    got += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  // Each byte becomes two digits, high nibble first: 0x3c gives "3c".
  for (unsigned char b : bytes) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

std::string quoteEscape(std::string_view name) {
  std::string out;
  for (char c : name) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      // Percent-encoding CR and LF keeps a file name from ending the header line.
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      default: out += c;
    }
  }
  return out;
}

Result<MultipartBody> MultipartBody::build(std::string_view kind, std::string_view path, std::string_view visibility,
                                           std::string_view title, std::string boundary) {
  std::string pathText(path);
  // The file is opened first, so a missing file fails before any body is built.
  UniqueFd fd(::open(pathText.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(murmex::systemError("open", path));

  std::string preamble;
  appendField(preamble, boundary, "kind", kind);
  if (!visibility.empty()) appendField(preamble, boundary, "visibility", visibility);
  if (!title.empty()) appendField(preamble, boundary, "title", title);
  // The file part is never first, because the kind field always precedes it.
  preamble += partHead(boundary, false,
                       "form-data; name=\"file\"; filename=\"" + quoteEscape(text::baseName(path)) + "\"");
  preamble += "Content-Type: application/octet-stream\r\n\r\n";
  std::string epilogue = "\r\n--" + boundary + "--\r\n";

  struct stat st {};
  // Only a regular file's size is trusted; anything else starts at 0 and grows through the probe
  // path below.
  size_t expected = (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) ? static_cast<size_t>(st.st_size) : 0;

  // The file goes straight into its place between preamble and epilogue: one copy in memory.
  Growable buffer;
  const std::string outOfMemory = "read " + std::string(path) + ": out of memory";
  // With a 300-byte preamble, a 1000-byte file and a 60-digit boundary (68-byte epilogue), this
  // reserves 1368 bytes.
  if (!buffer.reserve(preamble.size() + expected + epilogue.size()) || !buffer.append(preamble)) {
    return fail(outOfMemory);
  }
  for (;;) {
    // Room excludes the epilogue, so the final append never needs to grow the buffer.
    size_t room = buffer.capacity() - buffer.size - epilogue.size();
    if (room == 0) {
      // The file is at least as long as it was: look for more before growing the buffer.
      char probe[64 * 1024];
      // A zero-byte probe read means the file was exactly the expected size, and nothing grows.
      ssize_t n = ::read(fd.get(), probe, sizeof probe);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(murmex::systemError("read", path));
      if (n == 0) break;
      // Grows by half the capacity or 64 KiB, whichever is larger, plus the epilogue again: a
      // 1,000,000-byte buffer becomes 1,500,068 bytes, enough for the probe's bytes and the
      // epilogue.
      if (!buffer.reserve(buffer.capacity() + std::max(buffer.capacity() / 2, sizeof probe) + epilogue.size()) ||
          !buffer.append({probe, static_cast<size_t>(n)})) {
        return fail(outOfMemory);
      }
      continue;
    }
    // Short reads are fine: the loop keeps reading into the remaining room until end of file. A
    // file that shrank just ends early and `size` records what was read.
    ssize_t n = ::read(fd.get(), buffer.end(), room);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(murmex::systemError("read", path));
    }
    if (n == 0) break;
    buffer.size += static_cast<size_t>(n);
  }
  buffer.append(epilogue);  // room for it was kept free

  MultipartBody body;
  // The body takes over the mapping; its size may be below the capacity.
  body.data_ = std::move(buffer.buffer);
  body.size_ = buffer.size;
  body.boundary_ = std::move(boundary);
  return body;
}

Result<ImportResult> decodeImportReply(std::string_view body) {
  json::Parser parser;
  auto reply = decodeReply(parser, body);
  if (!reply) return std::unexpected(reply.error());
  ImportResult result;
  auto url = reply->string("url");
  // A missing or non-string "url" fails the whole reply.
  if (!url) return std::unexpected(url.error());
  result.URL = std::move(*url);

  auto id = reply->string("transcript_id");
  if (id) {
    result.TranscriptID = std::move(*id);
    return result;
  }
  // Not a string: a number keeps its literal text; anything else is refused by its raw text.
  std::string raw = rawMember(body, "transcript_id").value_or("");
  char first = raw.empty() ? '\0' : raw[0];
  if (first == '-' || (first >= '0' && first <= '9')) {
    result.TranscriptID = std::move(raw);
    return result;
  }
  return fail("unsupported transcript_id: " + raw);
}

Result<ImportResult> uploadImport(std::string_view baseURL, std::string_view token, std::string_view kind,
                                  std::string_view path, std::string_view visibility, std::string_view title,
                                  const UploadOptions& options) {
  auto boundary = randomBoundary();
  if (!boundary) return std::unexpected(boundary.error());
  // The whole body is built before any request exists, so a read error sends nothing.
  auto body = MultipartBody::build(kind, path, visibility, title, std::move(*boundary));
  if (!body) return std::unexpected(body.error());

  HttpRequest request{
      .method = "POST",
      .url = std::string(baseURL) + "/api/cli/imports",
      .headers = {"Authorization: Bearer " + std::string(token), "Content-Type: " + body->contentType()},
      .body = body->bytes(),
      .timeout = options.timeout,
      .onUploadProgress = {},
      .cancel = nullptr,
  };
  std::optional<ProgressLine> progress;
  // The callback captures `progress` by reference; that is valid because send returns before this
  // scope ends.
  if (options.showProgress && ::isatty(STDERR_FILENO)) {
    progress.emplace(STDERR_FILENO);
    request.onUploadProgress = [&progress](uint64_t sent, uint64_t total) { progress->update(sent, total); };
  }
  auto reply = send(request);
  // The line is erased before any error is returned, so an error message does not land on top of
  // it.
  if (progress) progress->finish();
  if (!reply) return std::unexpected(reply.error());
  // Any status outside 200–299 is decoded as a service error rather than as an import reply.
  if (reply->status < 200 || reply->status > 299) return std::unexpected(decodeError(reply->body));
  return decodeImportReply(reply->body);
}

// ---- progress ---------------------------------------------------------------------------------

std::string progressText(uint64_t sent, uint64_t total, std::chrono::duration<double> elapsed) {
  // Megabytes are decimal (1e6 bytes). With sent 12,000,000, total 200,000,000 and 0.342 s
  // elapsed, the line reads "Uploading 12.0 MB of 200.0 MB (35.1 MB/s)".
  auto mb = [](double bytes) { return bytes / 1e6; };
  double seconds = elapsed.count();
  // The rate is 0 when no time has elapsed, avoiding a division by zero.
  double rate = seconds > 0 ? mb(static_cast<double>(sent)) / seconds : 0;
  char line[128];
  std::snprintf(line, sizeof line, "Uploading %.1f MB of %.1f MB (%.1f MB/s)", mb(static_cast<double>(sent)),
                mb(static_cast<double>(total)), rate);
  return line;
}

// start_ is read from the clock here, so the delay counts from construction, not from the first
// update.
ProgressLine::ProgressLine(int fd, Clock clock, std::chrono::milliseconds delay)
    : fd_(fd), clock_(std::move(clock)), delay_(delay), start_(clock_()) {}

void ProgressLine::update(uint64_t sent, uint64_t total) {
  auto now = clock_();
  // Nothing is drawn for an unknown (zero) total or before the delay has passed.
  if (total == 0 || now - start_ < delay_) return;
  if (shown_ && now - lastDrawn_ < std::chrono::milliseconds(100)) return;
  // "\r" returns to the line's start and ESC[K erases what remains, so a shorter text leaves no
  // leftovers.
  write("\r" + progressText(sent, total, now - start_) + "\x1b[K");
  shown_ = true;
  lastDrawn_ = now;
}

void ProgressLine::finish() {
  // Erases only a line that was actually drawn, so a fast upload leaves stderr untouched.
  if (shown_) write("\r\x1b[K");
  shown_ = false;
}

void ProgressLine::write(std::string_view text) {
  while (!text.empty()) {
    // Partial writes continue from where they stopped, EINTR retries, and any other failure or
    // zero-length write silently abandons the text.
    ssize_t n = ::write(fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace murmex::service
