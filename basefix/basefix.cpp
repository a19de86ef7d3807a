#include "basefix/basefix.h"

#include "common/bytes.h"
#include "common/datafile.h"
#include "common/file.h"
#include "common/msgbase.h"

namespace wm::basefix {

namespace {
constexpr char kBannerMark = static_cast<char>(0xE5);
}  // namespace

int run(const std::vector<std::string>& /*args*/, std::ostream& out,
        std::ostream& err) {
  return rebuild_idx(out, err);
}

int rebuild_idx(std::ostream& out, std::ostream& err) {
  out << "\r\n" << kBannerMark << " Rebuilding Wendmark Message Index File";

  DataFiles files(kProgram, "nothing rebuilt", err);
  const auto failed = [&](const File& f) {
    files.report(f);
    return kExitFailed;
  };
  // Looked up once: the index is opened twice and must be one file.
  const auto hdrfile = files.find(kMsgHdrFile);
  const auto idxfile = hdrfile ? files.find(kMsgIdxFile) : std::nullopt;
  const auto infofile = idxfile ? files.find(kMsgInfoFile) : std::nullopt;
  if (!infofile) return kExitFailed;
  // Before anything is truncated: writing the index over the headers, or
  // the info over either, would destroy what it is built from.
  if (!files.distinct({*hdrfile, *idxfile, *infofile})) return kExitFailed;

  // Opened for update although it is only read: a read-only header file is
  // a failure, as the BBS's other tools expect.
  File hdrp = files.open(*hdrfile, OpenMode::kUpdate);
  if (!hdrp.is_open()) return kExitFailed;
  const auto hdr_length = hdrp.length();
  if (!hdr_length) return failed(hdrp);
  const std::uint64_t whole = *hdr_length / msgheader::kSize;
  // Checked before anything is truncated, so a base too large to number
  // keeps its old index and info.
  if (whole > kMaxMessages) {
    err << kProgram << ": " << hdrfile->string() << " holds " << whole
        << " messages, more than the " << kMaxMessages
        << " that can be numbered; nothing was rebuilt\n";
    return kExitFailed;
  }
  const auto n = static_cast<std::uint16_t>(whole);

  File idxp = files.open(*idxfile, OpenMode::kCreate, true);
  if (!idxp.is_open()) return kExitFailed;

  MsgInfo msginfo{};
  put16(&msginfo[msginfo::kLowMsg], 1);
  put16(&msginfo[msginfo::kHighMsg], n);
  put16(&msginfo[msginfo::kTotalMsgs], n);

  MsgHeader msgheader;
  MsgIndex msgindex;
  for (std::uint32_t k = 0; k < n; ++k) {
    if (hdrp.read(msgheader) != msgheader.size()) {
      if (hdrp.failed()) return failed(hdrp);
      // The file shrank under the run: the count no longer holds.
      err << kProgram << ": " << hdrfile->string() << " ended before header " << k + 1
          << "; the index is incomplete\n";
      return kExitFailed;
    }
    const std::uint8_t board = msgheader[msgheader::kBoard];
    put16(&msgindex[msgindex::kMsgNum], static_cast<std::uint16_t>(k + 1));
    msgindex[msgindex::kBoard] = board;
    if (board >= 1 && board <= kBoards) {
      std::uint8_t* count = &msginfo[msginfo::board_msgs(board)];
      put16(count, static_cast<std::uint16_t>(get16(count) + 1));
    }
    if (!idxp.write(msgindex)) return failed(idxp);
  }
  // A full disk often shows only when the buffer is flushed here.
  if (!idxp.close()) return failed(idxp);

  File fp = files.open(*infofile, OpenMode::kCreate, true);
  if (!fp.is_open()) return kExitFailed;
  if (!fp.write(msginfo) || !fp.close()) return failed(fp);

  idxp = files.open(*idxfile, OpenMode::kUpdate);
  if (!idxp.is_open()) return kExitFailed;
  if (!hdrp.seek(0)) return failed(hdrp);
  return kExitRebuilt;
}

}  // namespace wm::basefix
