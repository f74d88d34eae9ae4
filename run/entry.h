// The run sequence: one run of the program from its arguments to its exit
// status.
#ifndef JIKAEN_RUN_ENTRY_H_
#define JIKAEN_RUN_ENTRY_H_

// Creates the run object, parses the arguments, then lists the tables or
// opens the files and converts, and destroys the run object. Returns the
// exit status: 0 done, 1 invalid option, 2 a file (or standard output)
// failed. Arguments that are options are upper-cased in place.
int JikaenMain(int argc, char** argv);

#endif  // JIKAEN_RUN_ENTRY_H_
