// Prints what the pickers' styles draw in this process's environment: a pane (its border is
// coloured) and a preview title (bold, no colour). The conventions test runs it under
// different environments.
#include <cstdio>

#include "pickers/picker_style.hpp"

int main() {
  std::string pane = murmex::pickers::listPaneStyle.render("x");
  std::string title = murmex::pickers::previewTitleStyle.render("t");
  std::printf("%s\n%s\n", pane.c_str(), title.c_str());
  return 0;
}
