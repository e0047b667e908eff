// The argument parser: NUL-separated arguments, with and without the leading help rewrite.
#include "cli/parser.hpp"
#include "fuzz_input.hpp"

using namespace murmex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto args = fuzz::splitAtNul(fuzz::asText(data, size));
  auto direct = cli::parse(args);
  auto rewritten = cli::parse(cli::rewriteHelp(args));
  if (!args.empty()) {
    std::vector<std::string> known = {"import", "login", "config", "help", "version"};
    for (const auto& name : cli::suggestions(args.front(), known))
      fuzz::check(!name.empty(), "an empty suggestion");
  }
  (void)direct;
  (void)rewritten;
  return 0;
}
