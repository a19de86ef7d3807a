// basefix over a damaged MSGHDR.BBS, MSGIDX.BBS or MSGINFO.BBS.
#include <gtest/gtest.h>

#include <cerrno>

#include "formats/msgbase.h"
#include "tests/sweep/sweep.h"

namespace wm::sweep {
namespace {

using D = Damage;

// Every row expects this text, the refused runs included, so the banner has to be out before any
// file is turned down.
const std::string kBanner = test::basefix::banner();

// One builder serves both the plain headers and those for the kLengths255 rows, so the two sets
// differ only in what `lengths255` does to the name.
test::Header header(std::uint8_t board, bool lengths255) {
  test::Header h = test::header(board);
  set_text(h, msgheader::kToName, "Someone", lengths255);
  return h;
}

// The info of a rebuild of `n` headers, one on each of `boards`.
Bytes info(std::uint16_t n, const std::vector<int>& boards) {
  // Each board gets its own entry with a count of 1, so `boards` must not repeat a number. `n` is
  // passed apart from the list because headers can exist without a counted board: the kAllFF row
  // has 2 headers and an empty list.
  std::vector<std::pair<int, std::uint16_t>> counts;
  for (const int b : boards) counts.emplace_back(b, 1);
  return test::info(1, n, n, counts);
}

// The index and the info start as filler not derived from the headers, so the expected bytes can
// appear only if basefix really rebuilt both from MSGHDR.BBS.
TEST(BasefixSweep, EveryFileDamagedEveryWay) {
  const Program basefix{
      "basefix",
      {},
      {{kMsgHdrFile, test::join(std::vector{header(3, false), header(4, false)})},
       {kMsgIdxFile, noise(2 * msgindex::kSize)},
       {kMsgInfoFile, noise(msginfo::kSize, 9)}},
      {{kMsgHdrFile, test::join(std::vector{header(3, true), header(4, true)})}},
      // Writing the index or the info over the headers would lose them.
      {{kMsgIdxFile, kMsgHdrFile}, {kMsgInfoFile, kMsgHdrFile}},
  };
  // What a rebuild from the two headers writes, and from fewer or others.
  const auto rebuilt = [](Bytes idx, Bytes inf) {
    // Names both output files, so a row using it checks the index and the info together.
    return std::map<std::string, std::optional<Bytes>>{{kMsgIdxFile, idx}, {kMsgInfoFile, inf}};
  };
  // An index entry is three bytes: the message number, low byte first, then the board. So 1, 0, 3
  // is message 1 on board 3, and 2, 0, 4 is message 2 on board 4. The number comes from the
  // header's place in the file: headers filled with FF are still expected as 1 and 2.
  const auto sound = rebuilt({1, 0, 3, 2, 0, 4}, info(2, {3, 4}));
  const auto none = rebuilt({}, info(0, {}));
  const std::map<std::string, std::optional<Bytes>> index_only{
      {kMsgIdxFile, Bytes{1, 0, 3, 2, 0, 4}}};
  // A second name of the index, not of the headers.
  const auto to_index = [](Row row) {
    // The row is a by-value copy, so changing it here touches no other row; link rows not passed
    // through this keep the headers as their target.
    row.other = kMsgIdxFile;
    return row;
  };
  // The order of the names matters, as the text is compared as written: the headers come before
  // the index, and the index before the info.
  const auto same = [](const std::string& a, const std::string& b) {
    return test::same_file("basefix", a, b, "nothing rebuilt");
  };

  // The third field is 1 where the rebuild goes through and 0 where it is refused. Two headers
  // make 374 bytes: at 373 the second is incomplete and only message 1 is indexed, at 375 the one
  // extra byte is ignored and both stay. Board 255 is indexed but not counted in the info. Damage
  // to the old index or info does not alter the result, since neither is a source. An info file
  // that cannot be opened or is not regular still leaves a new index, because the index is written
  // first; shared files and doubtful names are refused before any writing.
  const std::vector<Row> rows = {
      {kMsgHdrFile, D::kMissing, 0, kBanner, cant_open("basefix", kMsgHdrFile, ENOENT)},
      {kMsgHdrFile, D::kEmpty, 1, kBanner, "", none},
      {kMsgHdrFile, D::kOneByte, 1, kBanner, part_record("basefix", kMsgHdrFile, 1, 187), none},
      {kMsgHdrFile, D::kShort, 1, kBanner, part_record("basefix", kMsgHdrFile, 373, 187),
       rebuilt({1, 0, 3}, info(1, {3}))},
      {kMsgHdrFile, D::kOver, 1, kBanner, part_record("basefix", kMsgHdrFile, 375, 187), sound},
      {kMsgHdrFile, D::kAllFF, 1, kBanner, "", rebuilt({1, 0, 255, 2, 0, 255}, info(2, {}))},
      {kMsgHdrFile, D::kLengths255, 1, kBanner, "", sound},
      {kMsgHdrFile, D::kDirectory, 0, kBanner, not_regular("basefix", kMsgHdrFile, "a directory")},
      {kMsgHdrFile, D::kReadOnly, 0, kBanner, cant_open("basefix", kMsgHdrFile, EACCES)},
      {kMsgHdrFile, D::kFifo, 0, kBanner, not_regular("basefix", kMsgHdrFile, "a FIFO")},
      {kMsgHdrFile, D::kDevZero, 0, kBanner,
       not_regular("basefix", kMsgHdrFile, "a character device")},

      {kMsgIdxFile, D::kMissing, 1, kBanner, "", sound},
      {kMsgIdxFile, D::kEmpty, 1, kBanner, "", sound},
      {kMsgIdxFile, D::kOneByte, 1, kBanner, "", sound},
      {kMsgIdxFile, D::kShort, 1, kBanner, "", sound},
      {kMsgIdxFile, D::kOver, 1, kBanner, "", sound},
      {kMsgIdxFile, D::kAllFF, 1, kBanner, "", sound},
      {kMsgIdxFile, D::kDirectory, 0, kBanner, not_regular("basefix", kMsgIdxFile, "a directory")},
      {kMsgIdxFile, D::kReadOnly, 0, kBanner, cant_open("basefix", kMsgIdxFile, EACCES)},
      {kMsgIdxFile, D::kDevFull, 0, kBanner,
       not_regular("basefix", kMsgIdxFile, "a character device")},
      {kMsgIdxFile, D::kFifo, 0, kBanner, not_regular("basefix", kMsgIdxFile, "a FIFO")},
      {kMsgIdxFile, D::kDevZero, 0, kBanner,
       not_regular("basefix", kMsgIdxFile, "a character device")},
      {kMsgIdxFile, D::kLinkToOther, 0, kBanner, same(kMsgHdrFile, kMsgIdxFile)},
      {kMsgIdxFile, D::kHardLinkToOther, 0, kBanner, same(kMsgHdrFile, kMsgIdxFile)},

      {kMsgInfoFile, D::kMissing, 1, kBanner, "", sound},
      {kMsgInfoFile, D::kEmpty, 1, kBanner, "", sound},
      {kMsgInfoFile, D::kOneByte, 1, kBanner, "", sound},
      {kMsgInfoFile, D::kShort, 1, kBanner, "", sound},
      {kMsgInfoFile, D::kOver, 1, kBanner, "", sound},
      {kMsgInfoFile, D::kAllFF, 1, kBanner, "", sound},
      {kMsgInfoFile, D::kDirectory, 0, kBanner, not_regular("basefix", kMsgInfoFile, "a directory"),
       index_only},
      {kMsgInfoFile, D::kReadOnly, 0, kBanner, cant_open("basefix", kMsgInfoFile, EACCES),
       index_only},
      {kMsgInfoFile, D::kDevFull, 0, kBanner,
       not_regular("basefix", kMsgInfoFile, "a character device"), index_only},
      {kMsgInfoFile, D::kFifo, 0, kBanner, not_regular("basefix", kMsgInfoFile, "a FIFO"),
       index_only},
      {kMsgInfoFile, D::kDevZero, 0, kBanner,
       not_regular("basefix", kMsgInfoFile, "a character device"), index_only},
      {kMsgInfoFile, D::kLinkToOther, 0, kBanner, same(kMsgHdrFile, kMsgInfoFile)},
      {kMsgInfoFile, D::kHardLinkToOther, 0, kBanner, same(kMsgHdrFile, kMsgInfoFile)},
      // Writing the info over the index would leave no index.
      to_index({kMsgInfoFile, D::kLinkToOther, 0, kBanner, same(kMsgIdxFile, kMsgInfoFile)}),
      to_index({kMsgInfoFile, D::kHardLinkToOther, 0, kBanner, same(kMsgIdxFile, kMsgInfoFile)}),

      // Copied from DOS: found in any case, and written in place; two
      // cases are not guessed between.
      {kMsgHdrFile, D::kLowerCase, 1, kBanner, "", sound},
      {kMsgHdrFile, D::kMixedCase, 1, kBanner, "", sound},
      {kMsgHdrFile, D::kTwoCases, 0, kBanner, two_cases(kMsgHdrFile)},
      {kMsgHdrFile, D::kCaseTwin, 1, kBanner, "", sound},
      {kMsgIdxFile, D::kLowerCase, 1, kBanner, "", sound},
      {kMsgIdxFile, D::kMixedCase, 1, kBanner, "", sound},
      {kMsgIdxFile, D::kTwoCases, 0, kBanner, two_cases(kMsgIdxFile)},
      {kMsgIdxFile, D::kCaseTwin, 1, kBanner, "", sound},
      {kMsgInfoFile, D::kLowerCase, 1, kBanner, "", sound},
      {kMsgInfoFile, D::kMixedCase, 1, kBanner, "", sound},
      // Every file is found before any is written.
      {kMsgInfoFile, D::kTwoCases, 0, kBanner, two_cases(kMsgInfoFile)},
      {kMsgInfoFile, D::kCaseTwin, 1, kBanner, "", sound},
  };
  // All rows run against the one fixture above, so changing its two headers or their boards means
  // working out `sound`, `index_only` and the kShort and kAllFF bytes again.
  run_rows(basefix, rows);
}

}  // namespace
}  // namespace wm::sweep
