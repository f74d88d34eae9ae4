// The parts of the test support that are the same on every system.
#include "tests/support/support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Holds the texts that tests compare the program's output with, and reads and writes whole files
// as raw bytes. The texts are UTF-8 with bare LF; a test passes them through Sjis and CrLf to get
// the bytes the program writes. The banner is also the first line of the usage text, so the two
// must change together.
const char kBannerText[] = "Jikaen Ver. 0.5 programed by HOKU\n";

const char kUsageText[] =
    "Jikaen Ver. 0.5 programed by HOKU\n"
    "旧漢字新漢字相方向変換ツール for MS-DOS\n"
    "  使い方:  jikaen [オプション] input [output]\n"
    "    オプション:\n"
    "      /q      新字を旧字に変換する\n"
    "      /n      旧字を新字に変換する\n"
    "      /i[+|-] 異体字を正字に変換する(+)かしない(-)か\n"
    "      /u[+|-] ユーザー定義の変換をする(+)かしない(-)か\n"
    "      /m[+|-] 変換時のメッセージを出す(+)か出さない(-)か\n"
    "      /jis78  旧jisを使用する。\n"
    "      /jis90  新jisを使用する。\n"
    "      /t      組込みの変換テーブルを表示する。\n"
    "    説明:\n"
    "      inputで指定されたファイルをオプションによる設定に従って変換し、\n"
    "      outputへ出力します。outputが省略された場合は、状況に応じて拡張\n"
    "      子を .q .n .i .u .x に変えて出力します。\n"
    "    例:\n"
    "      jikaen /n /jis90 /i+ /m- test.txt\n"
    "        旧字を新字に変換。新jisを使用。異体字の変換をする。\n"
    "        変換時のメッセージを出さない。\n"
    "  ※デフォルトの動作はJIKAEN.INIによって指定できます。\n";

std::string EucJp(const std::string& utf8) {
  std::string sjis = Sjis(utf8);
  std::string out;
  for (size_t i = 0; i < sjis.size(); ++i) {
    unsigned char lead = static_cast<unsigned char>(sjis[i]);
    if (lead >= 0xa1 && lead <= 0xdf) {  // half-width katakana
      out += '\x8e';
      out += static_cast<char>(lead);
      continue;
    }
    if (lead < 0x81 || i + 1 == sjis.size()) {
      out += static_cast<char>(lead);
      continue;
    }
    // A two-byte code: its JIS row and cell, each put in A1-FE.
    unsigned trail = static_cast<unsigned char>(sjis[++i]);
    unsigned row = (lead <= 0x9f ? lead - 0x81 : lead - 0xc1) * 2 + (trail >= 0x9f ? 2 : 1);
    unsigned cell = trail >= 0x9f ? trail - 0x9e : trail - (trail >= 0x80 ? 0x40 : 0x3f);
    out += static_cast<char>(0xa0 + row);
    out += static_cast<char>(0xa0 + cell);
  }
  return out;
}

std::string Hex(const std::string& bytes) {
  std::string hex;
  char buffer[4];
  for (unsigned char c : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02X ", c);
    hex += buffer;
  }
  return hex;
}

// Each LF gains a CR: "a\nb" gives "a\r\nb", and a CR LF already in the text would get a second
// CR. No second byte of a Shift-JIS character equals LF, so this may run before or after Sjis.
std::string CrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string ScopedTempDir::File(const std::string& name) const { return path_ + "/" + name; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::abort();
  }
}

std::string ReasonsHidden(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    bool cr = !line.empty() && line.back() == '\r';
    if (cr) line.pop_back();
    size_t open = line.rfind(" (");
    if (open != std::string::npos && !line.empty() && line.back() == ')') {
      line = line.substr(0, open) + " (...)";
    }
    out += line;
    if (cr) out += '\r';
    if (end < text.size()) out += '\n';
    start = end + 1;
  }
  return out;
}
