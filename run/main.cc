/*
 * Hands the process arguments to JikaenMain and returns its result.
 */
#include "run/entry.h"

int main(int argc, char** argv) { return JikaenMain(argc, argv); }
