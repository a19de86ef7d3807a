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
const std::string kBanner =
    "\r\nRoster for Wendmark 80a release\r\nFrom the Wendmark sysop utilities project\r\n";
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

  const Trial t = trial(roster::run, args, slots, plan, false);
  const Snapshot& before = t.before;
  const Outcome& o = t.outcome;
  const auto name = resolve(before, "USERS.BBS");
  const std::vector<std::string> only_read = name ? std::vector{*name} : std::vector<std::string>{};

  Findings f;
  f.unchanged_but(before, t.after, {}, {}, only_read);
  if (plan.io.armed) {
    FaultRules rules{kProgram, roster::kExitFailed, only_read};
    rules.leftovers = [](Findings& f, const Trial& failed, const Trial& sound, const std::string&) {
      // The closing line ends the output; the users listed before it may
      // hold any text.
      const std::string& whole = sound.outcome.out;
      const auto closing = std::min(whole.rfind("\r\nFound "), whole.rfind("\r\nNo users found"));
      f.expect(closing == std::string::npos || failed.outcome.out.size() <= closing,
               "a failed listing has its closing line");
    };
    f.under_fault(plan, t, trial(roster::run, args, slots, plan, true), rules);
  }

  if (!args.empty() && args.front() == "?") {
    f.expect(o.status == 0 && o.out.starts_with("\r\nFormat: ROSTER") && o.err == kBanner, "no usage text");
    return f.str(o);
  }
  const Opening opening = name ? open_in(before, *name, Mode::kUpdate) : Opening{};
  if (!opening.opened()) {
    const std::string why = name ? open_line(kProgram, *name, opening) : ambiguity_line(before, "USERS.BBS");
    f.expect(o.status == 1 && o.out == "\nUSERS.BBS not found." && o.err == kBanner + why,
             "unusable USERS.BBS, yet not \"not found\" and " + (why.empty() ? "the banner alone" : why));
    return f.str(o);
  }
  const std::uint64_t count = listed(*contents(before, *name), args);
  f.expect(o.status == static_cast<int>(std::min<std::uint64_t>(count, 255)),
           "exit status " + std::to_string(o.status) + " for " + std::to_string(count) +
               " users listed");
  const std::string closing = count > 0 ? "\r\nFound " + std::to_string(count) +
                                              " users in user database"
                                        : "\r\nNo users found";
  f.expect(std::string_view(o.out).ends_with(closing), "the closing line is not" + closing);
  f.expect(without_size_notes(o.err) == kBanner, "stderr is not the banner alone");
  return f.str(o);
}

}  // namespace wm::fuzz

#ifdef WENDMARK_FUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return wm::fuzz::report(wm::fuzz::roster_one({data, size}));
}
#endif
