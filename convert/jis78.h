// The adjustment of the built-in tables for text coded in the 1978 edition
// of the JIS kanji set: 21 variant pairs turned about, one standard
// character and one new/old pair changed, seven pairs retired with the mark
// "※", which the conversion pass never looks up.
#ifndef JIKAEN_CONVERT_JIS78_H_
#define JIKAEN_CONVERT_JIS78_H_

// The 21 characters whose codes the 1983 revision swapped, paired by
// position with their partners.
extern const char Jis83SwapFrom[];
extern const char Jis83SwapTo[];

// Runs AdjustVariantTables and then AdjustNewOldTables. Call at most once,
// before the tables are listed or used.
void AdjustForJis78();
void AdjustVariantTables();
void AdjustNewOldTables();

// When table holds character (a one-character text), overwrites its first
// occurrence on a character boundary and the entry at the same byte offset
// of partnerTable with "※"; otherwise changes nothing. REQUIRES: character
// is one two-byte character; partnerTable is as long as table.
void RetirePair(const char* character, char* table, char* partnerTable);

#endif  // JIKAEN_CONVERT_JIS78_H_
