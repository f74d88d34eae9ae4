// jikaen_corpus MEGABYTES FILE [SEED]: writes a benchmark text of at most
// MEGABYTES * 2^20 bytes (whole lines, within one line of it) to FILE.
#include <cstdio>
#include <cstdlib>

#include "bench/corpus.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s MEGABYTES FILE [SEED]\n", argv[0]);
    return 1;
  }
  char* end = nullptr;
  unsigned long long megabytes = std::strtoull(argv[1], &end, 10);
  if (*end != '\0' || megabytes == 0) {
    std::fprintf(stderr, "%s: not a size in megabytes: %s\n", argv[0], argv[1]);
    return 1;
  }
  unsigned long long seed = argc == 4 ? std::strtoull(argv[3], nullptr, 0) : 1;
  return WriteCorpus(argv[2], megabytes << 20, seed) ? 0 : 1;
}
