// cfgsync under any area file and CONFIG.BBS: MESSAGES.RA never changes,
// CONFIG.BBS only in its board table, and a run that reports success wrote
// the whole table right.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cfgsync/cfgsync.h"
#include "tests/fuzz/harness.h"

namespace wm::fuzz {

namespace {

constexpr std::size_t kAreaSize = 224;
constexpr std::size_t kBoardSize = 39;
constexpr std::size_t kHead = 1911;
constexpr std::size_t kEnd = kHead + 200 * kBoardSize;  // 9711
const std::string kUpdating = "\r\nUpdating message information in CONFIG.BBS . . .";
const std::string kCreating = "\r\nCreating QuickBBS configuration file CONFIG.BBS . . .";

// The board table that the first 200 records of `areas` give.
Bytes board_table(const Bytes& areas) {
  Bytes table;
  for (std::size_t n = 0; n < 200; ++n) {
    Bytes a(kAreaSize, 0);
    for (std::size_t i = 0; i < kAreaSize && n * kAreaSize + i < areas.size(); ++i) {
      a[i] = areas[n * kAreaSize + i];
    }
    Bytes q(kBoardSize, 0);
    const std::size_t len = std::min<std::size_t>(a[4], 16);
    q[0] = static_cast<std::uint8_t>(len);
    std::copy_n(a.begin() + 5, len, q.begin() + 1);
    q[17] = a[45] == 2 ? 3 : a[45];
    q[18] = a[46];
    q[19] = (a[47] & 0x02) != 0 ? 1 : 0;
    q[20] = (a[47] & 0x08) != 0 ? 1 : 0;
    // The worked byte map: words at 21, 27 and 33, the 4-byte runs between.
    const std::size_t from[] = {52, 53, 54, 55, 56, 57, 62, 63, 60, 61,
                                62, 63, 72, 73, 66, 67, 68, 69};
    for (std::size_t i = 0; i < std::size(from); ++i) q[21 + i] = a[from[i]];
    table.insert(table.end(), q.begin(), q.end());
  }
  return table;
}

}  // namespace

std::string cfgsync_one(std::span<const std::uint8_t> data) {
  Input in(data);
  const HeapPlan heap = read_heap_plan(in);
  const Slot areas = read_slot(in, "MESSAGES.RA", false);
  const Slot config = read_slot(in, "CONFIG.BBS", true);
  const std::vector<std::string> args = in.words();

  Sandbox box;
  box.place(areas);
  box.place(config);
  const Snapshot before = box.snapshot();
  const auto areas_name = resolve(before, areas.fixed);
  const auto config_name = resolve(before, config.fixed);

  const Outcome o = run(cfgsync::run, args, heap);
  const Snapshot after = box.snapshot();

  Findings f;
  std::vector<std::string> written;
  std::vector<std::string> created;
  if (config_name) {
    written.push_back(*config_name);
    if (before.count(*config_name) == 0) created.push_back(*config_name);
  }
  f.unchanged_but(before, after, written, created);
  f.expect(o.status == cfgsync::kExitWritten || o.status == cfgsync::kExitFailed,
           "exit status " + std::to_string(o.status));

  // Every failure before CONFIG.BBS is opened prints nothing on stdout and
  // leaves it as it was.
  const auto refused = [&](const std::string& err_tail, const std::string& what) {
    f.expect(o.status == cfgsync::kExitFailed, what + ", yet exit status " + std::to_string(o.status));
    f.expect(o.out.empty(), what + ", yet stdout: " + o.out);
    f.expect(std::string_view(o.err).ends_with(err_tail) && only_ambiguity_lines(o.err.substr(0, o.err.size() - err_tail.size())),
             what + ", yet stderr: " + o.err);
    f.expect(untouched(before, after, config_name), what + ", yet CONFIG.BBS touched");
  };
  if (!areas_name || !can_update(before, *areas_name)) {
    refused("", "MESSAGES.RA unusable");
    return f.str(o);
  }
  const std::string enomem = std::string(": ") + std::strerror(ENOMEM) + "\n";
  if (!heap.allows(200)) {
    refused("Can't allocate memory for msgboards" + enomem, "no memory for the areas");
    return f.str(o);
  }
  if (!heap.allows(400)) {
    refused("Can't allocate memory for qboards" + enomem, "no memory for the boards");
    return f.str(o);
  }
  if (!config_name) {
    refused("", "CONFIG.BBS ambiguous");
    return f.str(o);
  }
  const bool exists = before.count(*config_name) != 0;
  if (exists ? !can_update(before, *config_name) : !can_create(before, *config_name)) {
    refused("", "CONFIG.BBS can be neither opened nor created");
    return f.str(o);
  }
  f.expect(o.err.empty(), "stderr: " + o.err);
  f.expect(o.out == (exists ? kUpdating : kCreating), "stdout: " + o.out);
  if (is_dev_full(before, *config_name)) {
    f.expect(o.status == cfgsync::kExitFailed, "success reported onto a full disk");
    return f.str(o);
  }
  f.expect(o.status == cfgsync::kExitWritten, "failure reported over sound files");

  // The head and whatever lies past the table are as they were; a gap
  // between a short head and the table reads as zeros.
  Bytes want = exists ? before.at(*config_name).bytes : Bytes{};
  const std::size_t old_size = want.size();
  if (!exists) want.resize(kHead, 0);
  want.resize(std::max(old_size, kEnd), 0);
  const Bytes table = board_table(before.at(*areas_name).bytes);
  std::copy(table.begin(), table.end(), want.begin() + kHead);
  const auto it = after.find(*config_name);
  f.expect(it != after.end() && it->second.type == Entry::kRegular && it->second.bytes == want,
           "CONFIG.BBS of " + std::to_string(old_size) +
               " bytes is not its old head and tail around the new board table");
  return f.str(o);
}

}  // namespace wm::fuzz

#ifdef WENDMARK_FUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return wm::fuzz::report(wm::fuzz::cfgsync_one({data, size}));
}
#endif
