// Placeholder until the built-in tables are filled in.
#include "convert/tables.h"

char NewKanjiTable[] = "";
char OldKanjiTable[] = "";
char ItaijiTable[] = "";
char SeijiTable[] = "";

void ShowTables() {}
