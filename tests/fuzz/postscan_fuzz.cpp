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

constexpr std::size_t kUserSize = 1016;
constexpr std::size_t kHeaderSize = 187;

struct Expected {
  std::vector<std::string> names;
  bool found = false;
  unsigned count = 0;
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
  const HeapPlan heap = read_heap_plan(in);
  std::vector<Slot> slots;
  for (const char* name : {"USERS.BBS", "MSGINFO.BBS", "MESSAGES.RA", "MSGHDR.BBS"}) {
    slots.push_back(read_slot(in, name, false));
  }
  const std::vector<std::string> args = in.words();

  Sandbox box;
  for (const Slot& s : slots) box.place(s);
  const Snapshot before = box.snapshot();
  // A file that cannot be read, or whose name is ambiguous, counts as absent.
  const auto readable = [&](const char* fixed) -> const Bytes* {
    const auto name = resolve(before, fixed);
    return name && can_read(before, *name) ? &before.at(*name).bytes : nullptr;
  };
  const Bytes* users = readable("USERS.BBS");
  const Bytes* info = readable("MSGINFO.BBS");
  const Bytes* headers = readable("MSGHDR.BBS");

  const Outcome o = run(postscan::run, args, heap);
  const Snapshot after = box.snapshot();

  Findings f;
  f.unchanged_but(before, after, {}, {});
  f.expect(o.status >= 0 && o.status <= 255, "exit status " + std::to_string(o.status));
  f.expect(only_ambiguity_lines(o.err), "stderr: " + o.err);

  std::string username;
  for (std::size_t i = 0; i < args.size(); ++i) username += (i == 0 ? "" : " ") + args[i];
  if (username.size() > 127) username.resize(127);
  if (username.empty()) {
    f.expect(o.status == 0 && o.out.find("Checking") == std::string::npos,
             "no name, yet a scan");
    return f.str(o);
  }

  Expected e;
  find_user(users != nullptr ? *users : Bytes{}, username, e);
  // What follows the lookup; the name itself may hold any text.
  const std::string lookup = e.found ? "" : "Can't find user " + username + "\n";
  f.expect(o.out.rfind(lookup, 0) == 0, "the user lookup differs");
  const std::string rest = o.out.substr(std::min(lookup.size(), o.out.size()));
  if (info == nullptr) {
    f.expect(o.status == 0 && rest.find("MSGINFO.BBS") != std::string::npos &&
                 rest.find("Checking") == std::string::npos,
             "MSGINFO.BBS unreadable, yet no message or a scan");
    return f.str(o);
  }
  if (!heap.allows(200)) {
    f.expect(o.status == 0 && rest == "Can't allocate memory for boards",
             "no memory for the area table, yet no message");
    return f.str(o);
  }
  if (!heap.allows(400)) {
    f.expect(o.status == 0 && std::string_view(rest).ends_with("Can't allocate memory for mailboxes\n"),
             "no memory for the mailboxes, yet no message");
    return f.str(o);
  }
  if (headers == nullptr) {
    f.expect(o.status == 0 && rest.find("MSGHDR.BBS") != std::string::npos,
             "MSGHDR.BBS unreadable, yet no message");
    return f.str(o);
  }

  const unsigned count = scan(*headers, get16(*info, 0), get16(*info, 2), e.names);
  f.expect(o.status == static_cast<int>(std::min(count, 255u)),
           "exit status " + std::to_string(o.status) + " for " + std::to_string(count) +
               " new messages");
  const std::string said = count > 0 ? "\r\n\nYou have " + std::to_string(count) + " messages waiting"
                                     : "\r\nNo new mail found addressed to you ...\r\n";
  f.expect(rest.find(said) != std::string::npos, "the report does not say " + said);
  return f.str(o);
}

}  // namespace wm::fuzz

#ifdef WENDMARK_FUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return wm::fuzz::report(wm::fuzz::postscan_one({data, size}));
}
#endif
