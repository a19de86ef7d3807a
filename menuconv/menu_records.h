// The two menu record layouts: RA2MENU, a record of the old menu file, and
// MENU, a record of the new one. Layouts are described in docs/formats.md.
//
// Both files are plain runs of records with no header; menuconv interprets
// none of the values it carries, it only moves bytes.
//
// The layouts are menuconv's, as the files are, and this is its public
// header (the target menuconv_layouts): the sample generator and the
// benchmarks make menu files through it, so each layout has one copy.
#ifndef WENDMARK_MENUCONV_MENU_RECORDS_H_
#define WENDMARK_MENUCONV_MENU_RECORDS_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace wm::menuconv {

// The most text bytes each of the two texts carries into a MENU record.
constexpr std::size_t kText1Len = 75;
constexpr std::size_t kText2Len = 80;

constexpr std::size_t kWordLen = 2;
constexpr std::size_t kQuadLen = 4;
constexpr std::size_t kTailLen = 2;

namespace ra2menu {  // one record of the old menu file
constexpr std::size_t kSize = 464;
constexpr std::size_t kCode = 0;     // byte
constexpr std::size_t kWord = 1;     // word
constexpr std::size_t kQuad = 9;     // 4 bytes
constexpr std::size_t kText1 = 131;  // first text, up to its first zero byte
constexpr std::size_t kByte = 268;   // byte
constexpr std::size_t kText2 = 276;  // second text, up to its first zero byte
constexpr std::size_t kTail = 412;   // 2 bytes
}  // namespace ra2menu

namespace menu {  // one record of the new menu file
constexpr std::size_t kSize = 167;
constexpr std::size_t kCode = 0;    // menucode
constexpr std::size_t kWord = 1;    // menuword
constexpr std::size_t kQuad = 3;    // menuquad
constexpr std::size_t kText1 = 7;   // menutext1: 75 text bytes, then a zero
constexpr std::size_t kByte = 83;   // menubyte
constexpr std::size_t kText2 = 84;  // menutext2: 80 text bytes, then a zero
constexpr std::size_t kTail = 165;  // menutail
}  // namespace menu

// The MENU fields lie back to back, so filling each one sets every byte of
// the record and nothing of an earlier record can remain.
static_assert(menu::kWord == menu::kCode + 1);
static_assert(menu::kQuad == menu::kWord + kWordLen);
static_assert(menu::kText1 == menu::kQuad + kQuadLen);
static_assert(menu::kByte == menu::kText1 + kText1Len + 1);
static_assert(menu::kText2 == menu::kByte + 1);
static_assert(menu::kTail == menu::kText2 + kText2Len + 1);
static_assert(menu::kSize == menu::kTail + kTailLen);
// Each text's carried bytes lie inside the old record's text field.
static_assert(ra2menu::kText1 + kText1Len <= ra2menu::kByte);
static_assert(ra2menu::kText2 + kText2Len <= ra2menu::kTail);

using Ra2Menu = std::array<std::uint8_t, ra2menu::kSize>;
using Menu = std::array<std::uint8_t, menu::kSize>;

}  // namespace wm::menuconv

#endif  // WENDMARK_MENUCONV_MENU_RECORDS_H_
