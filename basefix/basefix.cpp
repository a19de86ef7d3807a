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

  // Opened for update although it is only read: a read-only header file is
  // a failure, as the BBS's other tools expect.
  const auto hdrfile = find_data_file(kMsgHdrFile, err);
  if (!hdrfile) return kExitFailed;
  File hdrp = File::open(*hdrfile, OpenMode::kUpdate);
  if (!hdrp.is_open()) return kExitFailed;
  const auto hdr_length = hdrp.length();
  if (!hdr_length) return kExitFailed;
  const std::uint64_t whole = *hdr_length / msgheader::kSize;
  // Checked before anything is truncated, so a base too large to number
  // keeps its old index and info.
  if (whole > kMaxMessages) {
    err << "basefix: " << hdrfile->string() << " holds " << whole
        << " messages, more than the " << kMaxMessages
        << " that can be numbered; nothing was rebuilt\n";
    return kExitFailed;
  }
  const auto n = static_cast<std::uint16_t>(whole);

  // Looked up once: the index is opened twice and must be one file.
  const auto idxfile = find_data_file(kMsgIdxFile, err);
  if (!idxfile) return kExitFailed;
  File idxp = File::open(*idxfile, OpenMode::kCreate);
  if (!idxp.is_open()) return kExitFailed;

  MsgInfo msginfo{};
  put16(&msginfo[msginfo::kLowMsg], 1);
  put16(&msginfo[msginfo::kHighMsg], n);
  put16(&msginfo[msginfo::kTotalMsgs], n);

  MsgHeader msgheader;
  MsgIndex msgindex;
  for (std::uint32_t k = 0; k < n; ++k) {
    if (hdrp.read(msgheader) != msgheader.size()) return kExitFailed;
    const std::uint8_t board = msgheader[msgheader::kBoard];
    put16(&msgindex[msgindex::kMsgNum], static_cast<std::uint16_t>(k + 1));
    msgindex[msgindex::kBoard] = board;
    if (board >= 1 && board <= kBoards) {
      std::uint8_t* count = &msginfo[msginfo::board_msgs(board)];
      put16(count, static_cast<std::uint16_t>(get16(count) + 1));
    }
    if (!idxp.write(msgindex)) return kExitFailed;
  }
  // A full disk often shows only when the buffer is flushed here.
  if (!idxp.close()) return kExitFailed;

  const auto infofile = find_data_file(kMsgInfoFile, err);
  if (!infofile) return kExitFailed;
  File fp = File::open(*infofile, OpenMode::kCreate);
  if (!fp.is_open()) return kExitFailed;
  if (!fp.write(msginfo)) return kExitFailed;
  if (!fp.close()) return kExitFailed;

  idxp = File::open(*idxfile, OpenMode::kUpdate);
  if (!idxp.is_open()) return kExitFailed;
  if (!hdrp.seek(0)) return kExitFailed;
  return kExitRebuilt;
}

}  // namespace wm::basefix
