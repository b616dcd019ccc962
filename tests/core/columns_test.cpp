// The shared column names each name a column of the catalogue, so a misspelt
// name fails here rather than as a missing field at run time.
#include "core/columns.h"

#include <gtest/gtest.h>

#include "core/catalogue.h"

namespace core {
namespace {

TEST(ColumnsTest, EveryNameIsAColumnOfTheCatalogue) {
  for (const QString& name : ColumnNames()) {
    bool found = false;
    for (const TableSpec& table : Catalogue()) found = found || table.FindColumn(name) != nullptr;
    EXPECT_TRUE(found) << name.toStdString();
  }
}

}  // namespace
}  // namespace core
