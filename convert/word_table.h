// The built-in words that decide the old form of 弁 台 欠 両 芸 in new-to-old
// conversion, generated from data/words.tsv (tools/gen_tables.py). Each
// word gives the form its decided character takes, or, marked, leaves the
// choice uncertain.
#ifndef JIKAEN_CONVERT_WORD_TABLE_H_
#define JIKAEN_CONVERT_WORD_TABLE_H_

#include <cstdint>

struct WordEntry {
  const char* newWord;  // in new forms, UTF-8
  const char* oldWord;  // in old forms, UTF-8 (the decided form at index)
  uint8_t index;        // the character the word decides, counted from 0
  uint8_t mark;         // 1: the sources disagree; the usual form, marked
};

extern const WordEntry kWordTable[];
extern const int kWordTableCount;

#endif  // JIKAEN_CONVERT_WORD_TABLE_H_
