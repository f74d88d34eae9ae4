// The four built-in tables of two-byte kanji, paired by byte offset: new
// forms with old forms, variant characters with standard characters. Global
// and writable so that the JIS78 adjustment can rewrite entries in place;
// after it they are only read.
#ifndef JIKAEN_CONVERT_TABLES_H_
#define JIKAEN_CONVERT_TABLES_H_

extern char NewKanjiTable[];  // 275 new forms, 550 bytes and a NUL
extern char OldKanjiTable[];  // their 275 old forms
extern char ItaijiTable[];    // 280 variant characters, 560 bytes and a NUL
extern char SeijiTable[];     // their 280 standard characters

// The four tables as built in, with the codes of the 1990 edition of the
// JIS set, which no adjustment changes: for text whose codes have no 1978
// order (UTF-8).
extern const char kNewKanjiTableJis90[];
extern const char kOldKanjiTableJis90[];
extern const char kItaijiTableJis90[];
extern const char kSeijiTableJis90[];

#endif  // JIKAEN_CONVERT_TABLES_H_
