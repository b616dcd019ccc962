// kiv2000-newdata DIR: writes a new, empty data directory into DIR (made when
// missing): every table with its tags, the shipped rows, the supervisor
// profile and the sample absence types (sample_rows.h). Refuses, writing
// nothing, when DIR already holds tables. Exit code 0 on success, 1 on a
// refusal or failure (the message on stderr), 2 on a bad command line.
#include <cstdio>
#include <exception>

#include <QString>

#include "core/catalogue.h"
#include "sample_rows.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kiv2000-newdata DIR\n");
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  try {
    core::CreateDataDirectory(dir);
    newdata::WriteSampleRows(dir.endsWith('/') ? dir : dir + '/');
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kiv2000-newdata: %s\n", e.what());
    return 1;
  }
  std::printf("New data directory written to %s\n", argv[1]);
  return 0;
}
