#include "core/datafile.h"

#include <algorithm>
#include <utility>

#include "formats/pstring.h"

namespace wm {

namespace {

// Gathers the directory's names that equal a fixed name but for case. The
// names have the fixed name's length, so each fits a slot; past the slots
// they are only counted.
class Variants final : public NameVisitor {
 public:
  static constexpr std::size_t kKept = 16;

  explicit Variants(std::string_view fixed) : fixed_(fixed) {}

  void visit(std::string_view name) override {
    if (!equal_nocase(name, fixed_)) return;
    if (count_ < kKept) {
      std::ranges::copy(name, slots_[count_].data());
      views_[count_] = std::string_view(slots_[count_].data(), name.size());
    }
    ++count_;
  }

  std::size_t count() const { return count_; }
  std::span<std::string_view> kept() { return std::span(views_).first(std::min(count_, kKept)); }

 private:
  std::string_view fixed_;
  std::size_t count_ = 0;
  std::array<std::array<char, DataFiles::kNameMax>, kKept> slots_{};
  std::array<std::string_view, kKept> views_{};
};

}  // namespace

std::optional<std::string_view> DataFiles::find(std::string_view fixed) {
  // The common case costs one look at the name: a link or a directory of
  // that name counts as present too, so opening it behaves as it always
  // did. A file system that ignores case finds every variant here.
  if (fixed.size() > kNameMax || platform_.has_entry(fixed)) return fixed;

  Variants variants(fixed);
  int error = 0;
  // A directory that cannot be listed holds no variant this run can use.
  if (!platform_.list_names(variants, error) || variants.count() == 0) return fixed;
  if (variants.count() == 1) {
    if (found_count_ == kFound) return fixed;
    auto& slot = found_[found_count_++];
    const std::string_view name = variants.kept().front();
    std::ranges::copy(name, slot.data());
    return std::string_view(slot.data(), name.size());
  }
  const auto kept = variants.kept();
  std::sort(kept.begin(), kept.end());
  reporter_.report(Failure::ambiguous(fixed, kept, variants.count() - kept.size()));
  return std::nullopt;
}

Opened DataFiles::open(std::string_view name, OpenMode mode, Use use) {
  const bool written = use != Use::kRead;
  // A written file is looked at before the open too: a link made to point
  // at a file this run has opened is refused here, with nothing opened.
  FileStatus looked;
  bool there = false;
  if (written) {
    int error = 0;
    there = platform_.status(name, looked, error);
    if (there && same_as_opened(name, looked.identity)) return {};
  }
  File f = File::open(platform_, name, mode, written);
  if (!f.is_open()) {
    if (f.missing()) {
      if (use != Use::kWriteIfPresent) reporter_.report(f);
      return {OpenOutcome::kMissing, std::move(f)};
    }
    reporter_.report(f);
    if (f.cannot_open()) return {OpenOutcome::kCannotOpen, std::move(f)};
    const bool refused = f.failure().op == FileOp::kOpen;
    return {refused ? OpenOutcome::kRefused : OpenOutcome::kFailed, std::move(f)};
  }
  if (written) {
    // The name may have been changed between the look and the open. What
    // the handle holds is what would be written: checked again, before the
    // first byte goes out.
    if (same_as_opened(name, f.identity())) return {};
    if (there && f.identity() != looked.identity) {
      reporter_.report(Failure::changed(name));
      return {};
    }
  }
  if (opened_count_ < kOpened) opened_[opened_count_++] = {name, f.identity(), written};
  return {OpenOutcome::kOpened, std::move(f)};
}

bool DataFiles::same_as_opened(std::string_view name, const FileIdentity& identity) {
  for (std::size_t i = 0; i < opened_count_; ++i) {
    const Seen& o = opened_[i];
    // An earlier open of this written file under this name is this file.
    if (o.identity == identity && !(o.written && o.name == name)) {
      same_file(o.name, name);
      return true;
    }
  }
  return false;
}

bool DataFiles::distinct(std::initializer_list<std::string_view> names) {
  std::array<Seen, kOpened> seen{};
  std::size_t count = 0;
  for (const std::string_view name : names) {
    FileStatus st;
    int error = 0;
    if (!platform_.status(name, st, error)) continue;
    for (std::size_t i = 0; i < count; ++i) {
      if (seen[i].identity == st.identity) {
        same_file(seen[i].name, name);
        return false;
      }
    }
    if (count < seen.size()) seen[count++] = {name, st.identity, false};
  }
  return true;
}

void DataFiles::same_file(std::string_view a, std::string_view b) {
  reporter_.report(Failure::same_file(a, b, nothing_done_));
}

}  // namespace wm
