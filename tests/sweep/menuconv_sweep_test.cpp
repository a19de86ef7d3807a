// menuconv over a damaged old menu file, or with the new file's name taken
// by something in the way. The old records hold no length bytes (their texts
// end at a zero byte), so there is no row with length bytes 255; the all
// 0xFF row gives texts that never end.
#include <gtest/gtest.h>

#include <cerrno>

#include "tests/sweep/sweep.h"

namespace wm::sweep {
namespace {

using D = Damage;

// Texts that end at a zero byte, as the old files hold them.
test::OldMenu old_record(const std::string& text1, const std::string& text2) {
  return test::old_menu(text1 + '\0', text2 + '\0');
}
using test::new_menu;

const std::string kLoaded = test::menuconv::loading("OLD.MNU");

std::string converting(int records) {
  return kLoaded + test::menuconv::writing("NEW.MNU") + test::menuconv::converting(records);
}

TEST(MenuconvSweep, EveryFileDamagedEveryWay) {
  const Program menuconv{
      "menuconv",
      {"OLD.MNU", "NEW.MNU"},
      {{"OLD.MNU", test::join(std::vector{old_record("Main", "Select"), old_record("Files", "")})},
       {"NEW.MNU", noise(167)}},
      {},
      // Creating the new file would empty the old one.
      {{"NEW.MNU", "OLD.MNU"}},
      false,
  };
  const std::string same = test::same_file("menuconv", "OLD.MNU", "NEW.MNU", "nothing converted");
  const std::string sound =
      converting(2) + test::menuconv::record(1, "Main") + test::menuconv::record(2, "Files");
  const std::map<std::string, std::optional<Bytes>> converted{
      {"NEW.MNU", test::join(std::vector{new_menu("Main", "Select"), new_menu("Files", "")})}};
  const std::string invalid = kLoaded + test::menuconv::invalid();
  // A first text with no zero byte is printed to the end of its record,
  // and carried as its first 75 bytes.
  const std::string ff_text(464 - 131, '\xFF');
  test::NewMenu ff;
  ff.fill(0xFF).set8(82, 0).set8(164, 0);

  const auto not_whole = [](std::uint64_t size) {
    return part_record("menuconv", "OLD.MNU", size, 464, Piece::kRefused);
  };
  const std::vector<Row> rows = {
      {"OLD.MNU", D::kMissing, 0, "", cant_open("menuconv", "OLD.MNU", ENOENT)},
      {"OLD.MNU", D::kEmpty, 1, converting(0), "", {{"NEW.MNU", Bytes{}}}},
      {"OLD.MNU", D::kOneByte, 0, invalid, not_whole(1)},
      {"OLD.MNU", D::kShort, 0, invalid, not_whole(927)},
      {"OLD.MNU", D::kOver, 0, invalid, not_whole(929)},
      {"OLD.MNU",
       D::kAllFF,
       1,
       converting(2) + test::menuconv::record(1, ff_text) + test::menuconv::record(2, ff_text),
       "",
       {{"NEW.MNU", test::join(std::vector{ff, ff})}}},
      {"OLD.MNU", D::kDirectory, 0, "", not_regular("menuconv", "OLD.MNU", "a directory")},
      {"OLD.MNU", D::kReadOnly, 0, "", cant_open("menuconv", "OLD.MNU", EACCES)},
      {"OLD.MNU", D::kFifo, 0, "", not_regular("menuconv", "OLD.MNU", "a FIFO")},
      {"OLD.MNU", D::kDevZero, 0, "", not_regular("menuconv", "OLD.MNU", "a character device")},

      {"NEW.MNU", D::kMissing, 1, sound, "", converted},
      {"NEW.MNU", D::kEmpty, 1, sound, "", converted},
      {"NEW.MNU", D::kOneByte, 1, sound, "", converted},
      {"NEW.MNU", D::kShort, 1, sound, "", converted},
      {"NEW.MNU", D::kOver, 1, sound, "", converted},
      {"NEW.MNU", D::kAllFF, 1, sound, "", converted},
      {"NEW.MNU", D::kDirectory, 0, kLoaded, not_regular("menuconv", "NEW.MNU", "a directory")},
      {"NEW.MNU", D::kReadOnly, 0, kLoaded, cant_open("menuconv", "NEW.MNU", EACCES)},
      {"NEW.MNU", D::kDevFull, 0, kLoaded,
       not_regular("menuconv", "NEW.MNU", "a character device")},
      {"NEW.MNU", D::kFifo, 0, kLoaded, not_regular("menuconv", "NEW.MNU", "a FIFO")},
      {"NEW.MNU", D::kDevZero, 0, kLoaded,
       not_regular("menuconv", "NEW.MNU", "a character device")},
      {"NEW.MNU", D::kLinkToOther, 0, kLoaded, same},
      {"NEW.MNU", D::kHardLinkToOther, 0, kLoaded, same},

      // The names are the command line's, taken as they are typed: in
      // another case they name another file, which is left alone.
      {"OLD.MNU", D::kLowerCase, 0, "", cant_open("menuconv", "OLD.MNU", ENOENT)},
      {"OLD.MNU", D::kMixedCase, 0, "", cant_open("menuconv", "OLD.MNU", ENOENT)},
      {"OLD.MNU", D::kTwoCases, 0, "", cant_open("menuconv", "OLD.MNU", ENOENT)},
      {"OLD.MNU", D::kCaseTwin, 1, sound, "", converted},
      {"NEW.MNU", D::kLowerCase, 1, sound, "", converted},
      {"NEW.MNU", D::kMixedCase, 1, sound, "", converted},
      {"NEW.MNU", D::kTwoCases, 1, sound, "", converted},
      {"NEW.MNU", D::kCaseTwin, 1, sound, "", converted},
  };
  run_rows(menuconv, rows);
}

}  // namespace
}  // namespace wm::sweep
