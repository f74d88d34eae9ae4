// The run's part of the settings file: where the file is, its values taken
// into the run's options, and its lists taken into the encoding of the text.
#ifndef JIKAEN_RUN_READSETTINGS_H_
#define JIKAEN_RUN_READSETTINGS_H_

#include "charset/encoding.h"
#include "run/options.h"

// Reads the keys of the settings file over the options and trims
// userExFrom to the length of userExTo. The file is the first that exists
// of: $JIKAEN_INI (when set and not empty, that file alone),
// $XDG_CONFIG_HOME/jikaen/jikaen.ini ($HOME/.config/jikaen/jikaen.ini when
// XDG_CONFIG_HOME is unset, empty or relative; a relative HOME is ignored
// too), and progDir + "jikaen.ini" (not when progDir is nullptr). Only the
// first 1 MiB of the file is read (of a larger one, after a warning on
// standard error), and no read of it ever waits. Never fails. Warns on
// standard error of a $JIKAEN_INI that names no file that can be read and
// of each key line under [Jikaen] whose key is no key of the file (see
// FindUnknownKeys); prints nothing else.
void ReadSettings(Options& options);

// Takes the three lists from the settings file's encoding into the text's
// (does nothing when they are the same): each character is converted; one
// that the text's encoding lacks is left out, with its partner in the user
// exchange, and when the lists are UTF-8 named in a warning on standard
// error. Called once, when the text's encoding is known. First loads the
// user's words (LoadUserWords).
void PrepareLists(Options& options, Encoding text);

// With the words on and WordsFile set: reads the file of the user's words
// (a relative name from the folder of the settings file) into userWords, in
// the text's encoding; a bad line, a character the text's encoding lacks
// and a file that cannot be read get their warnings on standard error, and
// the run goes on. Does nothing when userWords is already set.
void LoadUserWords(Options& options, Encoding text);

#endif  // JIKAEN_RUN_READSETTINGS_H_
