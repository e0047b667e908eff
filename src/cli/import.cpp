// The import command: choose the source, find the log (--path, a Codex session id, or
// discovery and a picker), then print the update notice and upload.
#include <cstdio>
#include <functional>
#include <optional>

#include "cli/commands.hpp"
#include "config/config.hpp"
#include "pickers/choice_picker.hpp"
#include "pickers/fzf_picker.hpp"
#include "pickers/log_picker.hpp"
#include "preview/claude_preview.hpp"
#include "preview/codex_preview.hpp"
#include "preview/pi_preview.hpp"
#include "service/requests.hpp"
#include "service/update.hpp"
#include "service/upload.hpp"
#include "sessions/discovery.hpp"
#include "sessions/lookup.hpp"
#include "text/whitespace.hpp"

namespace murmex::cli {
namespace {

constexpr long kScanCap = 500;

struct Source {
  std::string_view kind;
  Result<std::vector<sessions::LogFile>> (*discover)(long limit, std::string_view match);
  std::string (*preview)(const std::string& path);
};

constexpr Source kSources[] = {
    {"codex", sessions::findCodexLogs, preview::transcriptPreview},
    {"claude", sessions::findClaudeLogs, preview::claudeTranscriptPreview},
    {"pi", sessions::findPiLogs, preview::piTranscriptPreview},
};

const Source* findSource(std::string_view kind) {
  for (const auto& s : kSources)
    if (s.kind == kind) return &s;
  return nullptr;
}

void print(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

Result<std::string> pickImportKind() {
  return pickers::pickChoiceWithTerminalUI(
      {
          {"codex", "Codex", "Select from local sessions"},
          {"claude", "Claude Code", "Select from local sessions"},
          {"pi", "Pi", "Select from local sessions"},
      },
      "Select import source");
}

Result<std::string> selectLog(const std::vector<sessions::LogFile>& logs, const std::string& picker,
                              const preview::PreviewFn& preview) {
  if (picker == "fzf") {
    auto path = pickers::pickWithFzf(logs);
    if (!path) return fail("fzf selection cancelled");
    return *path;
  }
  if (picker == "tui" || picker == "auto" || picker.empty()) return pickers::pickWithTerminalUI(logs, preview);
  return fail("unknown picker: " + picker);
}

Result<void> validateVisibility(const std::string& visibility) {
  if (visibility == "public" || visibility == "private" || visibility == "unlisted") return {};
  return fail("invalid visibility: " + visibility);
}

// The log to upload: --path, the Codex log with the session id, or the user's choice.
// `beforePicker` runs once discovery is done, just before a picker is shown.
Result<std::string> chooseFile(const ImportCmd& cmd, const Source& source, const std::function<void()>& beforePicker) {
  if (!cmd.Path.empty()) return cmd.Path;
  if (!cmd.SessionID.empty()) return sessions::findCodexLogBySessionID(cmd.SessionID);
  auto logs = source.discover(cmd.All ? 0 : kScanCap, cmd.Match);
  if (!logs) return std::unexpected(logs.error());
  if (logs->empty()) return fail("no " + std::string(source.kind) + " logs found");
  beforePicker();
  return selectLog(*logs, cmd.Picker, source.preview);
}

}  // namespace

Result<void> run(const ImportCmd& cmd) {
  config::setConfigPathOverride(std::string(text::trimSpace(cmd.ConfigPath)));
  std::string source = cmd.Source;
  if (source.empty()) {
    auto picked = pickImportKind();
    if (!picked) return std::unexpected(picked.error());
    source = *picked;
  }
  std::string kind = text::asciiLower(text::trimSpace(source));
  const Source* chosen = findSource(kind);
  if (!chosen) return fail("unsupported import kind: " + kind);

  config::Config cfg = config::loadConfig().value_or(config::Config{});
  std::string baseURL = service::resolveBaseURL(cmd.Host, cfg);
  if (cfg.APIToken.empty()) return fail("no api token found; run murmex login first");
  if (!cmd.SessionID.empty()) {
    if (!cmd.Path.empty()) return fail("use an id or --path, not both");
    if (kind != "codex") return fail("session id is only supported for codex imports");
  }

  // Ask for the newest version early, so the answer is ready by the time a log is chosen; the
  // notice is still printed just before the upload. With a picker the query starts once
  // discovery is done, so loading the HTTP library does not compete with it for the CPU.
  std::optional<service::UpdateCheck> updateCheck;
  auto startUpdateCheck = [&] {
    if (!updateCheck) updateCheck.emplace(service::UpdateCheck::start(baseURL));
  };
  if (!cmd.Path.empty() || !cmd.SessionID.empty()) startUpdateCheck();

  auto file = chooseFile(cmd, *chosen, startUpdateCheck);
  if (!file) return std::unexpected(file.error());
  if (auto valid = validateVisibility(cmd.Visibility); !valid) return valid;

  startUpdateCheck();
  updateCheck->print();
  print("Uploading " + *file + "...\n");
  auto imported = service::uploadImport(baseURL, cfg.APIToken, kind, *file, cmd.Visibility, cmd.Title);
  if (!imported) return std::unexpected(imported.error());
  print("Imported transcript " + imported->TranscriptID + "\n");
  if (!imported->URL.empty()) print(imported->URL + "\n");
  return {};
}

}  // namespace murmex::cli
