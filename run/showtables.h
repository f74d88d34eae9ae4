// The listing of the four built-in tables (the T option).
#ifndef JIKAEN_RUN_SHOWTABLES_H_
#define JIKAEN_RUN_SHOWTABLES_H_

// Lists the banner and the four tables, in their current state, on standard
// output: old, new, variant, standard, each under its heading on one line.
void ShowTables();

#endif  // JIKAEN_RUN_SHOWTABLES_H_
