// Placeholder until the JIS78 adjustment is written.
#include "convert/jis78.h"

const char Jis83SwapFrom[] = "";
const char Jis83SwapTo[] = "";

void AdjustForJis78() {}
void AdjustVariantTables() {}
void AdjustNewOldTables() {}
void RetirePair(const char*, char*, char*) {}
