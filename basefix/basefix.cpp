#include "basefix/basefix.h"

#include <array>
#include <cstdint>
#include <span>

#include "core/datafile.h"
#include "core/file.h"
#include "formats/bytes.h"
#include "formats/msgbase.h"

namespace wm::basefix {

namespace {
constexpr char kBannerMark = static_cast<char>(0xE5);
}  // namespace

int run(Platform& platform, Args /*args*/, Output& out, Reporter& reporter) {
  return rebuild_idx(platform, out, reporter);
}

int rebuild_idx(Platform& platform, Output& out, Reporter& reporter) {
  out << "\r\n" << kBannerMark << " Rebuilding Wendmark Message Index File";

  DataFiles files(platform, reporter, "nothing rebuilt");
  // Looked up once: the index is opened twice and must be one file.
  const auto hdrfile = files.find(kMsgHdrFile);
  const auto idxfile = hdrfile ? files.find(kMsgIdxFile) : std::nullopt;
  const auto infofile = idxfile ? files.find(kMsgInfoFile) : std::nullopt;
  if (!infofile) return kExitFailed;
  // Before anything is written: writing the index over the headers, or
  // the info over either, would destroy what it is built from.
  if (!files.distinct({*hdrfile, *idxfile, *infofile})) return kExitFailed;

  auto [hdr_outcome, hdrp] = files.open(*hdrfile, OpenMode::kUpdateNeverWritten);
  if (hdr_outcome != OpenOutcome::kOpened) return kExitFailed;
  const auto hdr_length = hdrp.length();
  if (!hdr_length) return reporter.failed(hdrp, kExitFailed);
  whole_records(reporter, *hdrfile, *hdr_length, msgheader::kSize, Failure::Piece::kUnused);
  const std::uint64_t whole = *hdr_length / msgheader::kSize;
  // Checked before anything is written, so a base too large to number
  // keeps its old index and info.
  if (whole > kMaxMessages) {
    reporter.report(
        Failure::too_many(*hdrfile, whole, "messages", kMaxMessages, "nothing was rebuilt"));
    return kExitFailed;
  }
  const auto n = static_cast<std::uint16_t>(whole);

  auto [idx_outcome, idxp] = files.open(*idxfile, OpenMode::kCreate, Use::kWrite);
  if (idx_outcome != OpenOutcome::kOpened) return kExitFailed;

  MsgInfo msginfo{};
  put16(&msginfo[msginfo::kLowMsg], 1);
  put16(&msginfo[msginfo::kHighMsg], n);
  put16(&msginfo[msginfo::kTotalMsgs], n);

  // Headers are taken, and their index records built where they are
  // written from, as many at a time as the two buffers hold: the reads
  // and writes of one at a time, and the bookkeeping once for the lot.
  // Messages are counted for every value of the board byte, 16 bits each
  // as MSGINFO.BBS keeps them; boards 1-200 go into it at the end.
  std::array<std::uint16_t, 256> per_board{};
  std::span<const std::uint8_t> headers;  // taken, not yet indexed
  for (std::uint32_t k = 0; k < n;) {
    if (headers.empty()) {
      headers = hdrp.next_records(msgheader::kSize, n - k);
      if (headers.size() < msgheader::kSize) {
        if (hdrp.failed()) return reporter.failed(hdrp, kExitFailed);
        // The file shrank under the run: the count no longer holds.
        reporter.report(Failure::ended_early(*hdrfile, "header", k + 1, "the index is incomplete"));
        return kExitFailed;
      }
    }
    const auto msgindex = idxp.append_records(msgindex::kSize, headers.size() / msgheader::kSize);
    if (msgindex.empty()) return reporter.failed(idxp, kExitFailed);
    for (std::size_t at = 0; at < msgindex.size(); at += msgindex::kSize) {
      const std::uint8_t board = headers[msgheader::kBoard];
      headers = headers.subspan(msgheader::kSize);
      ++per_board[board];
      put16(&msgindex[at + msgindex::kMsgNum], static_cast<std::uint16_t>(++k));
      msgindex[at + msgindex::kBoard] = board;
    }
  }
  for (int board = 1; board <= kBoards; ++board) {
    put16(&msginfo[msginfo::board_msgs(board)], per_board[board]);
  }
  // A full disk often shows only when the buffer is flushed here.
  if (!idxp.close()) return reporter.failed(idxp, kExitFailed);

  auto [info_outcome, fp] = files.open(*infofile, OpenMode::kCreate, Use::kWrite);
  if (info_outcome != OpenOutcome::kOpened) return kExitFailed;
  if (!fp.write(msginfo) || !fp.close()) return reporter.failed(fp, kExitFailed);

  // The BBS's own rebuild has always ended so, and its status with it: 1
  // only once the index opens again for update and the headers are set
  // back to their first byte, both ready for more work (here they close on
  // return).
  Opened again = files.open(*idxfile, OpenMode::kUpdate);
  if (again.outcome != OpenOutcome::kOpened) return kExitFailed;
  if (!hdrp.seek(0)) return reporter.failed(hdrp, kExitFailed);
  return kExitRebuilt;
}

}  // namespace wm::basefix
