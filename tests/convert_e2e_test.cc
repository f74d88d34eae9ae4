// The conversion pass through the program: every table pair, the order of
// the exchanges, the never-convert list and the user exchange, bytes that
// are no characters, the change reports and the messages that end a pass.
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace {

// The built-in tables, row after row as they are listed, paired by position.
const char kNewForms[] =
    "亜悪圧囲為医壱稲飲隠営栄衛駅円艶塩奥応欧殴穏仮価画会壊懐絵拡殻覚学岳楽勧巻歓缶観"
    "関陥巌顔帰気亀偽戯犠旧拠挙峡挟狭尭暁区駆勲径恵渓経継茎蛍軽鶏芸欠倹剣圏検権献県険"
    "顕験厳効広恒鉱号国済砕斎剤桜冊雑参惨桟蚕賛残糸歯児辞湿実舎写釈寿収従渋獣縦粛処叙"
    "奨将焼称証乗剰壌嬢条浄畳穣譲醸嘱触寝慎晋真尽図粋酔随髄数枢声静斉摂窃専戦浅潜繊践"
    "銭禅双壮捜挿争総聡荘装騒臓蔵属続堕体対帯滞台滝択沢単担胆団弾断痴遅昼虫鋳庁聴鎮逓"
    "鉄転点伝党盗灯当闘独読届縄弐悩脳廃拝売麦発髪抜蛮秘浜払仏並変辺辺弁弁弁舗穂宝豊没"
    "槙万満黙弥薬訳薮予余与誉揺様謡遥来乱覧竜両猟塁励礼隷霊齢恋炉労楼禄湾瑶";
const char kOldForms[] =
    "亞惡壓圍爲醫壹稻飮隱營榮衞驛圓艷鹽奧應歐毆穩假價畫會壞懷繪擴殼覺學嶽樂勸卷歡罐觀"
    "關陷巖顏歸氣龜僞戲犧舊據擧峽挾狹堯曉區驅勳徑惠溪經繼莖螢輕鷄藝缺儉劍圈檢權獻縣險"
    "顯驗嚴效廣恆鑛號國濟碎齋劑櫻册雜參慘棧蠶贊殘絲齒兒辭濕實舍寫釋壽收從澁獸縱肅處敍"
    "奬將燒稱證乘剩壤孃條淨疊穰讓釀囑觸寢愼晉眞盡圖粹醉隨髓數樞聲靜齊攝竊專戰淺潛纖踐"
    "錢禪雙壯搜插爭總聰莊裝騷臟藏屬續墮體對帶滯臺瀧擇澤單擔膽團彈斷癡遲晝蟲鑄廳聽鎭遞"
    "鐵轉點傳黨盜燈當鬪獨讀屆繩貳惱腦廢拜賣麥發髮拔蠻祕濱拂佛竝變邊邉辨辯瓣舖穗寶豐沒"
    "槇萬滿默彌藥譯藪豫餘與譽搖樣謠遙來亂覽龍兩獵壘勵禮隸靈齡戀爐勞樓祿灣瑤";
const char kVariants[] =
    "穐芦鯵欝厩頴鴬嘩蛎鈎撹竃苅潅諌舘駈頚砿阪讃讐賎曽楕腸壷兎砺嶋梼涛迩韮祢廼埜盃楳蝿"
    "桧冨箆峯桝侭餅篭弌亊弍亰从仭伜僣囘冦冩决冰况凉凛凾刄刧劔劒剱辧卆丗凖夘卻厠厦厮厰"
    "咒噐嚏囓圀埀埓塲壻夛梦竒奩侫姙嫻斈寃寳尅尓峩嶌嵜崘嵳巵帋幤廐廚廰廸弃弉彜弯徃恠忰"
    "慚憇懴戞舉抬攜敕敘旙晄暸昿曵朖霸杤枩棊椶櫁蘗檪殱毓泪渕渊澀濳澑潴烱烟煕熈燻爼犁犲"
    "獎珎璢瑯珱甞甼畄畆畧畴疉疂皃皈皋皹盖蘯眦碯禀稾穉龝窗窰筺笋筱筝篏簑簔籘籖粮綫緕纒"
    "纎罸羃羣羮譱翆飜耻聟聨冐脉腟臈舩舮莵萠蕚葢蘂蕋蘓乕虱蟇蠏蠎蠧衂袵襃褝覊觧謚譛豼戝"
    "貭貮賍赱踈踴躪躰軆軣輙輌迯逕逹逎鄰釡鈬銕鐡鑒鈩鑚閇閙濶阯靱齏飃鰛鳬鳫鵞鷏麸麪皷鼡";
const char kStandards[] =
    "秋蘆鰺鬱廏穎鶯譁蠣鉤攪竈刈灌諫館驅頸礦坂讚讎賤曾橢膓壺兔礪島檮濤邇韭禰迺野杯梅蠅"
    "檜富篦峰枡儘餠籠一事二京從仞倅僭回寇寫決氷況涼凜函刃劫劍劍劍辨卒世準卯却廁廈廝廠"
    "呪器嚔齧國垂埒場婿多夢奇匳佞妊嫺學冤寶剋爾峨島崎崙嵯卮紙幣廏厨廳迪棄奘彝彎往怪悴"
    "慙憩懺戛擧擡携勅敍旛晃瞭曠曳朗覇栃松棋棕樒檗櫟殲育涙淵淵澁潛溜瀦炯煙熙熙熏俎犂豺"
    "奬珍瑠琅瓔嘗町留畝略疇疊疊貌歸皐皸蓋盪眥瑙稟稿稚秋窓窯筐筍篠箏嵌蓑蓑籐籤糧線纃纏"
    "纖罰冪群羹善翠翻恥婿聯冒脈膣臘船艫菟萌萼蓋蕊蕊蘇虎蝨蟆蟹蟒蠹衄衽褒襌羈解諡譖貔財"
    "質貳贓走疎踊躙體體轟輒輛逃徑達遒隣釜鐸鐵鐵鑑鑪鑽閉鬧闊址靭韲飄鰮鳧鴈鵝鷆麩麺鼓鼠";

// Each two-byte character of text that from holds becomes the character at
// the position of its first occurrence in to; the others stay. All three are
// Shift-JIS texts of two-byte characters.
std::string Exchanged(const std::string& text, const std::string& from, const std::string& to) {
  std::string result;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    std::string character = text.substr(i, 2);
    size_t at = 0;
    while (at < from.size() && from.compare(at, 2, character) != 0) at += 2;
    result += at < from.size() ? to.substr(at, 2) : character;
  }
  return result;
}

struct Conversion {
  std::string output;  // the bytes of out.txt
  RunResult run;
};

// Runs "jikaen <options> in.txt out.txt" in a fresh folder on the input.
// Settings, when given (as UTF-8 with "\n" line ends), are written as
// Shift-JIS with CR LF to jikaen.ini beside the program.
Conversion Convert(const std::string& input, std::vector<std::string> options,
                   const std::string& settings = "") {
  ScopedTempDir dir;
  WriteFile(dir.File("in.txt"), input);
  RunOptions run;
  run.cwd = dir.path();
  if (!settings.empty()) {
    WriteFile(dir.File("jikaen.ini"), CrLf(Sjis(settings)));
    run.argv0 = dir.File("jikaen");
  }
  run.args = options;
  run.args.push_back("in.txt");
  run.args.push_back("out.txt");
  Conversion conversion;
  conversion.run = RunProgram(run);
  conversion.output = ReadFile(dir.File("out.txt"));
  return conversion;
}

// What standard error shows up to the pass's last message.
std::string Start() { return CrLf(kBannerText) + Sjis("処理中...."); }

// Standard error of a completed pass into out.txt.
std::string Completed() { return Start() + CrLf(Sjis("\nout.txtに出力しました。\n")); }

// Change reports as they reach standard output.
std::string Reports(const std::string& utf8) { return CrLf(Sjis(utf8)); }

TEST(ConvertE2eTest, EveryTablePairInEachDirection) {
  const std::string newForms = Sjis(kNewForms);
  const std::string oldForms = Sjis(kOldForms);
  const std::string variants = Sjis(kVariants);
  const std::string standards = Sjis(kStandards);
  struct {
    const char* name;
    std::vector<std::string> options;
    std::string input;
    std::string output;
  } cases[] = {
      {"new to old", {"/q", "/i-"}, newForms, Exchanged(newForms, newForms, oldForms)},
      {"old to new", {"/n", "/i-"}, oldForms, newForms},
      // No standard character is a new form: new to old leaves them all.
      {"variant to standard", {"/q", "/i"}, variants, standards},
      // The standard characters that are old forms go on to their new forms.
      {"variant, then old to new", {"/n", "/i"}, variants,
       Exchanged(standards, oldForms, newForms)},
      // Nothing exchanges a standard character.
      {"standard characters stay", {"/q", "/i"}, standards, standards},
  };
  for (const auto& c : cases) {
    std::vector<std::string> options = c.options;
    options.push_back("/jis90");
    options.push_back("/m-");
    Conversion conversion = Convert(c.input, options);
    EXPECT_EQ(conversion.output, c.output) << c.name;
    EXPECT_EQ(conversion.run.out, "") << c.name;
    EXPECT_EQ(conversion.run.err, Completed()) << c.name;
    EXPECT_EQ(conversion.run.status, 0) << c.name;
  }
  // The derived cases differ from the plain partner tables where they must.
  EXPECT_NE(Exchanged(newForms, newForms, oldForms), oldForms);
  EXPECT_NE(Exchanged(standards, oldForms, newForms), standards);
}

TEST(ConvertE2eTest, VariantThenOldOrNewForm) {
  struct {
    std::vector<std::string> options;
    const char* input;
    const char* output;
    const char* reports;
  } cases[] = {
      {{"/n"}, "圀", "国", "\nout.txt (1) :(I)圀->國:(N)國->国:"},
      {{"/n"}, "駈", "駆", "\nout.txt (1) :(I)駈->驅:(N)驅->駆:"},
      {{"/q"}, "駈", "驅", "\nout.txt (1) :(I)駈->驅:"},
      {{"/q"}, "圀", "國", "\nout.txt (1) :(I)圀->國:"},
      {{"/n", "/i-"}, "圀國", "圀国", "\nout.txt (1) :(N)國->国:"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> options = c.options;
    options.push_back("/jis90");
    Conversion conversion = Convert(Sjis(c.input), options);
    EXPECT_EQ(conversion.output, Sjis(c.output)) << c.input;
    EXPECT_EQ(conversion.run.out, Reports(c.reports)) << c.input;
    EXPECT_EQ(conversion.run.err, Completed()) << c.input;
  }
}

TEST(ConvertE2eTest, RepeatedNewFormsTakeTheFirstPartner) {
  Conversion toOld = Convert(Sjis("辺弁"), {"/q", "/jis90"});
  EXPECT_EQ(toOld.output, Sjis("邊辨"));
  EXPECT_EQ(toOld.run.out, Reports("\nout.txt (1) :(Q)辺->邊:(Q)弁->辨:"));
  Conversion toNew = Convert(Sjis("邊邉辨辯瓣"), {"/n", "/jis90", "/m-"});
  EXPECT_EQ(toNew.output, Sjis("辺辺弁弁弁"));
}

TEST(ConvertE2eTest, Jis78TablesInConversion) {
  // Swapped under JIS78: each Jis83SwapTo character is now the variant and
  // turns into its Jis83SwapFrom partner, which itself stays.
  const char* swappedTo = "鰺鶯蠣攪竈灌諫頸礦賤壺礪檮濤邇蠅檜儘籠靭";
  const char* swappedFrom = "鯵鴬蛎撹竃潅諌頚砿賎壷砺梼涛迩蝿桧侭篭靱";
  struct {
    std::vector<std::string> options;
    std::string input;
    std::string output;
  } cases[] = {
      // Retired pairs convert nothing, in either direction.
      {{"/q"}, "尭槙遥瑶凛煕熈", "尭槙遥瑶凛煕熈"},
      {{"/n"}, "堯槇遙瑤凜熙尭槙遥瑶", "堯槇遙瑤凜熙尭槙遥瑶"},
      {{"/q"}, "藪薮", "薮薮"},
      {{"/n"}, "薮藪", "藪藪"},
      {{"/q"}, "蕊蕋蘂", "蘂蘂蘂"},
      {{"/q"}, swappedTo, swappedFrom},
      {{"/q"}, swappedFrom, swappedFrom},
      // 蘂 itself is no longer a variant, and 蕊 is one.
      {{"/q", "/jis90"}, "蕊蕋蘂", "蕊蕊蕊"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> options = c.options;
    options.push_back("/m-");
    Conversion conversion = Convert(Sjis(c.input), options);
    EXPECT_EQ(conversion.output, Sjis(c.output)) << c.input;
    EXPECT_EQ(conversion.run.err, Completed()) << c.input;
  }
  // The codes that matter, as bytes: 藪 E5 4D and 薮 96 F7; 蕊 8E C7 and 蘂
  // E5 41.
  EXPECT_EQ(Convert("\xe5\x4d", {"/q", "/m-"}).output, "\x96\xf7");
  EXPECT_EQ(Convert("\x96\xf7", {"/n", "/m-"}).output, "\xe5\x4d");
  EXPECT_EQ(Convert("\x8e\xc7", {"/q", "/m-"}).output, "\xe5\x41");
}

TEST(ConvertE2eTest, NeverConvertListStopsOnlyTheBuiltInTables) {
  const char* settings =
      "[Jikaen]\n"
      "ExUser = Yes\n"
      "NotExchange = 亜圧\n"
      "UserExFrom = 亜Aｱ\n"
      "UserExTo = あBア\n";
  Conversion conversion = Convert(Sjis("亜悪圧\nAｱ"), {"/q", "/jis90"}, settings);
  EXPECT_EQ(conversion.output, Sjis("あ惡圧\r\nBア"));
  EXPECT_EQ(conversion.run.out,
            Reports("\nout.txt (1) :(U)亜->あ:(Q)悪->惡:\nout.txt (2) :(U)A->B:(U)ｱ->ア:"));
  EXPECT_EQ(conversion.run.err, Completed());
  EXPECT_EQ(conversion.run.status, 0);
}

TEST(ConvertE2eTest, UserExchangeSeesTheBuiltInResult) {
  // One- and two-byte characters in both lists; the user exchange works on
  // what the tables left, and takes the first occurrence of a repeat.
  const char* settings =
      "[Jikaen]\n"
      "ExUser = Yes\n"
      "UserExFrom = アA亞Aア※\n"
      "UserExTo = aア!xy＊\n";
  Conversion conversion = Convert(Sjis("アA亜※B"), {"/q", "/jis90"}, settings);
  EXPECT_EQ(conversion.output, Sjis("aア!＊B"));
  EXPECT_EQ(conversion.run.out,
            Reports("\nout.txt (1) :(U)ア->a:(U)A->ア:(Q)亜->亞:(U)亞->!:(U)※->＊:"));
  EXPECT_EQ(conversion.run.err, Completed());
}

TEST(ConvertE2eTest, BytesThatAreNoCharacters) {
  struct {
    std::string input;
    std::string output;
    std::string reports;
  } cases[] = {
      // NUL bytes are dropped; a lead byte before one stands alone.
      {Sjis("亜") + std::string(1, '\0') + Sjis("悪"), Sjis("亞惡"),
       Reports("\nout.txt (1) :(Q)亜->亞:(Q)悪->惡:")},
      {"\x88" + std::string(1, '\0') + Sjis("亜"), "\x88" + Sjis("亞"),
       Reports("\nout.txt (1) :(Q)亜->亞:")},
      // A lead byte at the end, and one before a line feed, which still counts.
      {Sjis("亜") + "\x88", Sjis("亞") + "\x88", Reports("\nout.txt (1) :(Q)亜->亞:")},
      {"\x88\n" + Sjis("亜"), "\x88\r\n" + Sjis("亞"), Reports("\nout.txt (2) :(Q)亜->亞:")},
      {"\x88\r\n" + Sjis("亜"), "\x88\r\n" + Sjis("亞"), Reports("\nout.txt (2) :(Q)亜->亞:")},
      // Invalid pairs and single bytes above 0x7F pass through.
      {"\x88\x20\x81\x7f\x9f\xfd" + Sjis("亜"), "\x88\x20\x81\x7f\x9f\xfd" + Sjis("亞"),
       Reports("\nout.txt (1) :(Q)亜->亞:")},
      {"\x80\xa0\xb1\xdf\xfd\xfe\xff", "\x80\xa0\xb1\xdf\xfd\xfe\xff", ""},
  };
  for (const auto& c : cases) {
    Conversion conversion = Convert(c.input, {"/q", "/jis90"});
    EXPECT_EQ(conversion.output, c.output) << c.input;
    EXPECT_EQ(conversion.run.out, c.reports) << c.input;
    EXPECT_EQ(conversion.run.err, Completed()) << c.input;
  }
}

TEST(ConvertE2eTest, ReportsOverSeveralLines) {
  const std::string input = Sjis("亜悪\n\n圧\r\n駅 国");
  const std::string output = Sjis("亞惡\r\n\r\n壓\r\n驛 國");
  Conversion shown = Convert(input, {"/q", "/jis90"});
  EXPECT_EQ(shown.output, output);
  EXPECT_EQ(shown.run.out, Reports("\nout.txt (1) :(Q)亜->亞:(Q)悪->惡:\nout.txt (3) :(Q)圧->壓:"
                                   "\nout.txt (4) :(Q)駅->驛:(Q)国->國:"));
  EXPECT_EQ(shown.run.err, Completed());
  EXPECT_EQ(shown.run.status, 0);

  Conversion quiet = Convert(input, {"/q", "/jis90", "/m-"});
  EXPECT_EQ(quiet.output, output);
  EXPECT_EQ(quiet.run.out, "");
  EXPECT_EQ(quiet.run.err, Completed());
}

TEST(ConvertE2eTest, EmptyInput) {
  Conversion conversion = Convert("", {});
  EXPECT_EQ(conversion.output, "");
  EXPECT_EQ(conversion.run.out, "");
  EXPECT_EQ(conversion.run.err, Completed());
  EXPECT_EQ(conversion.run.status, 0);
}

TEST(ConvertE2eTest, LineNumbersPast65535) {
  Conversion conversion = Convert(std::string(65536, '\n') + Sjis("亜"), {"/q", "/jis90"});
  // Compared as a whole without printing it: a diff of 130 KB takes ages.
  const std::string& output = conversion.output;
  EXPECT_TRUE(output == CrLf(std::string(65536, '\n')) + Sjis("亞"))
      << output.size() << " bytes ending in "
      << output.substr(output.size() < 8 ? 0 : output.size() - 8);
  EXPECT_EQ(conversion.run.out, Reports("\nout.txt (65537) :(Q)亜->亞:"));
}

TEST(ConvertE2eTest, FullDiskIsReported) {
  ScopedTempDir dir;
  WriteFile(dir.File("in.txt"), Sjis("亜\n"));
  RunOptions run;
  run.cwd = dir.path();
  run.args = {"/m-", "in.txt", "/dev/full"};
  run.stdinData = "y";  // /dev/full exists: replace it
  RunResult result = RunProgram(run);
  size_t start = result.err.find(Start());
  ASSERT_NE(start, std::string::npos) << result.err;
  EXPECT_EQ(result.err.substr(start), Start() + CrLf(Sjis("ファイルに書き込めません。--> /dev/full\n")));
  EXPECT_EQ(result.status, 2);
}

// Runs a shell command line and returns its exit status, or -1.
int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ConvertE2eTest, ReadErrorIsReported) {
  ScopedTempDir dir;
  const std::string in = dir.File("in.txt");
  // strace makes the second read of the input fail with EIO. It is used only
  // where it can trace here and its injection is seen to work.
  const std::string inject = "strace -qq -o /dev/null -f -P '" + in +
                             "' -e trace=read -e inject=read:error=EIO:when=";
  WriteFile(in, "probe");
  if (Shell(inject + "1 cat '" + in + "' >/dev/null 2>&1") != 1) {
    GTEST_SKIP() << "strace cannot inject read errors here";
  }
  std::string input;
  for (int i = 0; i < 1000; ++i) input += Sjis("亜");
  WriteFile(in, input);
  // Leak checking cannot run under a tracer; the environment is emptied of
  // locale settings too.
  int status = Shell("cd '" + dir.path() + "' && env -i ASAN_OPTIONS=detect_leaks=0 " + inject +
                     "2 '" + ProgramPath() + "' /q /jis90 /m- in.txt out.txt >stdout 2>stderr");
  EXPECT_EQ(status, 2);
  EXPECT_EQ(ReadFile(dir.File("stdout")), "");
  EXPECT_EQ(ReadFile(dir.File("stderr")),
            Start() + CrLf(Sjis("ファイルが読み込めません。--> in.txt\n")));
  // What was read before the error was converted and written, no more.
  std::string output = ReadFile(dir.File("out.txt"));
  std::string whole;
  for (int i = 0; i < 1000; ++i) whole += Sjis("亞");
  EXPECT_FALSE(output.empty());
  EXPECT_LT(output.size(), whole.size());
  EXPECT_EQ(whole.compare(0, output.size(), output), 0);
}

}  // namespace
