#include "menuconv/menuconv.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "core/block.h"
#include "core/datafile.h"
#include "core/failure.h"
#include "core/file.h"
#include "formats/pstring.h"
#include "menuconv/menu_records.h"
#include "platform/platform.h"

namespace wm::menuconv {

namespace {

// `from` up to and including its first zero byte, into `to` (of the same
// size); the bytes of `to` that are left over become zero. A text without a
// zero among those bytes fills `to` and has no zero in it.
void bounded_copy(std::span<const std::uint8_t> from, std::span<std::uint8_t> to) {
  const std::size_t n = text_run(from).size();
  std::memcpy(to.data(), from.data(), n);
  std::memset(to.data() + n, 0, to.size() - n);
}

// Sets every byte of `output` from `input`.
void fill_menu(const Ra2Menu& input, Menu& output) {
  const std::span<const std::uint8_t> in(input);
  const std::span<std::uint8_t> out(output);
  out[menu::kCode] = in[ra2menu::kCode];
  std::ranges::copy(in.subspan(ra2menu::kWord, kWordLen), &out[menu::kWord]);
  std::ranges::copy(in.subspan(ra2menu::kQuad, kQuadLen), &out[menu::kQuad]);
  bounded_copy(in.subspan(ra2menu::kText1, kText1Len), out.subspan(menu::kText1, kText1Len));
  out[menu::kText1 + kText1Len] = 0;
  out[menu::kByte] = in[ra2menu::kByte];
  bounded_copy(in.subspan(ra2menu::kText2, kText2Len), out.subspan(menu::kText2, kText2Len));
  out[menu::kText2 + kText2Len] = 0;
  std::ranges::copy(in.subspan(ra2menu::kTail, kTailLen), &out[menu::kTail]);
}

}  // namespace

int run(Platform& platform, Args args, Output& out, Reporter& reporter) {
  if (args.size() < 2) {
    reporter.report(Failure::usage("two file names needed (oldmenu - newmenu) \r\n"));
    return kExitFailed;
  }
  const std::string_view oldmenu = args[0];
  const std::string_view newmenu = args[1];
  DataFiles files(platform, reporter, "nothing converted");

  auto [old_outcome, oldp] = files.open(oldmenu, OpenMode::kUpdateNeverWritten);
  if (old_outcome != OpenOutcome::kOpened) return kExitFailed;
  out << "\r\nLoading menu: " << oldmenu << " ... ";
  const auto length = oldp.length();
  if (!length) return reporter.failed(oldp, kExitFailed);
  // Counted wide: a file of 256 records or more is converted whole.
  const std::uint64_t records = *length / ra2menu::kSize;
  out << "\r\nsize of RA2MENU = " << ra2menu::kSize << "\r\nsize of MENU = " << menu::kSize;
  if (!whole_records(reporter, oldmenu, *length, ra2menu::kSize, Failure::Piece::kRefused)) {
    out << "Not a valid menu file";
    oldp.close();
    return kExitFailed;
  }

  // Refused when it is the old file: creating it would empty the old one
  // before it is read.
  auto [new_outcome, newp] = files.open(newmenu, OpenMode::kCreate, Use::kWrite);
  if (new_outcome != OpenOutcome::kOpened) return kExitFailed;
  out << "\r\nWriting menu: " << newmenu << " ... ";

  // The two records of the conversion, output first, as the BBS's own
  // converter takes them.
  int error = 0;
  Block<Menu> output(platform, error);
  Block<Ra2Menu> input(platform, error);
  if (!output || !input) {
    out << "calloc problem";
    return kExitFailed;
  }

  out << "\r\nconverting " << records << " records ";
  for (std::uint64_t k = 0; k < records; ++k) {
    out << " record #" << k + 1;
    if (oldp.read(*input) != input->size()) {
      if (oldp.failed()) return reporter.failed(oldp, kExitFailed);
      reporter.report(Failure::ended_early(oldmenu, "record", k + 1, "the new menu is incomplete"));
      return kExitFailed;
    }
    // Bounded by the record: a text with no zero byte stops at its end.
    out << data(text_run(std::span<const std::uint8_t>(*input).subspan(ra2menu::kText1)));
    fill_menu(*input, *output);
    if (!newp.write(*output)) return reporter.failed(newp, kExitFailed);
  }

  if (!oldp.close()) return reporter.failed(oldp, kExitFailed);
  // The writes are buffered: a full disk often shows only here.
  if (!newp.close()) return reporter.failed(newp, kExitFailed);
  return kExitConverted;
}

}  // namespace wm::menuconv
