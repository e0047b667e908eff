#pragma once
// A filterable list: a title bar, the entries of the current page and a page indicator.
//
// Keys while browsing: up/k, down/j (cursor; crossing a page edge turns the page, no
// wrap-around), left/h/pgup/b/u and right/l/pgdown/f/d (page), home/g and end/G, "/" (open the
// filter input, when filtering is on and there are entries), esc (remove an applied filter,
// else quit), q and ctrl+c (quit).
// Keys while the filter input is open: esc closes it and removes the filter; enter, tab,
// shift+tab, ctrl+k, up, ctrl+j and down apply a non-empty filter (or remove it when nothing
// matches); ctrl+c quits; ctrl+v pastes the clipboard; everything else edits the filter text
// (at most 64 characters).
// The filter runs on a background thread each time its text changes; a newer text cancels a
// run still going, and its result arrives as a FilterMatchesMsg.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tui/fuzzy.hpp"
#include "tui/msg.hpp"
#include "tui/style.hpp"
#include "tui/text_input.hpp"

namespace murmex::tui {

struct ListEntry {
  std::string title;
  std::string description;
  std::string filterValue;
};

// How entries are drawn: lines per entry (title, then description) and blank rows between.
struct DelegateSettings {
  int height = 2;
  int spacing = 1;
  bool showDescription = true;
};

enum class FilterState { Unfiltered, Filtering, FilterApplied };

class List {
 public:
  List(std::vector<ListEntry> entries, DelegateSettings delegate, int width, int height);

  // Settings, fixed before the loop starts.
  std::string title;
  Style titleStyle;
  bool showTitle = true;
  bool showStatusBar = true;  // kept for callers; this list draws no status bar
  bool filteringEnabled = true;
  bool showHelp = true;       // kept for callers; this list draws no help line
  bool showPagination = true;
  // Where Ctrl+V in the filter input reads from; runs on a background thread.
  std::function<std::string()> clipboard;

  void setSize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }

  Cmd update(const Msg& msg);
  std::pair<List, Cmd> Update(const Msg& msg) const;
  std::string View() const;

  // Index (in the unfiltered list) of the entry at the cursor in the list as shown.
  std::optional<size_t> selectedIndex() const;
  FilterState filterState() const { return state_; }
  std::string filterText() const { return input_.value(); }
  size_t cursor() const { return cursor_; }
  size_t visibleCount() const;
  int perPage() const;
  int page() const { return static_cast<int>(cursor_ / static_cast<size_t>(perPage())); }
  int totalPages() const;

 private:
  Cmd updateBrowsing(const Key& key);
  Cmd updateFiltering(const Key& key);
  Cmd requestFilter();
  void applyFilterNow();
  void resetFiltering();
  void clampCursor();
  std::string titleBarView() const;
  std::string entryView(size_t visibleIndex) const;
  std::string paginationView() const;

  std::shared_ptr<const std::vector<ListEntry>> entries_;
  std::shared_ptr<const FuzzyIndex> index_;
  std::shared_ptr<const std::vector<Ranked>> matches_;  // null: every entry, in order
  std::shared_ptr<std::atomic<uint64_t>> latest_;       // generation of the newest filter text
  uint64_t generation_ = 0;
  uint64_t received_ = 0;
  std::string requestedPattern_;  // filter text of the newest background run
  std::string matchedPattern_;    // filter text that matches_ answers; empty for none
  DelegateSettings delegate_;
  int width_ = 0;
  int height_ = 0;
  FilterState state_ = FilterState::Unfiltered;
  TextInput input_;
  size_t cursor_ = 0;
};

}  // namespace murmex::tui
