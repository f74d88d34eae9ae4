// The run object's part of the settings file: where the file is, and the
// values it gives taken into the run's fields.
#include <cstddef>
#include <cstring>
#include <new>

#include "run/jikaen.h"
#include "settings/settings.h"

namespace {

const char kSettingsFileName[] = "jikaen.ini";

// A heap copy of progDir followed directly by the settings file name, or of
// the name alone when progDir is none. nullptr when memory is exhausted.
char* MakeSettingsPath(const char* progDir) {
  size_t dirLength = progDir != nullptr ? std::strlen(progDir) : 0;
  char* path = new (std::nothrow) char[dirLength + sizeof kSettingsFileName];
  if (path == nullptr) return nullptr;
  if (dirLength > 0) std::memcpy(path, progDir, dirLength);
  std::memcpy(path + dirLength, kSettingsFileName, sizeof kSettingsFileName);
  return path;
}

}  // namespace

void Jikaen::ReadSettings() {
  char* path = MakeSettingsPath(progDir);
  // The lists go into the reader and come back, replaced, into the fields.
  Settings settings = {toQji,    toNew,       jis90,      exItaiji, exUser,
                       message,  notExchange, userExFrom, userExTo};
  ReadSettingsFile(path, settings);
  delete[] path;
  toQji = settings.toQji;
  toNew = settings.toNew;
  jis90 = settings.jis90;
  exItaiji = settings.exItaiji;
  exUser = settings.exUser;
  message = settings.message;
  notExchange = settings.notExchange;
  userExFrom = settings.userExFrom;
  userExTo = settings.userExTo;
}
