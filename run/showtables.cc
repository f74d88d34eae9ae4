// The table listing of the T option.
#include "run/showtables.h"

#include <cstring>
#include <string>

#include "charset/transcode.h"
#include "charset/utf8.h"
#include "convert/extended_forms.h"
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

// "拡張旧漢字テーブル\n"
const char kExtendedOldHeading[] =
    "\x8a\x67\x92\xa3\x8b\x8c\x8a\xbf\x8e\x9a\x83\x65\x81\x5b\x83\x75\x83\x8b\n";
// "拡張新漢字テーブル\n"
const char kExtendedNewHeading[] =
    "\x8a\x67\x92\xa3\x90\x56\x8a\xbf\x8e\x9a\x83\x65\x81\x5b\x83\x75\x83\x8b\n";

// Writes a table line of UTF-8 text and its line feed: as it is on a
// console that writes UTF-8 (whose lines end in LF alone), else in
// Shift-JIS, where a character it lacks shows as "?".
void WriteUtf8Line(const std::string& text) {
  if (StdOut.WritesUtf8()) {
    std::string line = text + "\n";
    StdOut.WriteFinal(line.data(), line.size());
    return;
  }
  std::string shown(text.size() + 1, '\0');
  size_t length = TranscodeText(Encoding::kUtf8, Encoding::kShiftJis, text.data(), text.size(),
                                &shown[0], shown.size() - 1);
  if (length < shown.size()) shown.resize(length);
  StdOut.Write(shown.c_str());
  StdOut.Write("\n");
}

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

void ShowExtendedTable(Encoding encoding) {
  std::string oldForms;
  std::string newForms;
  for (int k = 0; k < kExtendedFormCount; ++k) {
    const ExtendedForm& form = kExtendedForms[k];
    if (encoding == Encoding::kUtf8) {
      char bytes[4];
      // An old form that is only a compatibility ideograph as its
      // variation sequence, as new to old writes it.
      if (form.base != 0) {
        oldForms.append(bytes, Utf8Encode(form.base, bytes));
        oldForms.append(bytes, Utf8Encode(form.selector, bytes));
      } else {
        oldForms.append(bytes, Utf8Encode(form.oldForm, bytes));
      }
      newForms.append(bytes, Utf8Encode(form.newForm, bytes));
    } else if (encoding == Encoding::kShiftJis && form.sjisOld != 0) {
      oldForms += static_cast<char>(form.sjisOld >> 8);
      oldForms += static_cast<char>(form.sjisOld & 0xFF);
      newForms += static_cast<char>(form.sjisNew >> 8);
      newForms += static_cast<char>(form.sjisNew & 0xFF);
    }
  }
  StdOut.Write(kExtendedOldHeading);
  if (encoding == Encoding::kUtf8) {
    WriteUtf8Line(oldForms);
  } else {
    ShowTable("", oldForms.c_str());
  }
  StdOut.Write(kExtendedNewHeading);
  if (encoding == Encoding::kUtf8) {
    WriteUtf8Line(newForms);
  } else {
    ShowTable("", newForms.c_str());
  }
}
