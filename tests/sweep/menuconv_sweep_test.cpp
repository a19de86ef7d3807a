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
using OldRecord = test::Record<464>;
using NewRecord = test::Record<167>;

OldRecord old_record(const std::string& text1, const std::string& text2) {
  return OldRecord()
      .fill(0xEE)
      .set8(0, 0x11)
      .set_bytes(1, "\x22\x33")
      .set_bytes(9, "\x44\x55\x66\x77")
      .set_bytes(131, text1 + '\0')
      .set8(268, 0x88)
      .set_bytes(276, text2 + '\0')
      .set_bytes(412, "\x1F\x4E");
}

NewRecord new_record(const std::string& text1, const std::string& text2) {
  return NewRecord()
      .set8(0, 0x11)
      .set_bytes(1, "\x22\x33")
      .set_bytes(3, "\x44\x55\x66\x77")
      .set_bytes(7, text1)
      .set8(83, 0x88)
      .set_bytes(84, text2)
      .set_bytes(165, "\x1F\x4E");
}

const std::string kLoaded = "\r\nLoading menu: OLD.MNU ... \r\nsize of RA2MENU = 464\r\nsize of MENU = 167";

std::string converting(int records) {
  return kLoaded + "\r\nWriting menu: NEW.MNU ... \r\nconverting " + std::to_string(records) +
         " records ";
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
  };
  const std::string same = "menuconv: OLD.MNU and NEW.MNU are the same file; nothing converted\n";
  const std::string sound = converting(2) + " record #1Main record #2Files";
  const std::map<std::string, std::optional<Bytes>> converted{
      {"NEW.MNU", test::join(std::vector{new_record("Main", "Select"), new_record("Files", "")})}};
  const std::string invalid = kLoaded + "Not a valid menu file";
  // A first text with no zero byte is printed to the end of its record,
  // and carried as its first 75 bytes.
  const std::string ff_text(464 - 131, '\xFF');
  NewRecord ff;
  ff.fill(0xFF).set8(82, 0).set8(164, 0);

  const auto not_whole = [](const std::string& size) {
    return "menuconv: OLD.MNU is " + size +
           ", not a whole number of 464-byte records; nothing is converted\n";
  };
  run_rows(menuconv, {
      {"OLD.MNU", D::kMissing, 0, "", cant_open("menuconv", "OLD.MNU", ENOENT)},
      {"OLD.MNU", D::kEmpty, 1, converting(0), "", {{"NEW.MNU", Bytes{}}}},
      {"OLD.MNU", D::kOneByte, 0, invalid, not_whole("1 byte")},
      {"OLD.MNU", D::kShort, 0, invalid, not_whole("927 bytes")},
      {"OLD.MNU", D::kOver, 0, invalid, not_whole("929 bytes")},
      {"OLD.MNU", D::kAllFF, 1, converting(2) + " record #1" + ff_text + " record #2" + ff_text, "",
       {{"NEW.MNU", test::join(std::vector{ff, ff})}}},
      {"OLD.MNU", D::kDirectory, 0, "", refused("menuconv", "OLD.MNU", "a directory")},
      {"OLD.MNU", D::kReadOnly, 0, "", cant_open("menuconv", "OLD.MNU", EACCES)},
      {"OLD.MNU", D::kFifo, 0, "", refused("menuconv", "OLD.MNU", "a FIFO")},
      {"OLD.MNU", D::kDevZero, 0, "", refused("menuconv", "OLD.MNU", "a character device")},

      {"NEW.MNU", D::kMissing, 1, sound, "", converted},
      {"NEW.MNU", D::kEmpty, 1, sound, "", converted},
      {"NEW.MNU", D::kOneByte, 1, sound, "", converted},
      {"NEW.MNU", D::kShort, 1, sound, "", converted},
      {"NEW.MNU", D::kOver, 1, sound, "", converted},
      {"NEW.MNU", D::kAllFF, 1, sound, "", converted},
      {"NEW.MNU", D::kDirectory, 0, kLoaded, refused("menuconv", "NEW.MNU", "a directory")},
      {"NEW.MNU", D::kReadOnly, 0, kLoaded, cant_open("menuconv", "NEW.MNU", EACCES)},
      {"NEW.MNU", D::kDevFull, 0, kLoaded, refused("menuconv", "NEW.MNU", "a character device")},
      {"NEW.MNU", D::kFifo, 0, kLoaded, refused("menuconv", "NEW.MNU", "a FIFO")},
      {"NEW.MNU", D::kDevZero, 0, kLoaded, refused("menuconv", "NEW.MNU", "a character device")},
      {"NEW.MNU", D::kLinkToOther, 0, kLoaded, same},
      {"NEW.MNU", D::kHardLinkToOther, 0, kLoaded, same},
  });
}

}  // namespace
}  // namespace wm::sweep
