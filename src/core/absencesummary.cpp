// The absence balance of one employee and holiday year (absencesummary.h).
#include "core/absencesummary.h"

#include <algorithm>
#include <cassert>

#include "core/dmDBF.h"

namespace core {

namespace {

// The 10-character employee part of the TRANSACT and EMPYEAR keys.
QString EmployeeKey(qint64 emp_hid) { return QString::number(emp_hid).rightJustified(10, ' '); }

// Eight digits, year first, so text order is date order. It matches the DTOS(START_DATE) part of
// the TRANSACT key.
QString DateKey(const QDate& date) { return date.toString("yyyyMMdd"); }

// The blank for an empty text keeps at(0) off an empty string and matches none of the letters
// tested below.
QChar FirstChar(const QString& text) { return text.isEmpty() ? QChar(' ') : text.at(0); }

// Takes over only where the table is, not its cursor or range. It has to run before the table is
// opened.
void FollowTable(data::Table& mine, const data::Table& theirs) {
  mine.SetDatabaseName(theirs.DatabaseName());
  mine.SetTableName(theirs.TableName());
}

}  // namespace

// The order matters: table names first, then the indexes, then opening. YEARS and TRANSCOD are not
// redirected even when a module is given. YEARS gets no index here because each Calculate method
// selects the one it needs.
TAbsenceSummary::TAbsenceSummary(const TDBFDataModule* module)
    : module_(std::make_unique<TDBFDataModule>()),
      now_([] { return QDateTime::currentDateTime(); }) {
  TDBFDataModule& own = *module_;
  if (module != nullptr) {
    FollowTable(own.tblEmployee, module->tblEmployee);
    FollowTable(own.tblTransaction, module->tblTransaction);
    FollowTable(own.tblEmpYear, module->tblEmpYear);
  }
  own.tblTransCode.SetIndexName("TRANS_CODE");
  own.tblTransaction.SetIndexName("EMP_HID");
  own.tblEmpYear.SetIndexName("EMP_HID");
  own.tblYears.EnsureOpen();
  own.tblEmpYear.EnsureOpen();
  own.tblTransaction.EnsureOpen();
  own.tblTransCode.EnsureOpen();
}

TAbsenceSummary::~TAbsenceSummary() = default;

// The sums are built with +=, so they are right only if this runs first.
void TAbsenceSummary::Clear() {
  CarryForward = Entitlement = Increments = Taken = Planned = UncertifiedSick = Balance = 0;
  CodeTotals.clear();
}

void TAbsenceSummary::Calculate(qint64 emp_hid, int year_code) {
  data::Table& years = module_->tblYears;
  Clear();
  const QString emp_key = EmployeeKey(emp_hid);
  if (year_code < 1) {
    ReadYearRows(emp_hid, year_code);
    // The bare employee key serves as both bounds, so the range relies on matching the start of
    // the key and spans every date.
    AddAbsences(emp_key, emp_key);
  } else {
    years.SetIndexName("YEAR_CODE");
    // Clear has already run, so an unknown year leaves zeros rather than the previous employee's
    // figures.
    if (!years.FindKey({year_code})) return;
    const QDate start = years.FieldByName("YEAR_START").AsDate();
    const QDate end = years.FieldByName("YEAR_END").AsDate();
    ReadYearRows(emp_hid, year_code);
    // For employee 42 and a year starting 1 January 2025 the lower bound is "42" padded to ten
    // characters, then "20250101".
    AddAbsences(emp_key + DateKey(start), emp_key + DateKey(end));
  }
  // Needs both the year rows and the absences read. With 2 carried forward, 1 added, 20 entitled,
  // 3 planned and 5 taken, the balance is 23 - 8 = 15. UncertifiedSick does not enter it.
  Balance = CarryForward + Increments + Entitlement - (Planned + Taken);
  // Sorting moves the entries, not the lines they point to, so a reference to a line stays valid.
  std::stable_sort(CodeTotals.begin(), CodeTotals.end(),
                   [](const TCodeTotal& a, const TCodeTotal& b) {
                     return QString::compare(a.Key, b.Key, Qt::CaseInsensitive) < 0;
                   });
}

void TAbsenceSummary::CalculateForDate(qint64 emp_hid, const QDate& date) {
  data::Table& years = module_->tblYears;
  years.SetIndexName("YEAR_END");
  // The YEAR_END order makes the nearest key the first year ending on or after the date. With
  // years ending on 31 December 2024 and 2025, 30 June 2025 lands on the second. A date in a gap
  // between two years goes to the later one.
  years.FindNearest({date});
  if (years.IsEmpty()) {
    Clear();
    return;
  }
  // The code is read before Calculate is entered, which matters because Calculate changes the
  // index of this same table and moves its cursor.
  Calculate(emp_hid, static_cast<int>(years.FieldByName("YEAR_CODE").AsInteger()));
}

// CarryForward and Entitlement: the year's row, or the sums over all rows.
void TAbsenceSummary::ReadYearRows(qint64 emp_hid, int year_code) {
  data::Table& emp_year = module_->tblEmpYear;
  if (year_code >= 1) {
    // One row at most is read for a single year; when the employee has none, both figures keep the
    // zeros set by Clear.
    if (emp_year.FindKey({emp_hid, year_code})) {
      CarryForward = emp_year.FieldByName("CARRYFWD").AsFloat();
      Entitlement = emp_year.FieldByName("LEAVE").AsFloat();
    }
    return;
  }
  const QString emp_key = EmployeeKey(emp_hid);
  emp_year.SetRange({emp_key}, {emp_key});
  emp_year.ForEachRow([&] {
    CarryForward += emp_year.FieldByName("CARRYFWD").AsFloat();
    Entitlement += emp_year.FieldByName("LEAVE").AsFloat();
  });
  // Lifts the range so that a later FindKey for another employee searches the whole table.
  emp_year.CancelRange();
}

// The keys hold the start date only, so an absence running past the year's end is counted in full
// in the year where it starts and not at all in the next.
void TAbsenceSummary::AddAbsences(const QString& start_key, const QString& end_key) {
  data::Table& absences = module_->tblTransaction;
  absences.SetRange({start_key}, {end_key});
  absences.ForEachRow([this] { AddAbsence(); });
  absences.CancelRange();
}

// The current row of the scope of tblTransaction.
void TAbsenceSummary::AddAbsence() {
  const data::Table& absence = module_->tblTransaction;
  const QChar status = FirstChar(absence.FieldByName("TAKEN").AsString());
  // Leaving before LineFor means a code met only in such absences gets no line at all.
  if (status == 'N' || status == 'R') return;
  const qint64 trans_code = absence.FieldByName("TRANS_CODE").AsInteger();
  const double duration = absence.FieldByName("DURATION").AsFloat();
  data::Table& codes = module_->tblTransCode;
  // Leaves the tblTransCode cursor on the code's row; LineFor and the tests below read from it.
  const bool code_found = codes.FindKey({trans_code});
  // Comes before the action is looked at, so a code that neither deducts nor adds still shows its
  // days.
  LineFor(trans_code, code_found).AddDays(duration);
  if (!code_found) return;  // a code without its row moves no balance figure
  const QChar action = FirstChar(codes.FieldByName("DEDUCTABLE").AsString());
  if (action == 'D') {
    // The whole duration goes to one side. For a start on 10 March, a clock at 23:59 on the 9th
    // gives Planned and at 00:00 on the 10th gives Taken, even if the absence has days still to
    // come.
    const QDateTime start(absence.FieldByName("START_DATE").AsDate(), QTime(0, 0));
    (now_() >= start ? Taken : Planned) += duration;
  } else if (action == 'I') {
    Increments += duration;
  }
  // Separate from the action above, so the same absence can be deducted and also count as
  // uncertified sick.
  if (codes.FieldByName("LINKTO").AsString() == "US") UncertifiedSick += duration;
}

// The line of `trans_code`, added with tblTransCode's texts (blank when the
// code has no row) the first time the code is met.
TTransactSummary& TAbsenceSummary::LineFor(qint64 trans_code, bool code_found) {
  // Pass code_found as true only while tblTransCode stands on this code's row. The returned
  // reference is to a heap object, so it survives later growth of CodeTotals.
  const QString key = QString::number(trans_code);
  for (TCodeTotal& entry : CodeTotals) {
    if (entry.Key == key) return *entry.Line;
  }
  auto line = std::make_unique<TTransactSummary>();
  if (code_found) {
    const data::Table& codes = module_->tblTransCode;
    line->Abbreviation = codes.FieldByName("ABBREVIATE").AsString();
    line->Description = codes.FieldByName("DESCRIPT").AsString();
  }
  CodeTotals.push_back({key, std::move(line)});
  return *CodeTotals.back().Line;
}

TTransactSummary& TAbsenceSummary::Items(int index) {
  // Checked only in builds with asserts on; otherwise the caller alone keeps the index in range.
  assert(index >= 0 && index < Count());
  return *CodeTotals[static_cast<size_t>(index)].Line;
}

const TTransactSummary& TAbsenceSummary::Items(int index) const {
  assert(index >= 0 && index < Count());
  return *CodeTotals[static_cast<size_t>(index)].Line;
}

// Replaces the total instead of adding to it. The entry's key, the order of CodeTotals and the
// balance figures are left as they were.
void TAbsenceSummary::InitItem(int index, const QString& abbreviation, const QString& description,
                               double total) {
  TTransactSummary& line = Items(index);
  line.Abbreviation = abbreviation;
  line.Description = description;
  line.Total = total;
}

}  // namespace core
