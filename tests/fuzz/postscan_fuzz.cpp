// postscan under any user file, message base and area file: it changes no
// file, and its exit status is the count of new messages it finds, capped.
//
// The count is worked out here a second time, straight from the rules of
// the scan, so a run that reports a different count is a finding.
#include <algorithm>
#include <array>

#include "postscan/postscan.h"
#include "tests/fuzz/harness.h"

namespace wm::fuzz {

namespace {

constexpr char kProgram[] = "postscan";
constexpr const char* kFiles[] = {"USERS.BBS", "MSGINFO.BBS", "MESSAGES.RA", "MSGHDR.BBS"};
const std::string kUsage =
    "\r\nUsage: postscan <user name>\r\nA user name is needed, for example: postscan John Smith";
constexpr std::size_t kUserSize = 1016;
constexpr std::size_t kHeaderSize = 187;

struct Expected {
  std::vector<std::string> names;
  bool found = false;
};

// The user's names as start-up takes them: the first record whose name run
// equals `username`, its non-empty runs; else `username` alone.
void find_user(const Bytes& users, const std::string& username, Expected& e) {
  for (std::size_t at = 0; at + kUserSize <= users.size(); at += kUserSize) {
    if (!equal_nocase(text(users, at + 1, 35), username)) continue;
    e.found = true;
    for (const std::size_t field : {1, 63, 267}) {
      std::string run = text(users, at + field, 35);
      if (!run.empty()) e.names.push_back(std::move(run));
    }
    return;
  }
  e.names = {username};
}

// The new messages of the scan over `headers` from `low` to `high`.
unsigned scan(const Bytes& headers, std::uint16_t low, std::uint16_t high,
              const std::vector<std::string>& names) {
  std::array<unsigned, 200> per_board{};
  unsigned total = 0;
  for (std::uint32_t n = low; n <= high; ++n) {
    if (n == 0 || (n - 1) * kHeaderSize + kHeaderSize > headers.size()) continue;
    Bytes h(headers.begin() + static_cast<std::ptrdiff_t>((n - 1) * kHeaderSize),
            headers.begin() + static_cast<std::ptrdiff_t>(n * kHeaderSize));
    if ((h[24] & 0x10) != 0) continue;
    h[77] = 0;
    if (h[42] < 35) h[43 + h[42]] = 0;
    const std::string toname = text(h, 43, 35);
    const bool mine = std::any_of(names.begin(), names.end(),
                                  [&](const std::string& name) { return equal_nocase(toname, name); });
    const std::uint8_t board = h[26];
    if (mine && board >= 1 && board <= 200 && per_board[board - 1] < 99) {
      ++per_board[board - 1];
      ++total;
    }
  }
  return total;
}

}  // namespace

std::string postscan_one(std::span<const std::uint8_t> data) {
  Input in(data);
  const Plan plan = read_plan(in);
  std::vector<Slot> slots;
  for (const char* name : kFiles) slots.push_back(read_slot(in, name));
  const std::vector<std::string> args = in.words();

  const Trial t = trial(postscan::run, args, slots, plan, false);
  const Snapshot& before = t.before;
  const Outcome& o = t.outcome;
  std::vector<std::string> only_read;
  for (const char* name : kFiles) {
    if (const auto found = resolve(before, name)) only_read.push_back(*found);
  }

  Findings f;
  f.unchanged_but(before, t.after, {}, {}, only_read);
  f.expect(o.status >= 0 && o.status <= 255, "exit status " + std::to_string(o.status));
  std::string username;
  for (std::size_t i = 0; i < args.size(); ++i) username += (i == 0 ? "" : " ") + args[i];
  if (username.size() > 127) username.resize(127);
  if (plan.io.armed) {
    FaultRules rules{kProgram, postscan::kExitNoScan, only_read};
    rules.leftovers = [&](Findings& f, const Trial& failed, const Trial& sound, const std::string&) {
      // The report closes the output; the name before it may hold any text.
      const std::string& whole = sound.outcome.out;
      const std::string not_found = "Can't find user " + username + "\n";
      const std::size_t from = whole.starts_with(not_found) ? not_found.size() : 0;
      const auto report = std::min(whole.find("\r\n\nYou have ", from), whole.find("\r\nNo new mail found", from));
      f.expect(report == std::string::npos || failed.outcome.out.size() <= report, "a failed scan reports");
    };
    f.under_fault(plan, t, trial(postscan::run, args, slots, plan, true), rules);
  }
  if (username.empty()) {
    f.expect(o.status == 0 && o.out == kUsage && o.err.empty(), "no name, yet not the usage text alone");
    return f.str(o);
  }

  // Each file as the run looks it up, in order, with its line on stderr:
  // one that cannot be had counts as absent.
  std::string err;
  // A file that is there but cannot be opened ends the run: no report.
  bool unopenable = false;
  const auto lookup = [&](const char* fixed) -> std::optional<Bytes> {
    const auto name = resolve(before, fixed);
    if (!name) {
      err += ambiguity_line(before, fixed);
      return std::nullopt;
    }
    const Opening opening = open_in(before, *name, Mode::kRead);
    err += open_line(kProgram, *name, opening);
    unopenable = opening.result == Opening::kCannotOpen && opening.error != ENOENT;
    return opening.opened() ? contents(before, *name) : std::nullopt;
  };
  const auto ends = [&](int status, std::string_view tail, const std::string& what) {
    f.expect(o.status == status, what + ", yet exit status " + std::to_string(o.status));
    f.expect(std::string_view(o.out).ends_with(tail), what + ", yet stdout does not end \"" + std::string(tail) + "\"");
    f.expect(without_size_notes(o.err) == err, what + ", yet stderr is not \"" + err + "\"");
  };

  Expected e;
  const auto users = lookup("USERS.BBS");
  if (unopenable) {
    f.expect(o.out.empty(), "USERS.BBS cannot be opened, yet stdout is not empty");
    ends(0, "", "USERS.BBS cannot be opened");
    return f.str(o);
  }
  find_user(users.value_or(Bytes{}), username, e);
  // What follows the lookup; the name itself may hold any text.
  const std::string found = e.found ? "" : "Can't find user " + username + "\n";
  f.expect(o.out.starts_with(found), "the user lookup differs");
  const std::string rest = o.out.substr(std::min(found.size(), o.out.size()));
  const auto info = lookup("MSGINFO.BBS");
  if (!info) {
    f.expect(rest == "\r\nCan't open MSGINFO.BBS", "no MSGINFO.BBS, yet not that message alone");
    ends(0, "", "no MSGINFO.BBS");
    return f.str(o);
  }
  lookup("MESSAGES.RA");
  if (unopenable) {
    f.expect(rest.empty(), "MESSAGES.RA cannot be opened, yet more than the user lookup is printed");
    ends(0, "", "MESSAGES.RA cannot be opened");
    return f.str(o);
  }
  if (!plan.heap.allows(1)) {
    f.expect(rest == "Can't allocate memory for boards", "no memory for the area table, yet not that message alone");
    ends(0, "", "no memory for the area table");
    return f.str(o);
  }
  if (!plan.heap.allows(2)) {
    ends(0, "Can't allocate memory for mailboxes\n", "no memory for the mailboxes");
    return f.str(o);
  }
  const auto headers = lookup("MSGHDR.BBS");
  if (!headers) {
    ends(0, "\r\nCan't open MSGHDR.BBS", "no MSGHDR.BBS");
    return f.str(o);
  }

  const unsigned count = scan(*headers, get16(*info, 0), get16(*info, 2), e.names);
  const std::string said = count > 0 ? "\r\n\nYou have " + std::to_string(count) + " messages waiting"
                                     : "\r\nNo new mail found addressed to you ...\r\n";
  f.expect(rest.find(said) != std::string::npos, "the report does not say " + said);
  ends(static_cast<int>(std::min(count, 255u)), count > 0 ? "" : said,
       std::to_string(count) + " new messages");
  return f.str(o);
}

}  // namespace wm::fuzz

#ifdef WENDMARK_FUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return wm::fuzz::report(wm::fuzz::postscan_one({data, size}));
}
#endif
