// menuconv under any old menu file and any pair of names: only the new file
// changes, and a run that reports success wrote it whole and right.
//
// The tail of the input is read as bytes, each choosing one command-line
// name (at most three) from a fixed list: a name the input makes up could
// point anywhere on the machine, and menuconv creates what it is told to.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "menuconv/menuconv.h"
#include "tests/fuzz/harness.h"

namespace wm::fuzz {

namespace {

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
  const HeapPlan heap = read_heap_plan(in);
  const Slot old_slot = read_slot(in, "OLD.MNU", false);
  const Slot new_slot = read_slot(in, "NEW.MNU", true);
  std::vector<std::string> args;
  for (const std::uint8_t b : in.take(3)) args.emplace_back(kNames[b % std::size(kNames)]);

  Sandbox box;
  box.place(old_slot);
  box.place(new_slot);
  const Snapshot before = box.snapshot();

  const Outcome o = run(menuconv::run, args, heap);
  const Snapshot after = box.snapshot();

  Findings f;
  f.expect(o.status == menuconv::kExitConverted || o.status == menuconv::kExitFailed,
           "exit status " + std::to_string(o.status));
  if (args.size() < 2) {
    f.unchanged_but(before, after, {}, {});
    f.expect(o.status == menuconv::kExitFailed && o.out.empty() &&
                 o.err == "two file names needed (oldmenu - newmenu) \r\n",
             "fewer than two names, yet not the message");
    return f.str(o);
  }
  const std::string& old = args[0];
  const std::string& neu = args[1];
  const bool new_here = neu != kDevFull;
  f.unchanged_but(before, after, new_here ? std::vector{neu} : std::vector<std::string>{},
                  new_here && before.count(neu) == 0 ? std::vector{neu} : std::vector<std::string>{});
  std::error_code ec;
  const bool same = std::filesystem::equivalent(old, neu, ec);

  const auto outcome = [&](int status, const std::string& out, const std::string& what,
                           bool says_why = false) {
    f.expect(o.status == status, what + ": exit status " + std::to_string(o.status));
    f.expect(o.out == out, what + ": the output differs");
    f.expect(o.err.empty() != says_why, what + ": stderr");
  };
  if (old != kDevFull && !can_update(before, old)) {
    outcome(menuconv::kExitFailed, "", "old file unusable");
    return f.str(o);
  }
  const Bytes oldbytes = old == kDevFull ? Bytes{} : before.at(old).bytes;
  const std::size_t records = oldbytes.size() / kOldSize;
  std::string out = "\r\nLoading menu: " + old + " ... \r\nsize of RA2MENU = 464\r\nsize of MENU = 167";
  if (oldbytes.size() % kOldSize != 0) {
    outcome(menuconv::kExitFailed, out + "Not a valid menu file", "old file of a bad length");
    return f.str(o);
  }
  if (same) {
    // Creating the new file would empty the old one under it.
    outcome(menuconv::kExitFailed, out, "one file named twice", true);
    return f.str(o);
  }
  if (new_here && !can_create(before, neu)) {
    outcome(menuconv::kExitFailed, out, "new file cannot be created");
    return f.str(o);
  }
  out += "\r\nWriting menu: " + neu + " ... ";
  const auto new_holds = [&](const Bytes& want, const std::string& what) {
    if (!new_here || is_dev_full(before, neu)) return;
    const auto it = after.find(neu);
    f.expect(it != after.end() && it->second.type == Entry::kRegular && it->second.bytes == want,
             what + ": the new file is not " + std::to_string(want.size()) + " bytes of MENU records");
  };
  if (!heap.allows(2)) {
    outcome(menuconv::kExitFailed, out + "calloc problem", "no memory");
    new_holds({}, "no memory");
    return f.str(o);
  }
  out += "\r\nconverting " + std::to_string(records) + " records ";
  for (std::size_t k = 0; k < records; ++k) {
    out += " record #" + std::to_string(k + 1);
    const std::size_t from = k * kOldSize + 131;
    const auto end = std::find(oldbytes.begin() + static_cast<std::ptrdiff_t>(from),
                               oldbytes.begin() + static_cast<std::ptrdiff_t>((k + 1) * kOldSize),
                               std::uint8_t{0});
    out.append(oldbytes.begin() + static_cast<std::ptrdiff_t>(from), end);
  }
  const bool full = !new_here || is_dev_full(before, neu);
  outcome(full && records > 0 ? menuconv::kExitFailed : menuconv::kExitConverted, out,
          full ? "conversion onto a full disk" : "conversion");
  const Bytes want = convert(oldbytes);
  new_holds(want, "conversion of " + std::to_string(records) + " records");
  return f.str(o);
}

}  // namespace wm::fuzz

#ifdef WENDMARK_FUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return wm::fuzz::report(wm::fuzz::menuconv_one({data, size}));
}
#endif
