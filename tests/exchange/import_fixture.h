// The exchange tests' fixture: a new data directory with two departments,
// two grades, the holiday years around today and a logged-off user; helpers
// to write an import layout, a data file and mapping rows, and to read the
// tables back past the rules.
#pragma once

#include <QFile>
#include <QStringList>

#include "core/fixture.h"
#include "core/scripted_dialogs.h"
#include "core/uiservices.h"
#include "data/data.h"

namespace exchange::testing {

using core::testing::Row;

inline QDate D(int y, int m, int d) { return QDate(y, m, d); }

class ImportTest : public core::testing::DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    dialogs_.default_answer = core::Answer::Yes;
    previous_ = core::InstallUiServices(&dialogs_);
    AddRow("DEPTHEAD", {{"DEPT_CODE", 1}, {"DEPT_DESC", "Sales"}});
    AddRow("DEPTHEAD", {{"DEPT_CODE", 2}, {"DEPT_DESC", "Stores"}});
    for (int code : {1, 2})
      AddRow("GRADES", {{"GRADE_CODE", code},
                        {"GRADE_DESC", code == 1 ? "Office" : "Floor"},
                        {"ANNUAL", 20.0},
                        {"WORK_HRS", 40.0}});
    const int year = QDate::currentDate().year();
    for (int y = year - 1; y <= year + 1; ++y)
      AddRow("YEARS", {{"YEAR_CODE", y - 2000},
                       {"DESCRIPT", QString::number(y)},
                       {"YEAR_START", D(y, 1, 1)},
                       {"YEAR_END", D(y, 12, 31)}});
  }
  void TearDown() override {
    core::InstallUiServices(previous_);
    DataDirTest::TearDown();
  }

  // Layout rows (FROM, LENGTH, FIELD_ID of the shipped IMPFIELD rows).
  void Layout(const std::vector<std::array<int, 3>>& rows) {
    for (const auto& r : rows)
      AddRow("IMPORT", {{"FROM", r[0]}, {"LENGTH", r[1]}, {"FIELD", r[2]}});
  }
  QString WriteFile(const QStringList& lines, const QString& name = "staff.txt") {
    const QString path = root_.path() + "/" + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (const QString& l : lines) f.write((l + "\r\n").toLatin1());
    return path;
  }
  void Map(const QString& file, const QString& in_col, const QString& code, const QString& in_use,
           const QString& dump, int out) {
    const QString out_col = QString(in_col).replace("_IN", "_OUT");
    AddRow(file, {{in_col, code}, {"IN_USE", in_use}, {"DUMP", dump}, {out_col, out}});
  }
  // Every row of `file` as "COL=value|COL=value" over `columns`.
  QStringList Rows(const QString& file, const QStringList& columns, const QString& dir = {}) {
    data::Table t;
    t.SetDatabaseName(dir.isEmpty() ? data_dir_ : dir);
    t.SetTableName(file);
    QStringList out;
    if (!t.Exists()) return out;
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) {
      QStringList cells;
      for (const QString& c : columns) {
        const data::Field& f = t.FieldByName(c);
        cells << (f.DataType() == data::FieldType::kDate ? f.AsDate().toString("yyyy-MM-dd")
                                                         : f.AsString());
      }
      out << cells.join('|');
    }
    return out;
  }

  core::testing::ScriptedDialogs dialogs_;
  core::UiServices* previous_ = nullptr;
};

}  // namespace exchange::testing

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
