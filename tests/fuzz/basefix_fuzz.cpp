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
  const std::size_t n = headers.size() / 187;
  Bytes idx;
  Bytes info(406, 0);
  info[0] = 1;
  info[2] = info[4] = static_cast<std::uint8_t>(n);
  info[3] = info[5] = static_cast<std::uint8_t>(n >> 8);
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint8_t board = headers[k * 187 + 26];
    idx.push_back(static_cast<std::uint8_t>(k + 1));
    idx.push_back(static_cast<std::uint8_t>((k + 1) >> 8));
    idx.push_back(board);
    if (board >= 1 && board <= 200) ++info[6 + 2 * (board - 1)];
  }
  return {idx, info};
}

}  // namespace

std::string basefix_one(std::span<const std::uint8_t> data) {
  Input in(data);
  const Plan plan = read_plan(in);
  std::vector<Slot> slots;
  for (const char* name : {"MSGHDR.BBS", "MSGIDX.BBS", "MSGINFO.BBS"}) slots.push_back(read_slot(in, name));
  const std::vector<std::string> args = in.words();

  const Trial t = trial(basefix::run, args, slots, plan, false);
  const Snapshot& before = t.before;
  const Outcome& o = t.outcome;
  const auto hdr = resolve(before, "MSGHDR.BBS");
  const auto idx = resolve(before, "MSGIDX.BBS");
  const auto info = resolve(before, "MSGINFO.BBS");

  // The run, step by step: the line it ends with, and what it writes.
  int status = basefix::kExitFailed;
  std::string line;
  std::vector<std::string> written;
  std::vector<std::string> created;
  std::optional<Bytes> want_idx;
  std::optional<Bytes> want_info;
  [&] {
    if (!hdr || !idx || !info) return;
    std::vector<std::string> seen;
    for (const std::string& name : {*hdr, *idx, *info}) {
      for (const std::string& earlier : seen) {
        if (same_file(before, earlier, name)) {
          line = same_file_line(kProgram, earlier, name, "nothing rebuilt");
          return;
        }
      }
      seen.push_back(name);
    }
    const Opening h = open_in(before, *hdr, Mode::kUpdate);
    if (!h.opened()) {
      line = refusal_line(kProgram, *hdr, h);
      return;
    }
    const Opening x = open_in(before, *idx, Mode::kCreate);
    if (!x.opened()) {
      line = refusal_line(kProgram, *idx, x);
      return;
    }
    const auto [index, msginfo] = rebuilt(*contents(before, *hdr));
    written.push_back(*idx);
    if (!x.created.empty()) created.push_back(x.created);
    want_idx = index;
    // The info may name the index just made: a link to it, or its very name.
    const auto entry = before.find(*info);
    if (!x.created.empty() && link_end(before, *info) == x.created &&
        (entry == before.end() || entry->second.leads == Entry::kNowhere)) {
      line = same_file_line(kProgram, *idx, *info, "nothing rebuilt");
      return;
    }
    const Opening i = open_in(before, *info, Mode::kCreate);
    if (!i.opened()) {
      line = refusal_line(kProgram, *info, i);
      return;
    }
    written.push_back(*info);
    if (!i.created.empty()) created.push_back(i.created);
    want_info = msginfo;
    status = basefix::kExitRebuilt;
  }();

  Findings f;
  f.expect(o.status == status, "exit status " + std::to_string(o.status) + ", not " + std::to_string(status));
  f.expect(o.out == "\r\n\xe5 Rebuilding Wendmark Message Index File", "stdout is not the banner");
  f.err_ends(o.err, line, "the rebuild");
  f.unchanged_but(before, t.after, written, created, hdr ? std::vector{*hdr} : std::vector<std::string>{});
  if (want_idx) f.expect(contents(t.after, *idx) == want_idx, "MSGIDX.BBS is not one record per header");
  if (want_info) f.expect(contents(t.after, *info) == want_info, "MSGINFO.BBS is not the base's info");

  if (plan.io.armed) {
    FaultRules rules{kProgram, basefix::kExitFailed, hdr ? std::vector{*hdr} : std::vector<std::string>{}};
    rules.leftovers = [&](Findings& f, const Trial& failed, const Trial& sound, const std::string&) {
      if (!idx || !info) return;
      const auto now_idx = contents(failed.after, *idx);
      const auto now_info = contents(failed.after, *info);
      const auto old_idx = contents(failed.before, *idx);
      const auto old_info = contents(failed.before, *info);
      f.expect(now_idx == old_idx || test::new_over_old(now_idx, old_idx, contents(sound.after, *idx)),
               "a failed rebuild left an index no rebuild writes over the old one");
      // Info that is a second name of the index changes with it.
      if (now_info != old_info && !same_file(failed.after, *idx, *info)) {
        f.expect(now_idx == contents(sound.after, *idx), "the info was rewritten before the index was whole");
        f.expect(test::new_over_old(now_info, old_info, contents(sound.after, *info)),
                 "a failed rebuild left info that is neither old nor new");
      }
    };
    f.under_fault(plan, t, trial(basefix::run, args, slots, plan, true), rules);
  }
  return f.str(o);
}

}  // namespace wm::fuzz

#ifdef WENDMARK_FUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return wm::fuzz::report(wm::fuzz::basefix_one({data, size}));
}
#endif
