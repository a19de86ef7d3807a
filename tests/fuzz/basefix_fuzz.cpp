// basefix under any message base: only MSGIDX.BBS and MSGINFO.BBS change,
// and a run that reports success has written both whole and right.
#include "basefix/basefix.h"
#include "tests/fuzz/harness.h"

namespace wm::fuzz {

std::string basefix_one(std::span<const std::uint8_t> data) {
  Input in(data);
  const HeapPlan heap = read_heap_plan(in);
  const Slot hdr = read_slot(in, "MSGHDR.BBS", false);
  const Slot idx = read_slot(in, "MSGIDX.BBS", true);
  const Slot info = read_slot(in, "MSGINFO.BBS", true);
  const std::vector<std::string> args = in.words();

  Sandbox box;
  for (const Slot* s : {&hdr, &idx, &info}) box.place(*s);
  const Snapshot before = box.snapshot();
  const auto hdr_name = resolve(before, hdr.fixed);
  const auto idx_name = resolve(before, idx.fixed);
  const auto info_name = resolve(before, info.fixed);

  const Outcome o = run(basefix::run, args, heap);
  const Snapshot after = box.snapshot();

  Findings f;
  std::vector<std::string> written;
  std::vector<std::string> created;
  for (const auto& name : {idx_name, info_name}) {
    if (!name) continue;
    written.push_back(*name);
    if (before.count(*name) == 0) created.push_back(*name);
  }
  f.unchanged_but(before, after, written, created);
  f.expect(o.status == basefix::kExitRebuilt || o.status == basefix::kExitFailed,
           "exit status " + std::to_string(o.status));
  f.expect(o.out == "\r\n\xe5 Rebuilding Wendmark Message Index File", "stdout is not the banner");
  f.expect(only_ambiguity_lines(o.err), "stderr: " + o.err);

  // What the rebuild must have written, from the headers as they stood.
  const bool hdr_ok = hdr_name && can_update(before, *hdr_name);
  const Bytes headers = hdr_ok ? before.at(*hdr_name).bytes : Bytes{};
  const std::size_t n = headers.size() / 187;
  Bytes want_idx;
  Bytes want_info(406, 0);
  want_info[0] = 1;
  want_info[2] = want_info[4] = static_cast<std::uint8_t>(n);
  want_info[3] = want_info[5] = static_cast<std::uint8_t>(n >> 8);
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint8_t board = headers[k * 187 + 26];
    want_idx.push_back(static_cast<std::uint8_t>(k + 1));
    want_idx.push_back(static_cast<std::uint8_t>((k + 1) >> 8));
    want_idx.push_back(board);
    if (board >= 1 && board <= 200) ++want_info[6 + 2 * (board - 1)];
  }

  // /dev/full takes an empty index: nothing is written to it.
  const bool idx_ok = idx_name && can_create(before, *idx_name) &&
                      (n == 0 || !is_dev_full(before, *idx_name));
  const bool info_ok = info_name && can_create(before, *info_name) &&
                       !is_dev_full(before, *info_name);
  const auto regular = [&](const std::optional<std::string>& name) {
    const auto it = after.find(*name);
    return it != after.end() && it->second.type == Entry::kRegular ? &it->second.bytes : nullptr;
  };
  if (o.status == basefix::kExitRebuilt) {
    f.expect(hdr_ok && idx_ok && info_ok, "success reported over an unusable file");
    if (idx_ok && !is_dev_full(before, *idx_name)) {
      const Bytes* got = regular(idx_name);
      f.expect(got != nullptr && *got == want_idx, "MSGIDX.BBS is not one record per header");
    }
    if (info_ok) {
      const Bytes* got = regular(info_name);
      f.expect(got != nullptr && *got == want_info, "MSGINFO.BBS is not the base's info");
    }
  } else {
    f.expect(!(hdr_ok && idx_ok && info_ok), "failure reported over a sound base");
    // Failures before the index is opened leave both files alone, and the
    // info is only touched once the index is complete.
    if (!hdr_ok) f.expect(untouched(before, after, idx_name), "MSGIDX.BBS touched without headers");
    if (!hdr_ok || !idx_ok) {
      f.expect(untouched(before, after, info_name), "MSGINFO.BBS touched before the index was complete");
    }
  }
  return f.str(o);
}

}  // namespace wm::fuzz

#ifdef WENDMARK_FUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return wm::fuzz::report(wm::fuzz::basefix_one({data, size}));
}
#endif
