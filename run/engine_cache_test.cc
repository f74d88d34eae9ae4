#include "run/engine_cache.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

// The reports of one character converted by the engine.
std::string ReportsOf(const Engine& engine, const std::string& character) {
  std::vector<unsigned char> bytes(1024);
  std::vector<char> reports(engine.MaxReportPerChange());
  EngineOutput out;
  out.bytes = bytes.data();
  out.capacity = bytes.size();
  out.reports = reports.data();
  out.reportCapacity = reports.size();
  EngineState state;
  engine.Convert(state, reinterpret_cast<const unsigned char*>(character.data()),
                 character.size(), out);
  return std::string(out.reports, out.reportLength);
}

// A form met again takes the engine built for it, under the new name; a
// text of another encoding gets one of its own.
TEST(EngineCacheTest, EachFormIsBuiltOnceAndNamesItsOutput) {
  RuleSettings settings;
  settings.toQji = 1;
  ReportForm form;
  form.reports = true;
  form.outName = "a.txt";
  EngineCache cache;
  Engine* first = cache.For(settings, Encoding::kShiftJis, LineEnds::kKeep, form);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ReportsOf(*first, Sjis("学")), Sjis("\na.txt (1) :(Q)学->學:"));
  form.outName = "b.txt";
  EXPECT_EQ(cache.For(settings, Encoding::kShiftJis, LineEnds::kKeep, form), first);
  EXPECT_EQ(ReportsOf(*first, Sjis("学")), Sjis("\nb.txt (1) :(Q)学->學:"));
  form.shownIn = Encoding::kUtf8;  // shown on a UTF-8 console
  Engine* utf8 = cache.For(settings, Encoding::kUtf8, LineEnds::kKeep, form);
  ASSERT_NE(utf8, nullptr);
  EXPECT_NE(utf8, first);
  EXPECT_EQ(ReportsOf(*utf8, "学"), "\nb.txt (1) :(Q)学->學:");
}

}  // namespace
