// The overwrite question asked before an existing output file is replaced.
#ifndef JIKAEN_RUN_OPENFILES_H_
#define JIKAEN_RUN_OPENFILES_H_

// Returns 1 when nothing of that name exists or the user agrees to replace
// it; 0 when the user refuses (or no answer can be read).
int ConfirmOverwrite(const char* name);

// Writes "(Y/N)..." to standard error and reads keys until Y or N (either
// case); echoes the answer with a line feed. Returns 1 for Y, 0 for N.
// The end of the keys (none can be read at all) answers N. On a terminal,
// Ctrl-D answers N too, and Ctrl-C ends the program as the interrupt signal
// does (see PlatformInterrupt; when that signal was ignored at start, the
// key is ignored); elsewhere they are ignored like every other key.
int AskYesNo();

#endif  // JIKAEN_RUN_OPENFILES_H_
