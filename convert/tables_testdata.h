// The built-in tables as the tests expect them, written as readable UTF-8
// rows of 20 entries (the tests turn them into code page 932 with Sjis), and
// the entries that the JIS78 adjustment changes. Shared by the unit tests of
// the tables and the adjustment and by the end-to-end listing test.
#ifndef JIKAEN_CONVERT_TABLES_TESTDATA_H_
#define JIKAEN_CONVERT_TABLES_TESTDATA_H_

#include <string>
#include <vector>

struct TableRows {
  const char* name;
  std::vector<const char*> rows;  // positions 1-20, 21-40, ...

  // All rows joined: the whole table as UTF-8.
  std::string Text() const {
    std::string text;
    for (const char* row : rows) text += row;
    return text;
  }
};

inline const TableRows kNewKanjiRows = {"NewKanjiTable", {
    "亜悪圧囲為医壱稲飲隠営栄衛駅円艶塩奥応欧",  // 1-20
    "殴穏仮価画会壊懐絵拡殻覚学岳楽勧巻歓缶観",  // 21-40
    "関陥巌顔帰気亀偽戯犠旧拠挙峡挟狭尭暁区駆",  // 41-60
    "勲径恵渓経継茎蛍軽鶏芸欠倹剣圏検権献県険",  // 61-80
    "顕験厳効広恒鉱号国済砕斎剤桜冊雑参惨桟蚕",  // 81-100
    "賛残糸歯児辞湿実舎写釈寿収従渋獣縦粛処叙",  // 101-120
    "奨将焼称証乗剰壌嬢条浄畳穣譲醸嘱触寝慎晋",  // 121-140
    "真尽図粋酔随髄数枢声静斉摂窃専戦浅潜繊践",  // 141-160
    "銭禅双壮捜挿争総聡荘装騒臓蔵属続堕体対帯",  // 161-180
    "滞台滝択沢単担胆団弾断痴遅昼虫鋳庁聴鎮逓",  // 181-200
    "鉄転点伝党盗灯当闘独読届縄弐悩脳廃拝売麦",  // 201-220
    "発髪抜蛮秘浜払仏並変辺辺弁弁弁舗穂宝豊没",  // 221-240
    "槙万満黙弥薬訳薮予余与誉揺様謡遥来乱覧竜",  // 241-260
    "両猟塁励礼隷霊齢恋炉労楼禄湾瑶",  // 261-275
}};

inline const TableRows kOldKanjiRows = {"OldKanjiTable", {
    "亞惡壓圍爲醫壹稻飮隱營榮衞驛圓艷鹽奧應歐",  // 1-20
    "毆穩假價畫會壞懷繪擴殼覺學嶽樂勸卷歡罐觀",  // 21-40
    "關陷巖顏歸氣龜僞戲犧舊據擧峽挾狹堯曉區驅",  // 41-60
    "勳徑惠溪經繼莖螢輕鷄藝缺儉劍圈檢權獻縣險",  // 61-80
    "顯驗嚴效廣恆鑛號國濟碎齋劑櫻册雜參慘棧蠶",  // 81-100
    "贊殘絲齒兒辭濕實舍寫釋壽收從澁獸縱肅處敍",  // 101-120
    "奬將燒稱證乘剩壤孃條淨疊穰讓釀囑觸寢愼晉",  // 121-140
    "眞盡圖粹醉隨髓數樞聲靜齊攝竊專戰淺潛纖踐",  // 141-160
    "錢禪雙壯搜插爭總聰莊裝騷臟藏屬續墮體對帶",  // 161-180
    "滯臺瀧擇澤單擔膽團彈斷癡遲晝蟲鑄廳聽鎭遞",  // 181-200
    "鐵轉點傳黨盜燈當鬪獨讀屆繩貳惱腦廢拜賣麥",  // 201-220
    "發髮拔蠻祕濱拂佛竝變邊邉辨辯瓣舖穗寶豐沒",  // 221-240
    "槇萬滿默彌藥譯藪豫餘與譽搖樣謠遙來亂覽龍",  // 241-260
    "兩獵壘勵禮隸靈齡戀爐勞樓祿灣瑤",  // 261-275
}};

inline const TableRows kItaijiRows = {"ItaijiTable", {
    "穐芦鯵欝厩頴鴬嘩蛎鈎撹竃苅潅諌舘駈頚砿阪",  // 1-20
    "讃讐賎曽楕腸壷兎砺嶋梼涛迩韮祢廼埜盃楳蝿",  // 21-40
    "桧冨箆峯桝侭餅篭弌亊弍亰从仭伜僣囘冦冩决",  // 41-60
    "冰况凉凛凾刄刧劔劒剱辧卆丗凖夘卻厠厦厮厰",  // 61-80
    "咒噐嚏囓圀埀埓塲壻夛梦竒奩侫姙嫻斈寃寳尅",  // 81-100
    "尓峩嶌嵜崘嵳巵帋幤廐廚廰廸弃弉彜弯徃恠忰",  // 101-120
    "慚憇懴戞舉抬攜敕敘旙晄暸昿曵朖霸杤枩棊椶",  // 121-140
    "櫁蘗檪殱毓泪渕渊澀濳澑潴烱烟煕熈燻爼犁犲",  // 141-160
    "獎珎璢瑯珱甞甼畄畆畧畴疉疂皃皈皋皹盖蘯眦",  // 161-180
    "碯禀稾穉龝窗窰筺笋筱筝篏簑簔籘籖粮綫緕纒",  // 181-200
    "纎罸羃羣羮譱翆飜耻聟聨冐脉腟臈舩舮莵萠蕚",  // 201-220
    "葢蘂蕋蘓乕虱蟇蠏蠎蠧衂袵襃褝覊觧謚譛豼戝",  // 221-240
    "貭貮賍赱踈踴躪躰軆軣輙輌迯逕逹逎鄰釡鈬銕",  // 241-260
    "鐡鑒鈩鑚閇閙濶阯靱齏飃鰛鳬鳫鵞鷏麸麪皷鼡",  // 261-280
}};

inline const TableRows kSeijiRows = {"SeijiTable", {
    "秋蘆鰺鬱廏穎鶯譁蠣鉤攪竈刈灌諫館驅頸礦坂",  // 1-20
    "讚讎賤曾橢膓壺兔礪島檮濤邇韭禰迺野杯梅蠅",  // 21-40
    "檜富篦峰枡儘餠籠一事二京從仞倅僭回寇寫決",  // 41-60
    "氷況涼凜函刃劫劍劍劍辨卒世準卯却廁廈廝廠",  // 61-80
    "呪器嚔齧國垂埒場婿多夢奇匳佞妊嫺學冤寶剋",  // 81-100
    "爾峨島崎崙嵯卮紙幣廏厨廳迪棄奘彝彎往怪悴",  // 101-120
    "慙憩懺戛擧擡携勅敍旛晃瞭曠曳朗覇栃松棋棕",  // 121-140
    "樒檗櫟殲育涙淵淵澁潛溜瀦炯煙熙熙熏俎犂豺",  // 141-160
    "奬珍瑠琅瓔嘗町留畝略疇疊疊貌歸皐皸蓋盪眥",  // 161-180
    "瑙稟稿稚秋窓窯筐筍篠箏嵌蓑蓑籐籤糧線纃纏",  // 181-200
    "纖罰冪群羹善翠翻恥婿聯冒脈膣臘船艫菟萌萼",  // 201-220
    "蓋蕊蕊蘇虎蝨蟆蟹蟒蠹衄衽褒襌羈解諡譖貔財",  // 221-240
    "質貳贓走疎踊躙體體轟輒輛逃徑達遒隣釜鐸鐵",  // 241-260
    "鐵鑑鑪鑽閉鬧闊址靭韲飄鰮鳧鴈鵝鷆麩麺鼓鼠",  // 261-280
}};

// One pair changed by the JIS78 adjustment: its position (from 1) in the
// new/old or the variant/standard tables, the pair before and after.
struct Jis78Change {
  bool variantPair;  // true: ItaijiTable/SeijiTable; false: New/Old
  int position;
  const char* before;  // looked-up character, then its partner
  const char* after;
};

inline const Jis78Change kJis78Changes[] = {
    {true, 3, "鯵鰺", "鰺鯵"},
    {true, 7, "鴬鶯", "鶯鴬"},
    {true, 9, "蛎蠣", "蠣蛎"},
    {true, 11, "撹攪", "攪撹"},
    {true, 12, "竃竈", "竈竃"},
    {true, 14, "潅灌", "灌潅"},
    {true, 15, "諌諫", "諫諌"},
    {true, 18, "頚頸", "頸頚"},
    {true, 19, "砿礦", "礦砿"},
    {true, 23, "賎賤", "賤賎"},
    {true, 27, "壷壺", "壺壷"},
    {true, 29, "砺礪", "礪砺"},
    {true, 31, "梼檮", "檮梼"},
    {true, 32, "涛濤", "濤涛"},
    {true, 33, "迩邇", "邇迩"},
    {true, 40, "蝿蠅", "蠅蝿"},
    {true, 41, "桧檜", "檜桧"},
    {true, 46, "侭儘", "儘侭"},
    {true, 48, "篭籠", "籠篭"},
    {true, 64, "凛凜", "※※"},
    {true, 155, "煕熙", "※※"},
    {true, 156, "熈熙", "※※"},
    {true, 222, "蘂蕊", "蕊蘂"},
    {true, 223, "蕋蕊", "蕋蘂"},
    {true, 269, "靱靭", "靭靱"},
    {false, 57, "尭堯", "※※"},
    {false, 241, "槙槇", "※※"},
    {false, 248, "薮藪", "藪薮"},
    {false, 256, "遥遙", "※※"},
    {false, 275, "瑶瑤", "※※"},
};

// The characters of a UTF-8 text, one string each.
inline std::vector<std::string> CharactersOf(const std::string& utf8) {
  std::vector<std::string> characters;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    characters.push_back(utf8.substr(i, length));
    i += length;
  }
  return characters;
}

// Each character of text that from holds becomes the character at the
// position of its first occurrence in to; the others stay (UTF-8 texts).
inline std::string Exchanged(const std::string& text, const std::string& from,
                             const std::string& to) {
  const std::vector<std::string> fromChars = CharactersOf(from);
  const std::vector<std::string> toChars = CharactersOf(to);
  std::string result;
  for (const std::string& c : CharactersOf(text)) {
    size_t at = 0;
    while (at < fromChars.size() && fromChars[at] != c) ++at;
    result += at < fromChars.size() ? toChars[at] : c;
  }
  return result;
}

// A whole table converted with the JIS90 tables: the options, the input and
// what it becomes (UTF-8 texts).
struct WholeTableConversion {
  const char* name;
  std::vector<std::string> options;
  std::string input;
  std::string output;
};

inline std::vector<WholeTableConversion> WholeTableConversions() {
  const std::string newForms = kNewKanjiRows.Text();
  const std::string oldForms = kOldKanjiRows.Text();
  const std::string variants = kItaijiRows.Text();
  const std::string standards = kSeijiRows.Text();
  return {
      {"new to old", {"/q", "/i-"}, newForms, Exchanged(newForms, newForms, oldForms)},
      {"old to new", {"/n", "/i-"}, oldForms, newForms},
      // No standard character is a new form: new to old leaves them all.
      {"variant to standard", {"/q", "/i"}, variants, standards},
      // The standard characters that are old forms go on to their new forms.
      {"variant, then old to new", {"/n", "/i"}, variants, Exchanged(standards, oldForms, newForms)},
      // Nothing exchanges a standard character.
      {"standard characters stay", {"/q", "/i"}, standards, standards},
  };
}

#endif  // JIKAEN_CONVERT_TABLES_TESTDATA_H_
