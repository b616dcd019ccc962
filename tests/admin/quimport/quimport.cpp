// A library in the place of the earlier product's import library, loaded by
// the tests at run time: QuenbyImport returns the number in
// KIV_TEST_IMPORT_RESULT (1 when unset).
#include <cstdlib>

extern "C" int QuenbyImport() {
  const char* result = std::getenv("KIV_TEST_IMPORT_RESULT");
  return result ? std::atoi(result) : 1;
}
