// menuconv under any old menu file and any pair of names: only the new file
// changes, and a run that reports success wrote it whole and right.
//
// The tail of the input is read as bytes, each choosing one command-line
// name (at most three) from a fixed list: a name the input makes up could
// point anywhere on the machine, and menuconv creates what it is told to.
#include <algorithm>

#include "menuconv/menuconv.h"
#include "tests/fuzz/harness.h"
#include "tests/support/leftovers.h"

namespace wm::fuzz {

namespace {

constexpr char kProgram[] = "menuconv";
constexpr std::size_t kOldSize = 464;
constexpr char kDevFull[] = "/dev/full";
const char* const kNames[] = {"OLD.MNU", "NEW.MNU", "old.mnu", kDevFull};

// `n` bytes of `from` at `at` up to and including the first zero, then zeros.
void bounded(const Bytes& from, std::size_t at, std::size_t n, Bytes& to) {
  bool ended = false;
  for (std::size_t i = 0; i < n; ++i) {
    to.push_back(ended ? 0 : from[at + i]);
    ended = ended || from[at + i] == 0;
  }
}

// The MENU records, 167 bytes each, that the records of `old` become.
Bytes convert(const Bytes& old) {
  Bytes out;
  for (std::size_t at = 0; at + kOldSize <= old.size(); at += kOldSize) {
    const Bytes r(old.begin() + static_cast<std::ptrdiff_t>(at),
                  old.begin() + static_cast<std::ptrdiff_t>(at + kOldSize));
    out.insert(out.end(), {r[0], r[1], r[2], r[9], r[10], r[11], r[12]});
    bounded(r, 131, 75, out);
    out.insert(out.end(), {0, r[268]});
    bounded(r, 276, 80, out);
    out.insert(out.end(), {0, r[412], r[413]});
  }
  return out;
}

}  // namespace

std::string menuconv_one(std::span<const std::uint8_t> data) {
  Input in(data);
  const Plan plan = read_plan(in);
  const std::vector<Slot> slots = {read_slot(in, "OLD.MNU"), read_slot(in, "NEW.MNU")};
  std::vector<std::string> args;
  for (const std::uint8_t b : in.take(3)) args.emplace_back(kNames[b % std::size(kNames)]);

  const Trial t = trial(menuconv::run, args, slots, plan, false);
  const Snapshot& before = t.before;
  const Outcome& o = t.outcome;
  const auto here = [](const std::string& name) { return name != kDevFull; };

  // The run, step by step: what it prints, and what the new file holds.
  int status = menuconv::kExitFailed;
  std::string out;
  std::string err;
  std::vector<std::string> written;
  std::vector<std::string> created;
  std::optional<Bytes> want;
  [&] {
    if (args.size() < 2) {
      err = "two file names needed (oldmenu - newmenu) \r\n";
      return;
    }
    const std::string& old = args[0];
    const std::string& neu = args[1];
    const Opening from = open_in(before, old, Mode::kUpdate);
    if (!from.opened()) {
      err = refusal_line(kProgram, old, from);
      return;
    }
    const Bytes oldbytes = *contents(before, old);
    out = "\r\nLoading menu: " + old + " ... \r\nsize of RA2MENU = 464\r\nsize of MENU = 167";
    if (oldbytes.size() % kOldSize != 0) {
      out += "Not a valid menu file";
      return;
    }
    // Creating the new file would empty the old one under it.
    if (same_file(before, old, neu)) {
      err = same_file_line(kProgram, old, neu, "nothing converted");
      return;
    }
    const Opening to = open_in(before, neu, Mode::kCreate);
    if (!to.opened()) {
      err = refusal_line(kProgram, neu, to);
      return;
    }
    written.push_back(neu);
    if (!to.created.empty()) created.push_back(to.created);
    out += "\r\nWriting menu: " + neu + " ... ";
    if (!plan.heap.allows(2)) {
      // Nothing converted, nothing written: a file there keeps its bytes.
      out += "calloc problem";
      want = contents(before, neu).value_or(Bytes{});
      return;
    }
    const std::size_t records = oldbytes.size() / kOldSize;
    out += "\r\nconverting " + std::to_string(records) + " records ";
    for (std::size_t k = 0; k < records; ++k) {
      out += " record #" + std::to_string(k + 1);
      const auto from = oldbytes.begin() + static_cast<std::ptrdiff_t>(k * kOldSize + 131);
      out.append(from, std::find(from, oldbytes.begin() + static_cast<std::ptrdiff_t>((k + 1) * kOldSize),
                                 std::uint8_t{0}));
    }
    status = menuconv::kExitConverted;
    want = convert(oldbytes);
  }();

  Findings f;
  f.expect(o.status == status, "exit status " + std::to_string(o.status) + ", not " + std::to_string(status));
  f.expect(o.out == out, "stdout differs");
  f.expect(o.err == err, "stderr is not \"" + err + "\"");
  const std::vector<std::string> only_read =
      args.size() >= 2 && here(args[0]) ? std::vector{args[0]} : std::vector<std::string>{};
  f.unchanged_but(before, t.after, written, created, only_read);
  if (want) f.expect(contents(t.after, args[1]) == want, "the new file is not the old one's records converted");

  if (plan.io.armed) {
    FaultRules rules{kProgram, menuconv::kExitFailed, only_read};
    rules.leftovers = [&](Findings& f, const Trial& failed, const Trial& sound, const std::string&) {
      if (written.empty()) return;
      const auto now = contents(failed.after, args[1]);
      const auto old = contents(failed.before, args[1]);
      f.expect(now == old || test::new_over_old(now, old, contents(sound.after, args[1])),
               "a failed run left a new file that no conversion writes over the old one");
    };
    f.under_fault(plan, t, trial(menuconv::run, args, slots, plan, true), rules);
  }
  return f.str(o);
}

}  // namespace wm::fuzz

#ifdef WENDMARK_FUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return wm::fuzz::report(wm::fuzz::menuconv_one({data, size}));
}
#endif
