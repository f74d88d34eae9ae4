#include "run/showtables.h"

#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "convert/tables_testdata.h"
#include "tests/support/support.h"
#include "textio/console.h"
#include "charset/utf8.h"
#include "charset/transcode.h"

namespace {

// Sends handle 1 to a file while it lives, so that what StdOut hands to the
// system can be read back.
class StdOutToFile {
 public:
  explicit StdOutToFile(const std::string& path) {
    std::fflush(stdout);
    StdOut.Flush();
    saved_ = dup(1);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    close(fd);
    // The listing is compared as Shift-JIS bytes, whatever the tester's
    // console.
    StdOut.SetEncoding(Encoding::kShiftJis);
  }
  ~StdOutToFile() {
    StdOut.Flush();
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

TEST(ShowTablesTest, ListingShowsTheFourTablesUnderTheirHeadings) {
  ScopedTempDir dir;
  std::string path = dir.File("listing");
  {
    StdOutToFile redirect(path);
    ShowTables();
  }
  ASSERT_FALSE(StdOut.Fails());
  std::string listing = ReadFile(path);

  std::string expected = CrLf(std::string(kBannerText) + Sjis("旧漢字テーブル\n") +
                              Sjis(kOldKanjiRows.Text()) + "\n" + Sjis("新漢字テーブル\n") +
                              Sjis(kNewKanjiRows.Text()) + "\n" + Sjis("異体字テーブル\n") +
                              Sjis(kItaijiRows.Text()) + "\n" + Sjis("正字テーブル\n") +
                              Sjis(kSeijiRows.Text()) + "\n");
  EXPECT_EQ(listing, expected);

  std::vector<size_t> lineLengths;
  for (size_t start = 0; start < listing.size();) {
    size_t end = listing.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "line without CR LF at " << start;
    lineLengths.push_back(end - start);
    start = end + 2;
  }
  ASSERT_EQ(lineLengths.size(), 9u);
  EXPECT_EQ(lineLengths[2], 550u);
  EXPECT_EQ(lineLengths[4], 550u);
  EXPECT_EQ(lineLengths[6], 560u);
  EXPECT_EQ(lineLengths[8], 560u);
}

// The rows of the list of old forms that JIS X 0208 cannot hold, from the
// data file the tables are made from: the old form as UTF-8 new to old
// writes it (a compatibility ideograph as its variation sequence), the new
// form, and whether code page 932's extension rows hold the old form.
struct ListedForm {
  std::string oldCharacter;  // as the data file gives it
  std::string oldForm;
  std::string newForm;
  bool cp932;
};

std::vector<ListedForm> FormsBeyondJisX0208() {
  std::string source = __FILE__;
  std::string data = ReadFile(source.substr(0, source.rfind('/')) + "/../data/old-forms-2010.tsv");
  std::vector<ListedForm> forms;
  size_t start = data.find('\n') + 1;  // after the header
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    std::string line = data.substr(start, end - start);
    start = end + 1;
    std::vector<std::string> fields;
    for (size_t at = 0;;) {
      size_t tab = line.find('\t', at);
      fields.push_back(line.substr(at, tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    if (fields[4] == "X0208") continue;
    ListedForm form{fields[1], fields[1], fields[0], fields[4] == "cp932ext"};
    if (fields[5] == "yes") {
      // "U+793E U+FE00"
      form.oldForm.clear();
      for (size_t at = 0; at < fields[7].size(); at = fields[7].find(' ', at) + 1) {
        uint32_t code = static_cast<uint32_t>(std::stoul(fields[7].substr(at + 2), nullptr, 16));
        char bytes[4];
        form.oldForm.append(bytes, Utf8Encode(code, bytes));
        if (fields[7].find(' ', at) == std::string::npos) break;
      }
    }
    forms.push_back(form);
  }
  return forms;
}

TEST(ShowTablesTest, ExtendedTableOfEachEncoding) {
  std::vector<ListedForm> forms = FormsBeyondJisX0208();
  ASSERT_EQ(forms.size(), 102u);
  ScopedTempDir dir;
  std::string path = dir.File("listing");
  {
    StdOutToFile redirect(path);
    StdOut.SetEncoding(Encoding::kUtf8);
    ShowExtendedTable(Encoding::kUtf8);
  }
  std::string oldForms, newForms, oldCp932, newCp932;
  for (const ListedForm& form : forms) {
    oldForms += form.oldForm;
    newForms += form.newForm;
    if (form.cp932) {
      oldCp932 += form.oldCharacter;
      newCp932 += form.newForm;
    }
  }
  // A UTF-8 console ends its lines with LF alone.
  EXPECT_EQ(ReadFile(path), "拡張旧漢字テーブル\n" + oldForms + "\n拡張新漢字テーブル\n" + newForms + "\n");
  {
    StdOutToFile redirect(path);
    ShowExtendedTable(Encoding::kShiftJis);
  }
  // 21 forms, each old form by its code of rows FA-FC.
  std::string listing = ReadFile(path);
  std::string oldHeading = Sjis("拡張旧漢字テーブル") + "\r\n";
  ASSERT_EQ(listing.compare(0, oldHeading.size(), oldHeading), 0);
  std::string oldLine = listing.substr(oldHeading.size(), 42);
  for (size_t i = 0; i < oldLine.size(); i += 2) {
    EXPECT_GE(static_cast<unsigned char>(oldLine[i]), 0xFA) << i;
  }
  EXPECT_EQ(listing.substr(oldHeading.size() + 42),
            CrLf("\n" + Sjis("拡張新漢字テーブル\n") + Sjis(newCp932) + "\n"));
  std::string decoded(4 * oldLine.size(), '\0');
  decoded.resize(TranscodeText(Encoding::kShiftJis, Encoding::kUtf8, oldLine.data(), oldLine.size(),
                               &decoded[0], decoded.size()));
  EXPECT_EQ(decoded, oldCp932);
}

}  // namespace
