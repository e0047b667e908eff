// The reply decoders: the import reply (its transcript id as string, number or null), the
// members read from the sign-in replies, and error bodies.
#include "fuzz_input.hpp"
#include "service/requests.hpp"
#include "service/upload.hpp"

using namespace murmex;

namespace {

// Reads what the sign-in start and poll replies carry.
void readAuthMembers(std::string_view body) {
  json::Parser parser;
  auto reply = service::decodeReply(parser, body);
  if (!reply) return;
  for (auto key : {"device_code", "user_code", "verification_url", "expires_at", "status", "token"})
    (void)reply->string(key);
  (void)reply->integer("interval");
  if (auto user = reply->object("user")) {
    (void)user->string("login");
    (void)user->string("name");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body = fuzz::asText(data, size);
  if (auto reply = service::decodeImportReply(body); !reply)
    fuzz::check(!reply.error().message.empty(), "an empty error message");
  readAuthMembers(body);
  auto error = service::decodeError(body);
  fuzz::check(error.message.rfind("request failed: ", 0) == 0, "error text without its prefix");
  return 0;
}
