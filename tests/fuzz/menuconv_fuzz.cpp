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

  const Trial t = trial(menuconv::kProgram, menuconv::run, args, slots, plan, false);
  const test::Outcome& o = t.run;
  Rules rules{kProgram,
              args.size() >= 2 ? std::vector{args[1]} : std::vector<std::string>{},
              {menuconv::kExitFailed}};

  Findings f;
  f.sound(t, rules);
  f.expect(o.status == menuconv::kExitConverted || o.status == menuconv::kExitFailed,
           "exit status " + std::to_string(o.status));
  if (args.size() < 2) {
    f.expect(o.status == menuconv::kExitFailed && o.out.empty() &&
                 o.err == test::menuconv::names_needed() && t.openings.empty(),
             "fewer than two names, yet not the line that says so alone");
    return f.str(o);
  }
  const auto oldname = opened_in(t, OpenMode::kUpdateNeverWritten);
  const auto newname = opened_in(t, OpenMode::kCreate);
  if (o.status == menuconv::kExitConverted) {
    // Converted: the new file holds the old one's records, as it was read,
    // and each record's first text was printed.
    const auto old = oldname ? contents(o.before, *oldname) : std::nullopt;
    f.expect(old && newname, "a conversion without the old file read and the new one made");
    if (old && newname) {
      f.expect(contents(o.after, *newname) == convert(*old),
               "the new file is not the old one's records converted");
      const std::size_t records = old->size() / kOldSize;
      std::string out = test::menuconv::loading(args[0]) + test::menuconv::writing(args[1]) +
                        test::menuconv::converting(records);
      for (std::size_t k = 0; k < records; ++k) {
        const auto from = old->begin() + static_cast<std::ptrdiff_t>(k * kOldSize + 131);
        out += test::menuconv::record(
            k + 1, std::string(from, std::find(from,
                                               old->begin() +
                                                   static_cast<std::ptrdiff_t>((k + 1) * kOldSize),
                                               std::uint8_t{0})));
      }
      f.expect(o.out == out, "stdout is not the conversion's");
    }
  } else {
    f.expect(!o.err.empty() || o.out.ends_with(test::menuconv::no_buffer()),
             "a failed conversion says nothing");
  }

  if (plan.io.armed) {
    rules.leftovers = [&](Findings& f, const Trial& failed, const Trial& sound,
                          const std::string&) {
      if (!newname) return;
      const auto now = contents(failed.run.after, *newname);
      const auto old = contents(failed.run.before, *newname);
      f.expect(now == old || test::new_over_old(now, old, contents(sound.run.after, *newname)),
               "a failed run left a new file that no conversion writes over the old one");
    };
    f.under_fault(plan, t, trial(menuconv::kProgram, menuconv::run, args, slots, plan, true),
                  rules);
  }
  return f.str(o);
}

}  // namespace wm::fuzz

WENDMARK_FUZZ_TARGET(menuconv)
