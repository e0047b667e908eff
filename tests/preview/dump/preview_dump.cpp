// Reads log paths from standard input, one a line, and writes the Codex, Claude Code and Pi
// previews of each as "<byte count>\n<bytes>" records, for the cross-check against a plain
// reading of the same files (reference_preview.py).
#include <iostream>
#include <string>

#include "preview/claude_preview.hpp"
#include "preview/codex_preview.hpp"
#include "preview/pi_preview.hpp"

int main() {
  std::string path;
  while (std::getline(std::cin, path)) {
    for (const std::string& text : {murmex::preview::transcriptPreview(path),
                                    murmex::preview::claudeTranscriptPreview(path),
                                    murmex::preview::piTranscriptPreview(path)}) {
      std::cout << text.size() << '\n' << text;
    }
  }
  return std::cout.good() ? 0 : 1;
}
