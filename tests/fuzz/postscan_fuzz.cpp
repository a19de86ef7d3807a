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
    const bool mine = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
      return equal_nocase(toname, name);
    });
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

  const Trial t = trial(postscan::kProgram, postscan::run, args, slots, plan, false);
  const test::Outcome& o = t.run;
  Rules rules{kProgram, {}, {postscan::kExitNoScan}};
  rules.cannot_open_note = [](const std::string& name) {
    return equal_nocase(name, "MSGINFO.BBS") || equal_nocase(name, "MSGHDR.BBS")
               ? test::postscan::cant_open(upper(name))
               : "";
  };

  Findings f;
  f.sound(t, rules);
  f.expect(o.status >= 0 && o.status <= 255, "exit status " + std::to_string(o.status));
  std::string username;
  for (std::size_t i = 0; i < args.size(); ++i) username += (i == 0 ? "" : " ") + args[i];
  if (username.size() > 127) username.resize(127);
  if (plan.io.armed) {
    rules.leftovers = [&](Findings& f, const Trial& failed, const Trial& sound,
                          const std::string&) {
      // The report closes the output; the name before it may hold any text.
      const std::string& whole = sound.run.out;
      const std::string not_found = test::postscan::cant_find(username);
      const std::size_t from = whole.starts_with(not_found) ? not_found.size() : 0;
      const auto report =
          std::min(whole.find("\r\n\nYou have ", from), whole.find("\r\nNo new mail found", from));
      f.expect(report == std::string::npos || failed.run.out.size() <= report,
               "a failed scan reports");
    };
    f.under_fault(plan, t, trial(postscan::kProgram, postscan::run, args, slots, plan, true),
                  rules);
  }
  if (username.empty()) {
    f.expect(o.status == 0 && o.out == test::postscan::usage() && o.err.empty(),
             "no name, yet not the usage text alone");
    f.expect(t.openings.empty(), "no name, yet a file opened");
    return f.str(o);
  }

  // The files as the run opened them: one it did not open, or that is no
  // regular file, it has done without.
  const auto file = [&](const char* fixed) -> std::optional<Bytes> {
    for (const auto& opening : t.openings) {
      if (opening.opened && equal_nocase(opening.name, fixed))
        return contents(o.before, opening.name);
    }
    return std::nullopt;
  };
  Expected e;
  find_user(file("USERS.BBS").value_or(Bytes{}), username, e);
  const std::string found = e.found ? "" : test::postscan::cant_find(username);
  // A report is the claim that the scan was made: of the headers and the
  // info as they were read, for the user's names as the user file gives
  // them.
  // Searched past the name, which may hold any text.
  const std::size_t report =
      o.out.find("\r\n\nYou have ", o.out.starts_with(found) ? found.size() : 0);
  const bool no_mail = o.out.ends_with(test::postscan::no_mail());
  if (report == std::string::npos && !no_mail) {
    f.expect(o.status == 0, "no report, yet exit status " + std::to_string(o.status));
    return f.str(o);
  }
  f.expect(o.out.starts_with(found), "the user lookup differs");
  const auto info = file("MSGINFO.BBS");
  const auto headers = file("MSGHDR.BBS");
  f.expect(info && headers, "a report without MSGINFO.BBS and MSGHDR.BBS read");
  if (!info || !headers) return f.str(o);
  const unsigned count = scan(*headers, get16(*info, 0), get16(*info, 2), e.names);
  f.expect(o.status == static_cast<int>(std::min(count, 255u)),
           "exit status " + std::to_string(o.status) + " for " + std::to_string(count) +
               " new messages");
  if (count > 0) {
    const std::string said = "\r\n\nYou have " + std::to_string(count) + " messages waiting";
    f.expect(report != std::string::npos && o.out.find(said, report) == report,
             "the report does not say " + std::to_string(count) + " messages");
  } else {
    f.expect(no_mail && report == std::string::npos, "no new mail, yet not that line");
  }
  return f.str(o);
}

}  // namespace wm::fuzz

WENDMARK_FUZZ_TARGET(postscan)
