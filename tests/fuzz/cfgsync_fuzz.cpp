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
    const std::size_t from[] = {52, 53, 54, 55, 56, 57, 62, 63, 60,
                                61, 62, 63, 72, 73, 66, 67, 68, 69};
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

  const Trial t = trial(cfgsync::kProgram, cfgsync::run, args, slots, plan, false);
  const test::Outcome& o = t.run;
  Rules rules{kProgram, {"CONFIG.BBS"}, {cfgsync::kExitFailed}};
  const auto areas = opened_in(t, OpenMode::kUpdateNeverWritten);
  // Updated in place where it opens for update; created only where not.
  const auto updated = opened_in(t, OpenMode::kUpdate);
  const auto created = opened_in(t, OpenMode::kCreate);
  const auto config = updated ? updated : created;

  Findings f;
  f.sound(t, rules);
  f.expect(o.status == cfgsync::kExitWritten || o.status == cfgsync::kExitFailed,
           "exit status " + std::to_string(o.status));
  if (o.status == cfgsync::kExitWritten) {
    // Written: the head and whatever lies past the table as they were, a
    // gap below the table read as zeros, and the board table the areas
    // give, as they were read.
    const auto ra = areas ? contents(o.before, *areas) : std::nullopt;
    f.expect(ra && config, "a board table written without the areas read and CONFIG.BBS opened");
    if (ra && config) {
      const auto before = updated ? contents(o.before, *config) : std::nullopt;
      f.expect(contents(o.after, *config) == test::config_with(before, board_table(*ra)),
               "CONFIG.BBS is not its old head and tail around the new board table");
      f.expect(o.out == (updated ? test::cfgsync::updating() : test::cfgsync::creating()),
               "stdout is not the opening message");
    }
  } else {
    f.expect(!o.err.empty(), "a failed run says nothing");
  }

  if (plan.io.armed) {
    rules.leftovers = [&](Findings& f, const Trial& failed, const Trial& sound,
                          const std::string& file) {
      if (!areas || !config) return;
      const auto now = contents(failed.run.after, *config);
      const auto old = contents(failed.run.before, *config);
      if (file == *areas) {
        // The areas are read whole before CONFIG.BBS is looked at.
        f.expect(failed.run.out.empty() &&
                     test::changed(failed.run.before, failed.run.after, {*config}).empty(),
                 "CONFIG.BBS touched after MESSAGES.RA failed");
        return;
      }
      const auto whole = contents(sound.run.after, *config);
      bool mixed = now.has_value() && whole.has_value() &&
                   now->size() <= std::max(old ? old->size() : 0, whole->size());
      for (std::size_t i = 0; mixed && i < now->size(); ++i) {
        mixed = (old && i < old->size() && (*now)[i] == (*old)[i]) ||
                (i < whole->size() && (*now)[i] == (*whole)[i]);
      }
      f.expect(now == old || mixed, "a failed run left bytes in CONFIG.BBS that no run writes");
    };
    f.under_fault(plan, t, trial(cfgsync::kProgram, cfgsync::run, args, slots, plan, true), rules);
  }
  return f.str(o);
}

}  // namespace wm::fuzz

WENDMARK_FUZZ_TARGET(cfgsync)
