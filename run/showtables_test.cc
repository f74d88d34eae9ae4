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

}  // namespace
