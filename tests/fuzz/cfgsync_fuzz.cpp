// cfgsync under any area file and CONFIG.BBS: MESSAGES.RA never changes,
// CONFIG.BBS only in its board table, and a run that reports success wrote
// the whole table right.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cfgsync/cfgsync.h"
#include "tests/fuzz/harness.h"

namespace wm::fuzz {

namespace {

constexpr char kProgram[] = "cfgsync";
constexpr std::size_t kAreaSize = 224;
constexpr std::size_t kBoardSize = 39;
constexpr std::size_t kHead = 1911;
constexpr std::size_t kEnd = kHead + 200 * kBoardSize;  // 9711
const std::string kUpdating = "\r\nUpdating message information in CONFIG.BBS . . .";
const std::string kCreating = "\r\nCreating QuickBBS configuration file CONFIG.BBS . . .";

// The board table that the first 200 records of `areas` give.
Bytes board_table(const Bytes& areas) {
  Bytes table;
  for (std::size_t n = 0; n < 200; ++n) {
    Bytes a(kAreaSize, 0);
    for (std::size_t i = 0; i < kAreaSize && n * kAreaSize + i < areas.size(); ++i) {
      a[i] = areas[n * kAreaSize + i];
    }
    Bytes q(kBoardSize, 0);
    const std::size_t len = std::min<std::size_t>(a[4], 16);
    q[0] = static_cast<std::uint8_t>(len);
    std::copy_n(a.begin() + 5, len, q.begin() + 1);
    q[17] = a[45] == 2 ? 3 : a[45];
    q[18] = a[46];
    q[19] = (a[47] & 0x02) != 0 ? 1 : 0;
    q[20] = (a[47] & 0x08) != 0 ? 1 : 0;
    // The worked byte map: words at 21, 27 and 33, the 4-byte runs between.
    const std::size_t from[] = {52, 53, 54, 55, 56, 57, 62, 63, 60, 61,
                                62, 63, 72, 73, 66, 67, 68, 69};
    for (std::size_t i = 0; i < std::size(from); ++i) q[21 + i] = a[from[i]];
    table.insert(table.end(), q.begin(), q.end());
  }
  return table;
}

}  // namespace

std::string cfgsync_one(std::span<const std::uint8_t> data) {
  Input in(data);
  const Plan plan = read_plan(in);
  const std::vector<Slot> slots = {read_slot(in, "MESSAGES.RA"), read_slot(in, "CONFIG.BBS")};
  const std::vector<std::string> args = in.words();

  const Trial t = trial(cfgsync::run, args, slots, plan, false);
  const Snapshot& before = t.before;
  const Outcome& o = t.outcome;
  const auto areas = resolve(before, "MESSAGES.RA");
  const auto config = resolve(before, "CONFIG.BBS");

  // The run, step by step: what it prints, and what CONFIG.BBS holds after.
  int status = cfgsync::kExitFailed;
  std::string out;
  std::string line;
  std::vector<std::string> written;
  std::vector<std::string> created;
  std::optional<Bytes> want;
  [&] {
    if (!areas) return;
    const Opening a = open_in(before, *areas, Mode::kUpdate);
    if (!a.opened()) {
      line = open_line(kProgram, *areas, a);
      return;
    }
    const std::string enomem = std::string(": ") + std::strerror(ENOMEM) + "\n";
    if (!plan.heap.allows(1)) {
      line = "Can't allocate memory for msgboards" + enomem;
      return;
    }
    if (!plan.heap.allows(2)) {
      line = "Can't allocate memory for qboards" + enomem;
      return;
    }
    if (!config) return;
    if (same_file(before, *areas, *config)) {
      line = same_file_line(kProgram, *areas, *config, "nothing written");
      return;
    }
    // Updated in place where it opens for update; only a name that leads
    // to no file is created.
    Opening c = open_in(before, *config, Mode::kUpdate);
    const bool exists = c.opened();
    if (c.result == Opening::kCannotOpen && c.error == ENOENT) {
      c = open_in(before, *config, Mode::kCreate);
    }
    if (!c.opened()) {
      line = open_line(kProgram, *config, c);
      return;
    }
    out = exists ? kUpdating : kCreating;
    status = cfgsync::kExitWritten;
    written.push_back(*config);
    if (!c.created.empty()) created.push_back(c.created);
    // The head and whatever lies past the table are as they were; a gap
    // between a short head and the table reads as zeros.
    want = exists ? *contents(before, *config) : Bytes(kHead, 0);
    want->resize(std::max(want->size(), kEnd), 0);
    const Bytes table = board_table(*contents(before, *areas));
    std::copy(table.begin(), table.end(), want->begin() + kHead);
  }();

  Findings f;
  f.expect(o.status == status, "exit status " + std::to_string(o.status) + ", not " + std::to_string(status));
  f.expect(o.out == out, "stdout is not \"" + out + "\"");
  f.err_ends(o.err, line, "cfgsync");
  f.unchanged_but(before, t.after, written, created, areas ? std::vector{*areas} : std::vector<std::string>{});
  if (want) {
    f.expect(contents(t.after, *config) == want,
             "CONFIG.BBS is not its old head and tail around the new board table");
  }

  if (plan.io.armed) {
    FaultRules rules{kProgram, cfgsync::kExitFailed, areas ? std::vector{*areas} : std::vector<std::string>{}};
    rules.leftovers = [&](Findings& f, const Trial& failed, const Trial& sound, const std::string& file) {
      if (!areas || !config) return;
      const auto now = contents(failed.after, *config);
      const auto old = contents(failed.before, *config);
      if (file == *areas) {
        // The areas are read whole before CONFIG.BBS is looked at.
        f.expect(failed.outcome.out.empty() && untouched(failed.before, failed.after, config),
                 "CONFIG.BBS touched after MESSAGES.RA failed");
        return;
      }
      const auto whole = contents(sound.after, *config);
      bool mixed = now.has_value() && whole.has_value() &&
                   now->size() <= std::max(old ? old->size() : 0, whole->size());
      for (std::size_t i = 0; mixed && i < now->size(); ++i) {
        mixed = (old && i < old->size() && (*now)[i] == (*old)[i]) ||
                (i < whole->size() && (*now)[i] == (*whole)[i]);
      }
      f.expect(now == old || mixed, "a failed run left bytes in CONFIG.BBS that no run writes");
    };
    f.under_fault(plan, t, trial(cfgsync::run, args, slots, plan, true), rules);
  }
  return f.str(o);
}

}  // namespace wm::fuzz

#ifdef WENDMARK_FUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return wm::fuzz::report(wm::fuzz::cfgsync_one({data, size}));
}
#endif
