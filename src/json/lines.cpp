#include "json/lines.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <simdjson.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "text/whitespace.hpp"

namespace murmex::json {
namespace {

constexpr size_t kInitialBuffer = 64u << 10;

bool isStream(mode_t mode) {
  return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode) || S_ISSOCK(mode);
}

class File {
 public:
  // A pipe or device named like a log would block the open or never end, so it reads as a
  // file that cannot be opened. O_NONBLOCK keeps the open of a pipe from waiting for a writer
  // and changes nothing for regular files.
  explicit File(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
    struct stat st {};
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || isStream(st.st_mode))) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  bool ok() const { return fd_ >= 0; }
  // Reads up to `n` bytes; returns the count, 0 at the end, -1 on error.
  ssize_t read(char* into, size_t n) const {
    for (;;) {
      ssize_t r = ::read(fd_, into, n);
      if (r >= 0 || errno != EINTR) return r;
    }
  }

 private:
  int fd_;
};

// Hands one raw line (without "\n") to the callback after the common clean-up.
bool deliver(std::string_view raw, const std::function<bool(std::string_view)>& onLine) {
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  std::string_view line = text::trimSpace(raw);
  if (line.empty()) return true;
  return onLine(line);
}

}  // namespace

LineEnd forEachLine(const std::string& path, size_t limit,
                    const std::function<bool(std::string_view line)>& onLine) {
  File file(path);
  if (!file.ok()) return LineEnd::OpenFailed;

  // data lives in buf[start, end); the extra padding keeps every line parseable in place.
  size_t capacity = std::min(kInitialBuffer, limit);
  std::vector<char> buf(capacity + simdjson::SIMDJSON_PADDING);
  size_t start = 0, end = 0, scanned = 0;
  bool atEnd = false;

  for (;;) {
    const char* base = buf.data();
    const void* nl = std::memchr(base + scanned, '\n', end - scanned);
    if (nl) {
      size_t lineEnd = static_cast<size_t>(static_cast<const char*>(nl) - base);
      if (lineEnd - start >= limit) return LineEnd::TooLong;
      if (!deliver({base + start, lineEnd - start}, onLine)) return LineEnd::Stopped;
      start = scanned = lineEnd + 1;
      continue;
    }
    scanned = end;
    if (end - start >= limit) return LineEnd::TooLong;
    if (atEnd) {
      if (start < end && !deliver({base + start, end - start}, onLine)) return LineEnd::Stopped;
      return LineEnd::EndOfFile;
    }
    // Make room: move the partial line to the front, or grow when it fills the buffer.
    if (start > 0) {
      std::memmove(buf.data(), buf.data() + start, end - start);
      end -= start, scanned -= start, start = 0;
    }
    if (end == capacity) {
      capacity = std::min(capacity * 2, limit);
      buf.resize(capacity + simdjson::SIMDJSON_PADDING);
    }
    ssize_t got = file.read(buf.data() + end, capacity - end);
    if (got < 0) return LineEnd::ReadError;
    if (got == 0) atEnd = true;
    end += static_cast<size_t>(got);
  }
}

}  // namespace murmex::json
