#include "run/jikaen.h"

Jikaen::Jikaen() {}

Jikaen::~Jikaen() {
  delete[] inName;
  delete[] outName;
  delete[] progDir;
  delete[] notExchange;
  delete[] userExFrom;
  delete[] userExTo;
  outFile.Close();
  inFile.Close();
}

int Jikaen::ParseArgs(int, char**) { return 1; }
