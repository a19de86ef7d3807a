#include "cfgsync/cfgsync.h"

#include <algorithm>

#include "core/datafile.h"
#include "core/failure.h"
#include "core/file.h"
#include "formats/bytes.h"

namespace wm::cfgsync {

namespace {

constexpr char kUpdating[] = "\r\nUpdating message information in CONFIG.BBS . . .";
constexpr char kCreating[] = "\r\nCreating QuickBBS configuration file CONFIG.BBS . . .";

// The area kind codes mean nothing to this program; only 2 is written as 3.
constexpr std::uint8_t kKindRewritten = 2;
constexpr std::uint8_t kKindWritten = 3;

constexpr std::uint8_t kAreaFlagBit1 = 0x02;
constexpr std::uint8_t kAreaFlagBit3 = 0x08;

// MSGBOARD bytes 52..69 go to QBOARD bytes 21..38 as one block.
constexpr std::size_t kCarriedFrom = msgboard::kAreaWord1;
constexpr std::size_t kCarriedLen = qboard::kSize - qboard::kBoardWord1;

// Fills the zeroed `board` from `area`.
void convert(const MsgBoard& area, QBoard& board) {
  // The characters are copied as stored, a zero byte among them included;
  // those past the length stay zero.
  const std::size_t len =
      std::min<std::size_t>(area[msgboard::kAreaName], qboard::kBoardNameLen);
  board[qboard::kBoardName] = static_cast<std::uint8_t>(len);
  std::copy_n(area.begin() + msgboard::kAreaName + 1, len,
              board.begin() + qboard::kBoardName + 1);

  const std::uint8_t kind = area[msgboard::kAreaKind];
  board[qboard::kBoardKind] = kind == kKindRewritten ? kKindWritten : kind;
  board[qboard::kBoardSetting] = area[msgboard::kAreaSetting];
  const std::uint8_t flags = area[msgboard::kAreaFlags];
  board[qboard::kBoardBit1] = (flags & kAreaFlagBit1) != 0 ? 1 : 0;
  board[qboard::kBoardBit3] = (flags & kAreaFlagBit3) != 0 ? 1 : 0;

  // The block puts bytes 54..57, 60..63 and 66..69 where the board table
  // wants them; the words stored over it then fill the gaps, which is why
  // areaword2 appears twice and bytes 58..59 and 64..65 not at all.
  std::copy_n(area.begin() + kCarriedFrom, kCarriedLen,
              board.begin() + qboard::kBoardWord1);
  put16(&board[qboard::kBoardWord1], get16(&area[msgboard::kAreaWord1]));
  put16(&board[qboard::kBoardWord2], get16(&area[msgboard::kAreaWord2]));
  put16(&board[qboard::kBoardWord3], get16(&area[msgboard::kAreaWord3]));
}

int write_config(const BoardTable& qboard, DataFiles& files, Output& out) {
  // Both opens go to the one file the name stands for, so a lower-case
  // config.bbs is updated in place and never gets an upper-case twin.
  const auto config = files.find(kConfigFile);
  if (!config) return kExitFailed;
  File fp = files.open(*config, OpenMode::kUpdate, Use::kWriteIfPresent);
  if (fp.is_open()) {
    out << kUpdating;
    // The head is neither read nor filled in; a file too short to hold it
    // gets the board table at its place all the same.
    const auto size = fp.length();
    if (!size) return files.failed(fp, kExitFailed);
    if (*size < config::kHeadSize) files.report(Failure::short_head(*config, *size, config::kHeadSize));
  } else {
    // Only a file that is not there is created: one that is there but
    // cannot be opened, or is refused for what it is, has had its line.
    if (!fp.missing()) return kExitFailed;
    fp = files.open(*config, OpenMode::kCreate, Use::kWrite);
    if (!fp.is_open()) return kExitFailed;
    out << kCreating;
    const std::array<std::uint8_t, config::kHeadSize> head{};
    if (!fp.write(head)) return files.failed(fp, kExitFailed);
  }
  // A head shorter than its size is not filled in: the seek past the end
  // leaves the gap to the file system, which reads it back as zeros.
  if (!fp.seek(config::kBoardTable)) return files.failed(fp, kExitFailed);
  for (std::size_t n = 0; n < kBoards; ++n) {
    const auto room = fp.append(qboard::kSize);
    if (room.empty()) return files.failed(fp, kExitFailed);
    qboard.get(n, room);
  }
  // The writes are buffered, so a full disk often shows only here.
  return fp.close() ? kExitWritten : files.failed(fp, kExitFailed);
}

}  // namespace

int run(Platform& platform, Args /*args*/, Output& out, Output& err) {
  DataFiles files(platform, kProgram, "nothing written", err);
  AreaTable msgboard(platform);
  if (!readra(msgboard, files)) return kExitFailed;
  return cfgsync(msgboard, files, out);
}

bool readra(AreaTable& msgboard, DataFiles& files) {
  const auto areas = files.find(kAreasFile);
  if (!areas) return false;
  File rafile = files.open(*areas, OpenMode::kUpdateNeverWritten);
  if (!rafile.is_open() || !check_areas_size(rafile, files)) return false;
  int error = 0;
  switch (load_areas(rafile, msgboard, error)) {
    case AreaLoad::kLoaded:
      return true;
    case AreaLoad::kNoMemory:
      files.report(Failure::no_memory("Can't allocate memory for msgboards", error));
      return false;
    case AreaLoad::kReadFailed:
      files.report(rafile);
      return false;
  }
  return false;
}

int cfgsync(const AreaTable& msgboard, DataFiles& files, Output& out) {
  BoardTable qboard(files.platform());
  int error = 0;
  if (!qboard.allocate(kBoards, error)) {
    files.report(Failure::no_memory("Can't allocate memory for qboards", error));
    return kExitFailed;
  }
  for (std::size_t n = 0; n < kBoards; ++n) {
    QBoard board{};
    convert(msgboard.get(n), board);
    qboard.put(n, board);
  }
  // Only now is CONFIG.BBS opened, so running out of memory above leaves
  // it as it was.
  return write_config(qboard, files, out);
}

}  // namespace wm::cfgsync
