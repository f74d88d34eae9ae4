// Placeholder until the conversion pass is written.
#include "run/jikaen.h"

int Jikaen::Convert() { return 1; }
int16_t Jikaen::IsNotExchange(const char*) const { return 0; }
void Jikaen::ExchangeByTable(char*, const char*, const char*, const char*) {}
void Jikaen::ExchangeUser(char*) {}
void Jikaen::ReportFrom(const char*, const char*) {}
void Jikaen::ReportTo(const char*) {}
