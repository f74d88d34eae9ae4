// The old forms beyond JIS X 0208: the old forms of the 2010 list of kanji
// for general use that Shift-JIS proper cannot hold, each with its new form.
// Generated from data/old-forms-2010.tsv (tools/gen_tables.py). The rules
// take them beside the built-in tables, which come first.
#ifndef JIKAEN_CONVERT_EXTENDED_FORMS_H_
#define JIKAEN_CONVERT_EXTENDED_FORMS_H_

#include <cstdint>

struct ExtendedForm {
  uint32_t newForm;  // code point of the new form
  uint32_t oldForm;  // code point of the old form (a compatibility ideograph for some)
  // For an old form that exists only as a compatibility ideograph, the
  // standardized variation sequence that denotes it (its base, which is the
  // new form, and the selector); 0 and 0 for the others.
  uint32_t base;
  uint32_t selector;
  uint16_t sjisNew;     // the Shift-JIS code of the new form
  uint16_t sjisOld;     // the code of the old form in code page 932's rows FA-FC, or 0
  uint16_t sjisOldEd;  // its second code there, in rows ED-EE, or 0
};

extern const ExtendedForm kExtendedForms[];
extern const int kExtendedFormCount;      // 102
extern const int kExtendedSjisFormCount;  // 21: those with Shift-JIS codes

#endif  // JIKAEN_CONVERT_EXTENDED_FORMS_H_
