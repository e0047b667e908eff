#include "cli/commands.hpp"

namespace murmex::cli {

Result<void> run(const ImportCmd&) { return fail("import is not available yet"); }

}  // namespace murmex::cli
