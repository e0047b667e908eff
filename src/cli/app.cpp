#include "cli/app.hpp"

namespace murmex::cli {

int main(int, char**) { return 0; }

}  // namespace murmex::cli
