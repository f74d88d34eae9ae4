// The overwrite question asked before an existing output file is replaced.
#ifndef JIKAEN_RUN_OPENFILES_H_
#define JIKAEN_RUN_OPENFILES_H_

// Returns 1 when nothing of that name exists or the user agrees to replace
// it; 0 when the user refuses (or no answer can be read).
int ConfirmOverwrite(const char* name);

// Writes "(Y/N)..." to standard error and reads keys until Y or N (either
// case); echoes the answer with a line feed. Returns 1 for Y, 0 for N. When
// no key can be read at all it answers N.
int AskYesNo();

#endif  // JIKAEN_RUN_OPENFILES_H_
