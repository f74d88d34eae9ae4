// The JIS78 adjustment of the built-in tables. It runs as a sequence of
// lookups and in-place overwrites of single two-byte characters, so every
// table keeps its length and its pairing by byte offset.
#include "convert/jis78.h"

#include <cstddef>
#include <cstdint>

#include "charset/mbchar.h"
#include "convert/tables.h"

const char Jis83SwapFrom[] =
    // 0-10: 鯵鴬蛎撹竃潅諌頚砿賎壷
    "\x88\xb1\x89\xa7\x8a\x61\x8a\x68\x8a\x96\x8a\xc1\x8a\xd0\x8c\x7a\x8d\x7b\x91\x47\x92\xd9"
    // 11-20: 砺梼涛迩蝿桧侭篭蘂靱
    "\x93\x76\x93\x8e\x93\x93\x93\xf4\x94\x88\x95\x4f\x96\x99\x98\x55\xe5\x41\xe8\xd5";
const char Jis83SwapTo[] =
    // 0-10: 鰺鶯蠣攪竈灌諫頸礦賤壺
    "\xe9\xcb\xe9\xf2\xe5\x79\x9d\x98\xe2\x7d\x9f\xf3\xe6\x7c\xe8\xf2\xe1\xe6\xe6\xcb\x9a\xe2"
    // 11-20: 礪檮濤邇蠅檜儘籠蕊靭
    "\xe1\xe8\x9e\x8d\x9f\xb7\xe7\x8e\xe5\xa2\x9e\x77\x98\xd4\xe2\xc4\x8e\xc7\x90\x78";

namespace {

// The standard character that stays once its variant pair is turned about:
// "蕊" (0x8EC7) becomes "蘂" (0xE541).
const char kSeijiChangeFrom[] = "\x8e\xc7";  // "蕊"
const char kSeijiChangeTo[] = "\xe5\x41";    // "蘂"

// The new/old pair that is turned about: "薮" (0x96F7) and "藪" (0xE54D).
const char kNewOldSwapFrom[] = "\x96\xf7";  // "薮"
const char kNewOldSwapTo[] = "\xe5\x4d";    // "藪"

// Variants and new forms whose partners have codes 0xEA9F-0xEAA4, which the
// 1978 edition lacks; their pairs are retired, in this order.
const char* const kRetiredVariants[] = {
    "\x99\x7a",  // "凛"
    "\xe0\x86",  // "煕"
    "\xe0\x87",  // "熈"
};
const char* const kRetiredNewForms[] = {
    "\x8b\xc4",  // "尭"
    "\x96\x8a",  // "槙"
    "\x97\x79",  // "遥"
    "\xe0\xf4",  // "瑶"
};

// "※": a double-byte symbol, never looked up by the conversion pass, so a
// retired pair converts nothing and only shows in the listing.
const char kRetiredMark[] = "\x81\xa6";

// The code of the two-byte character at text.
uint16_t CodeAt(const char* text) {
  return static_cast<uint16_t>(static_cast<unsigned char>(text[0]) * 256 +
                               static_cast<unsigned char>(text[1]));
}

// Turns about each variant pair whose variant is a character of
// Jis83SwapFrom: the variant becomes its Jis83SwapTo partner and the
// standard character becomes the Jis83SwapFrom character.
void SwapJis83Pairs() {
  uint16_t count = MbCharCount(Jis83SwapFrom);
  for (uint16_t i = 0; i < count; ++i) {
    const char* from = MbNthChar(Jis83SwapFrom, i);
    const char* to = MbNthChar(Jis83SwapTo, i);
    char* found = MbFindChar(ItaijiTable, CodeAt(from));
    if (found == nullptr) continue;
    ptrdiff_t offset = found - ItaijiTable;
    MbCopyChars(found, to, 1);
    MbCopyChars(SeijiTable + offset, from, 1);
  }
}

}  // namespace

void AdjustForJis78() {
  AdjustVariantTables();
  AdjustNewOldTables();
}

void AdjustVariantTables() {
  SwapJis83Pairs();
  // The swaps have already turned the first "蕊" (the partner of "蘂") into
  // "蘂"; the one found here is the partner of "蕋".
  char* found = MbFindString(SeijiTable, kSeijiChangeFrom);
  if (found != nullptr) MbCopyChars(found, kSeijiChangeTo, 1);
  for (const char* variant : kRetiredVariants) {
    RetirePair(variant, ItaijiTable, SeijiTable);
  }
}

void AdjustNewOldTables() {
  char* found = MbFindString(NewKanjiTable, kNewOldSwapFrom);
  if (found != nullptr) {
    ptrdiff_t offset = found - NewKanjiTable;
    MbCopyChars(found, kNewOldSwapTo, 1);
    MbCopyChars(OldKanjiTable + offset, kNewOldSwapFrom, 1);
  }
  for (const char* newForm : kRetiredNewForms) {
    RetirePair(newForm, NewKanjiTable, OldKanjiTable);
  }
}

void RetirePair(const char* character, char* table, char* partnerTable) {
  char* found = MbFindString(table, character);
  if (found == nullptr) return;
  ptrdiff_t offset = found - table;
  MbCopyChars(found, kRetiredMark, 1);
  MbCopyChars(partnerTable + offset, kRetiredMark, 1);
}
