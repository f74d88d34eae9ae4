#include "run/entry.h"

#include "run/jikaen.h"

int JikaenMain(int argc, char** argv) {
  Jikaen jikaen;
  if (!jikaen.ParseArgs(argc, argv)) return kExitInvalidOption;
  return jikaen.status;
}
