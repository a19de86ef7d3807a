// roster under any user file and any command line: USERS.BBS is never
// changed, and the exit status is the number of users listed, capped.
//
// Which users a pattern lists is worked out here a second time, straight
// from the rules of the search.
#include <algorithm>

#include "roster/roster.h"
#include "tests/fuzz/harness.h"

namespace wm::fuzz {

namespace {

constexpr char kProgram[] = "roster";
constexpr std::size_t kUserSize = 1016;

// A string[35] at `field` of a record copy, terminated as roster terminates
// it, read up to its first zero byte.
std::string terminated(Bytes& rec, std::size_t field) {
  rec[field + 35] = 0;
  if (rec[field] < 35) rec[field + 1 + rec[field]] = 0;
  return text(rec, field + 1, 35);
}

// The users that `args` list from `users`.
std::uint64_t listed(const Bytes& users, const std::vector<std::string>& args) {
  const std::uint64_t records = users.size() / kUserSize;
  if (args.empty()) return records;
  std::string compare = args.front();
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] != "-p") compare += " " + args[i];
  }
  if (compare.size() > 79) compare.resize(79);
  compare = upper(compare);
  if (compare == "*") return records;
  std::uint64_t count = 0;
  for (std::uint64_t k = 0; k < records; ++k) {
    Bytes rec(users.begin() + static_cast<std::ptrdiff_t>(k * kUserSize),
              users.begin() + static_cast<std::ptrdiff_t>((k + 1) * kUserSize));
    const std::string fields[] = {upper(terminated(rec, 0)), upper(terminated(rec, 36)),
                                  text(rec, 388, 12), text(rec, 404, 12)};
    if (std::any_of(std::begin(fields), std::end(fields),
                    [&](const std::string& s) { return s.find(compare) != std::string::npos; })) {
      ++count;
    }
  }
  return count;
}

}  // namespace

std::string roster_one(std::span<const std::uint8_t> data) {
  Input in(data);
  const Plan plan = read_plan(in);
  const std::vector<Slot> slots = {read_slot(in, "USERS.BBS")};
  const std::vector<std::string> args = in.words();

  const Trial t = trial(roster::kProgram, roster::run, args, slots, plan, false);
  const test::Outcome& o = t.run;
  Rules rules{kProgram, {}, {roster::kExitFailed, roster::kExitNoUserFile}};
  rules.cannot_open_note = [](const std::string&) { return test::roster::not_found(); };

  Findings f;
  f.sound(t, rules);
  f.expect(o.err.starts_with(test::roster::banner()), "stderr does not start with the banner");
  if (plan.io.armed) {
    rules.leftovers = [](Findings& f, const Trial& failed, const Trial& sound, const std::string&) {
      // The closing line ends the output; the users listed before it may
      // hold any text.
      const std::string& whole = sound.run.out;
      const auto closing = std::min(whole.rfind("\r\nFound "), whole.rfind("\r\nNo users found"));
      f.expect(closing == std::string::npos || failed.run.out.size() <= closing,
               "a failed listing has its closing line");
    };
    f.under_fault(plan, t, trial(roster::kProgram, roster::run, args, slots, plan, true), rules);
  }

  if (!args.empty() && args.front() == "?") {
    f.expect(o.status == 0 && o.out == test::roster::usage() && o.err == test::roster::banner(),
             "no usage text");
    f.expect(t.openings.empty(), "USERS.BBS opened for the usage text");
    return f.str(o);
  }
  // The listing, of the file as it was opened: the users the pattern
  // lists, and their count.
  const auto name = opened_in(t, OpenMode::kUpdateNeverWritten);
  const auto users = name ? contents(o.before, *name) : std::nullopt;
  if (!users) {
    f.expect(o.status == roster::kExitNoUserFile && o.out == test::roster::not_found(),
             "no USERS.BBS to read, yet not \"not found\"");
    f.expect(o.err != test::roster::banner(), "no USERS.BBS to read, and no line says why");
    return f.str(o);
  }
  const std::uint64_t count = listed(*users, args);
  f.expect(o.status == static_cast<int>(std::min<std::uint64_t>(count, 255)),
           "exit status " + std::to_string(o.status) + " for " + std::to_string(count) +
               " users listed");
  f.expect(std::string_view(o.out).ends_with(test::roster::closing(count)),
           "the closing line is not" + test::roster::closing(count));
  return f.str(o);
}

}  // namespace wm::fuzz

WENDMARK_FUZZ_TARGET(roster)
