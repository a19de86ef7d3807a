#include "cfgsync/cfgsync.h"

#include <algorithm>
#include <utility>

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
  const std::size_t len = std::min<std::size_t>(area[msgboard::kAreaName], qboard::kBoardNameLen);
  board[qboard::kBoardName] = static_cast<std::uint8_t>(len);
  std::copy_n(area.begin() + msgboard::kAreaName + 1, len, board.begin() + qboard::kBoardName + 1);

  const std::uint8_t kind = area[msgboard::kAreaKind];
  board[qboard::kBoardKind] = kind == kKindRewritten ? kKindWritten : kind;
  board[qboard::kBoardSetting] = area[msgboard::kAreaSetting];
  const std::uint8_t flags = area[msgboard::kAreaFlags];
  board[qboard::kBoardBit1] = (flags & kAreaFlagBit1) != 0 ? 1 : 0;
  board[qboard::kBoardBit3] = (flags & kAreaFlagBit3) != 0 ? 1 : 0;

  // The block puts bytes 54..57, 60..63 and 66..69 where the board table
  // wants them; the words stored over it then fill the gaps, which is why
  // areaword2 appears twice and bytes 58..59 and 64..65 not at all.
  std::copy_n(area.begin() + kCarriedFrom, kCarriedLen, board.begin() + qboard::kBoardWord1);
  put16(&board[qboard::kBoardWord1], get16(&area[msgboard::kAreaWord1]));
  put16(&board[qboard::kBoardWord2], get16(&area[msgboard::kAreaWord2]));
  put16(&board[qboard::kBoardWord3], get16(&area[msgboard::kAreaWord3]));
}

int write_config(const BoardTable& qboard, DataFiles& files, Reporter& reporter, Output& out) {
  // Both opens go to the one file the name stands for, so a lower-case
  // config.bbs is updated in place and never gets an upper-case twin.
  const auto config = files.find(kConfigFile);
  if (!config) return kExitFailed;
  auto [outcome, fp] = files.open(*config, OpenMode::kUpdate, Use::kWriteIfPresent);
  switch (outcome) {
    case OpenOutcome::kOpened: {
      out << kUpdating;
      // The head is neither read nor filled in; a file too short to hold it
      // gets the board table at its place all the same.
      const auto size = fp.length();
      if (!size) return reporter.failed(fp, kExitFailed);
      if (*size < config::kHeadSize) {
        reporter.report(Failure::short_head(*config, *size, config::kHeadSize));
      }
      break;
    }
    case OpenOutcome::kMissing: {
      // Only a file that is not there is created.
      Opened created = files.open(*config, OpenMode::kCreate, Use::kWrite);
      if (created.outcome != OpenOutcome::kOpened) return kExitFailed;
      fp = std::move(created.file);
      out << kCreating;
      const std::array<std::uint8_t, config::kHeadSize> head{};
      if (!fp.write(head)) return reporter.failed(fp, kExitFailed);
      break;
    }
    case OpenOutcome::kRefused:
    case OpenOutcome::kCannotOpen:
    case OpenOutcome::kFailed: return kExitFailed;
  }
  // A head shorter than its size is not filled in: the seek past the end
  // leaves the gap to the file system, which reads it back as zeros.
  if (!fp.seek(config::kBoardTable)) return reporter.failed(fp, kExitFailed);
  for (std::size_t n = 0; n < kBoards; ++n) {
    const auto room = fp.append(qboard::kSize);
    if (room.empty()) return reporter.failed(fp, kExitFailed);
    qboard.get(n, room);
  }
  // The writes are buffered, so a full disk often shows only here.
  return fp.close() ? kExitWritten : reporter.failed(fp, kExitFailed);
}

}  // namespace

int run(Platform& platform, Args /*args*/, Output& out, Reporter& reporter) {
  DataFiles files(platform, reporter, "nothing written");
  AreaTable msgboard(platform);
  if (!load_areas_file(msgboard, files, reporter)) return kExitFailed;
  return write_board_table(platform, msgboard, files, reporter, out);
}

bool load_areas_file(AreaTable& msgboard, DataFiles& files, Reporter& reporter) {
  auto [outcome, rafile] = files.open_found(files.find(kAreasFile), OpenMode::kUpdateNeverWritten);
  if (outcome != OpenOutcome::kOpened || !check_areas_size(rafile, reporter)) return false;
  int error = 0;
  switch (load_areas(rafile, msgboard, error)) {
    case AreaLoad::kLoaded: return true;
    case AreaLoad::kNoMemory:
      reporter.report(Failure::no_memory("Can't allocate memory for msgboards", error));
      return false;
    case AreaLoad::kReadFailed: reporter.report(rafile); return false;
  }
  return false;
}

int write_board_table(Platform& platform, const AreaTable& msgboard, DataFiles& files,
                      Reporter& reporter, Output& out) {
  BoardTable qboard(platform);
  int error = 0;
  if (!qboard.allocate(kBoards, error)) {
    reporter.report(Failure::no_memory("Can't allocate memory for qboards", error));
    return kExitFailed;
  }
  for (std::size_t n = 0; n < kBoards; ++n) {
    QBoard board{};
    convert(msgboard.get(n), board);
    qboard.put(n, board);
  }
  // Only now is CONFIG.BBS opened, so running out of memory above leaves
  // it as it was.
  return write_config(qboard, files, reporter, out);
}

}  // namespace wm::cfgsync
