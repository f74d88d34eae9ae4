// The table listing of the T option.
#include "run/showtables.h"

#include "convert/tables.h"
#include "run/usage.h"
#include "textio/console.h"

namespace {

// "旧漢字テーブル\n"
const char kOldKanjiHeading[] = "\x8b\x8c\x8a\xbf\x8e\x9a\x83\x65\x81\x5b\x83\x75\x83\x8b\n";
// "新漢字テーブル\n"
const char kNewKanjiHeading[] = "\x90\x56\x8a\xbf\x8e\x9a\x83\x65\x81\x5b\x83\x75\x83\x8b\n";
// "異体字テーブル\n"
const char kItaijiHeading[] = "\x88\xd9\x91\xcc\x8e\x9a\x83\x65\x81\x5b\x83\x75\x83\x8b\n";
// "正字テーブル\n"
const char kSeijiHeading[] = "\x90\xb3\x8e\x9a\x83\x65\x81\x5b\x83\x75\x83\x8b\n";

// A heading line, then the whole table on one line.
void ShowTable(const char* heading, const char* table) {
  StdOut.Write(heading);
  StdOut.Write(table);
  StdOut.Write("\n");
}

}  // namespace

// Old forms come before new forms in the listing, although the tables pair
// new to old.
void ShowTables() {
  StdOut.Write(BannerText);
  ShowTable(kOldKanjiHeading, OldKanjiTable);
  ShowTable(kNewKanjiHeading, NewKanjiTable);
  ShowTable(kItaijiHeading, ItaijiTable);
  ShowTable(kSeijiHeading, SeijiTable);
}
