// The listing of the four built-in tables (the T option).
#ifndef JIKAEN_RUN_SHOWTABLES_H_
#define JIKAEN_RUN_SHOWTABLES_H_

#include "charset/encoding.h"

// Lists the banner and the four tables, in their current state, on standard
// output: old, new, variant, standard, each under its heading on one line.
void ShowTables();

// Lists the extended forms of text in the encoding after them, in the same
// way: the old forms as the conversion writes them, then their new forms
// (102 in UTF-8, the 21 of code page 932's extension rows in Shift-JIS,
// none in EUC-JP).
void ShowExtendedTable(Encoding encoding);

#endif  // JIKAEN_RUN_SHOWTABLES_H_
