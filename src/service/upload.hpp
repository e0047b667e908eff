#pragma once
// Uploading one session log as a multipart form.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "error.hpp"
#include "service/requests.hpp"

namespace murmex::service {

struct ImportResult {
  std::string TranscriptID;
  std::string URL;
};

struct UploadOptions {
  std::chrono::milliseconds timeout = Limits{}.upload;
  // A one-line indicator on stderr when it is a terminal and the upload outlasts half a second.
  bool showProgress = true;
};

// POSTs the file at `path` to <baseURL>/api/cli/imports with the bearer token. The file is read
// before anything is sent, so a read error (a directory) sends nothing.
Result<ImportResult> uploadImport(std::string_view baseURL, std::string_view token, std::string_view kind,
                                  std::string_view path, std::string_view visibility, std::string_view title,
                                  const UploadOptions& options = {});

// ---- pieces, exposed for tests ----------------------------------------------------------------

// Anonymous memory for a large body, asking the kernel for huge pages: a file read into
// freshly mapped memory otherwise pays one page fault per 4 KiB.
class BodyBuffer {
 public:
  BodyBuffer() = default;
  explicit BodyBuffer(size_t capacity);
  ~BodyBuffer();
  BodyBuffer(BodyBuffer&& other) noexcept;
  BodyBuffer& operator=(BodyBuffer&& other) noexcept;

  char* data() const { return data_; }
  size_t capacity() const { return capacity_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  void release();
  char* data_ = nullptr;
  size_t capacity_ = 0;
};

// The request body, built with the file read once straight into its place.
class MultipartBody {
 public:
  std::string_view bytes() const { return {data_.data(), size_}; }
  const std::string& boundary() const { return boundary_; }
  std::string contentType() const { return "multipart/form-data; boundary=" + boundary_; }

  // Parts kind, visibility (when not empty), title (when not empty), then the file.
  static Result<MultipartBody> build(std::string_view kind, std::string_view path, std::string_view visibility,
                                     std::string_view title, std::string boundary);

 private:
  BodyBuffer data_;
  size_t size_ = 0;
  std::string boundary_;
};

// 60 lowercase hexadecimal digits from 30 random bytes.
Result<std::string> randomBoundary();

// A name inside a quoted header parameter: \ and " escaped, CR and LF as %0D and %0A.
std::string quoteEscape(std::string_view name);

// The transcript identifier from an import reply: a string as its value, a number as its
// literal text, null as "", anything else "unsupported transcript_id: <raw JSON>".
Result<ImportResult> decodeImportReply(std::string_view body);

// "Uploading 12.0 MB of 200.0 MB (35.1 MB/s)"
std::string progressText(uint64_t sent, uint64_t total, std::chrono::duration<double> elapsed);

// The progress indicator: shown on `fd` once `delay` has passed, redrawn in place at most ten
// times a second, erased by finish().
class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit ProgressLine(int fd, Clock clock = std::chrono::steady_clock::now,
                        std::chrono::milliseconds delay = std::chrono::milliseconds(500));
  void update(uint64_t sent, uint64_t total);
  void finish();

 private:
  void write(std::string_view text);
  int fd_;
  Clock clock_;
  std::chrono::milliseconds delay_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDrawn_{};
  bool shown_ = false;
};

}  // namespace murmex::service
