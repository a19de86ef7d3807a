// basefix under any message base: only MSGIDX.BBS and MSGINFO.BBS change,
// and a run that reports success has written both whole and right.
#include "basefix/basefix.h"
#include "tests/fuzz/harness.h"
#include "tests/support/leftovers.h"

namespace wm::fuzz {

namespace {

constexpr char kProgram[] = "basefix";

// The index and the info a rebuild makes of `headers`.
std::pair<Bytes, Bytes> rebuilt(const Bytes& headers) {
  // Whole 187-byte headers only: a partial one at the end is dropped, so 400 bytes give 2.
  const std::size_t n = headers.size() / 187;
  Bytes idx;
  Bytes info(406, 0);
  info[0] = 1;
  // The count goes in twice, little-endian: 300 headers put 0x2C at bytes 2 and 4 and 0x01 at
  // bytes 3 and 5.
  info[2] = info[4] = static_cast<std::uint8_t>(n);
  info[3] = info[5] = static_cast<std::uint8_t>(n >> 8);
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint8_t board = headers[k * 187 + 26];
    // Records are numbered from 1 and take three bytes, so the 256th is 00 01 and then its board.
    idx.push_back(static_cast<std::uint8_t>(k + 1));
    idx.push_back(static_cast<std::uint8_t>((k + 1) >> 8));
    idx.push_back(board);
    // A board outside 1 to 200 keeps its index record but is counted nowhere. Board 1 counts at
    // byte 6 and board 200 at byte 404, still inside the 406.
    if (board >= 1 && board <= 200) ++info[6 + 2 * (board - 1)];
  }
  return {idx, info};
}

}  // namespace

std::string basefix_one(std::span<const std::uint8_t> data) {
  Input in(data);
  const Plan plan = read_plan(in);
  std::vector<Slot> slots;
  for (const char* name : {"MSGHDR.BBS", "MSGIDX.BBS", "MSGINFO.BBS"})
    slots.push_back(read_slot(in, name));
  const std::vector<std::string> args = in.words();

  const Trial t = trial(basefix::kProgram, basefix::run, args, slots, plan, false);
  const test::Outcome& o = t.run;
  // The headers, and the index and the info in the order they are made.
  const auto hdr = opened_in(t, OpenMode::kUpdateNeverWritten);
  const auto idx = opened_in(t, OpenMode::kCreate, 0);
  const auto info = opened_in(t, OpenMode::kCreate, 1);
  Rules rules{kProgram, {"MSGIDX.BBS", "MSGINFO.BBS"}, {basefix::kExitFailed}};

  Findings f;
  f.sound(t, rules);
  f.expect(o.out == test::basefix::banner(), "stdout is not the banner");
  f.expect(o.status == basefix::kExitRebuilt || o.status == basefix::kExitFailed,
           "exit status " + std::to_string(o.status));
  f.expect(o.status == basefix::kExitRebuilt || !o.err.empty(), "a failed rebuild says nothing");
  if (o.status == basefix::kExitRebuilt) {
    // Rebuilt: both files hold what the headers give, as they were read.
    const auto headers = hdr ? contents(o.before, *hdr) : std::nullopt;
    f.expect(headers && idx && info,
             "a rebuild without the headers, the index and the info opened");
    if (headers && idx && info) {
      const auto [index, msginfo] = rebuilt(*headers);
      f.expect(contents(o.after, *idx) == index, "MSGIDX.BBS is not one record per header");
      f.expect(contents(o.after, *info) == msginfo, "MSGINFO.BBS is not the base's info");
    }
  }

  if (plan.io.armed) {
    rules.leftovers = [&](Findings& f, const Trial& failed, const Trial& sound,
                          const std::string&) {
      if (!idx || !info) return;
      const auto now_idx = contents(failed.run.after, *idx);
      const auto now_info = contents(failed.run.after, *info);
      const auto old_idx = contents(failed.run.before, *idx);
      const auto old_info = contents(failed.run.before, *info);
      f.expect(now_idx == old_idx ||
                   test::new_over_old(now_idx, old_idx, contents(sound.run.after, *idx)),
               "a failed rebuild left an index no rebuild writes over the old one");
      // Info that is a second name of the index changes with it.
      const test::Entry& ie = failed.run.after.at(*idx);
      const test::Entry& fe = failed.run.after.at(*info);
      const bool one_file = ie.leads == test::Entry::Type::kRegular && ie.identity == fe.identity;
      if (now_info != old_info && !one_file) {
        f.expect(now_idx == contents(sound.run.after, *idx),
                 "the info was rewritten before the index was whole");
        f.expect(test::new_over_old(now_info, old_info, contents(sound.run.after, *info)),
                 "a failed rebuild left info that is neither old nor new");
      }
    };
    f.under_fault(plan, t, trial(basefix::kProgram, basefix::run, args, slots, plan, true), rules);
  }
  return f.str(o);
}

}  // namespace wm::fuzz

WENDMARK_FUZZ_TARGET(basefix)
