// murmex-devupload BASE_URL TOKEN KIND PATH: uploads one file with the client's uploadImport
// and prints the transcript id, for the upload benchmark.
#include <cstdio>

#include "service/upload.hpp"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: murmex-devupload BASE_URL TOKEN KIND PATH\n");
    return 2;
  }
  murmex::service::UploadOptions options;
  options.showProgress = false;
  auto result = murmex::service::uploadImport(argv[1], argv[2], argv[3], argv[4], "private", "", options);
  if (!result) {
    std::fprintf(stderr, "murmex-devupload: %s\n", result.error().message.c_str());
    return 1;
  }
  std::printf("%s %s\n", result->TranscriptID.c_str(), result->URL.c_str());
  return 0;
}
