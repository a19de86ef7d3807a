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

int run(Platform& platform, Args /*args*/, Output& out, Output& err) {
  return rebuild_idx(platform, out, err);
}

int rebuild_idx(Platform& platform, Output& out, Output& err) {
  out << "\r\n" << kBannerMark << " Rebuilding Wendmark Message Index File";

  DataFiles files(platform, kProgram, "nothing rebuilt", err);
  // Looked up once: the index is opened twice and must be one file.
  const auto hdrfile = files.find(kMsgHdrFile);
  const auto idxfile = hdrfile ? files.find(kMsgIdxFile) : std::nullopt;
  const auto infofile = idxfile ? files.find(kMsgInfoFile) : std::nullopt;
  if (!infofile) return kExitFailed;
  // Before anything is written: writing the index over the headers, or
  // the info over either, would destroy what it is built from.
  if (!files.distinct({*hdrfile, *idxfile, *infofile})) return kExitFailed;

  File hdrp = files.open(*hdrfile, OpenMode::kUpdateNeverWritten);
  if (!hdrp.is_open()) return kExitFailed;
  const auto hdr_length = hdrp.length();
  if (!hdr_length) return files.failed(hdrp, kExitFailed);
  files.whole_records(*hdrfile, *hdr_length, msgheader::kSize, Failure::Piece::kUnused);
  const std::uint64_t whole = *hdr_length / msgheader::kSize;
  // Checked before anything is written, so a base too large to number
  // keeps its old index and info.
  if (whole > kMaxMessages) {
    files.report(Failure::too_many(*hdrfile, whole, "messages", kMaxMessages,
                                   "nothing was rebuilt"));
    return kExitFailed;
  }
  const auto n = static_cast<std::uint16_t>(whole);

  File idxp = files.open(*idxfile, OpenMode::kCreate, Use::kWrite);
  if (!idxp.is_open()) return kExitFailed;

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
        if (hdrp.failed()) return files.failed(hdrp, kExitFailed);
        // The file shrank under the run: the count no longer holds.
        files.report(Failure::ended_early(*hdrfile, "header", k + 1, "the index is incomplete"));
        return kExitFailed;
      }
    }
    const auto msgindex = idxp.append_records(msgindex::kSize, headers.size() / msgheader::kSize);
    if (msgindex.empty()) return files.failed(idxp, kExitFailed);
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
  if (!idxp.close()) return files.failed(idxp, kExitFailed);

  File fp = files.open(*infofile, OpenMode::kCreate, Use::kWrite);
  if (!fp.is_open()) return kExitFailed;
  if (!fp.write(msginfo) || !fp.close()) return files.failed(fp, kExitFailed);

  idxp = files.open(*idxfile, OpenMode::kUpdate);
  if (!idxp.is_open()) return kExitFailed;
  if (!hdrp.seek(0)) return files.failed(hdrp, kExitFailed);
  return kExitRebuilt;
}

}  // namespace wm::basefix
