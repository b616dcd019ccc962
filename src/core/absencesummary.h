// TAbsenceSummary: one employee's leave position for one holiday year, or over
// all years: carry-forward and entitlement from the employee's EMPYEAR rows,
// the days taken, planned and added by absences, the uncertified sick days,
// the balance, and a total per absence code.
//
// The summary reads through a table data module of its own (no owner). Made
// over another module, its employee, absence and year-row tables take the
// folder and file names of that module's tables, so a window's private "_T"
// copies are summed rather than the shared tables; the other module's cursors
// are never moved. Absences whose TAKEN starts with "N" (not taken) or "R"
// (rejected) are ignored; every other status, blank included, counts. An
// absence belongs to the year it starts in. A deducting absence ("D") counts
// as Taken from the first moment of its START_DATE, as Planned before that.
//
// Each Calculate starts from zero. CodeTotals is sorted by its key, the code
// as decimal text, compared as text without regard to case (10 before 2).
//
// Ownership: the summary owns its data module and its lines; the module given
// to the constructor is only read while constructing and is not kept.
// Thread-safety: none (the user-interface thread). Failure: the data layer's
// exceptions (data::EDatabaseError, data::Exception) propagate to the caller.
// A year code that names no YEARS row is outside the contract: the figures
// are then zero, as they are for CalculateForDate while YEARS has no row.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace core {

class TDBFDataModule;

// One absence code's line of a summary.
struct TTransactSummary {
  double Total = 0;      // days
  QString Abbreviation;  // TRANSCOD.ABBREVIATE
  QString Description;   // TRANSCOD.DESCRIPT

  void AddDays(double days) { Total += days; }
};

// One entry of TAbsenceSummary::CodeTotals.
struct TCodeTotal {
  QString Key;  // TRANS_CODE as decimal text
  std::unique_ptr<TTransactSummary> Line;
};

class TAbsenceSummary {
 public:
  // `module` null: the summary reads the shared tables of the data directory.
  // Opens YEARS, EMPYEAR, TRANSACT and TRANSCOD of its own module.
  explicit TAbsenceSummary(const TDBFDataModule* module = nullptr);
  virtual ~TAbsenceSummary();
  TAbsenceSummary(const TAbsenceSummary&) = delete;
  TAbsenceSummary& operator=(const TAbsenceSummary&) = delete;

  // The figures of employee `emp_hid` in holiday year `year_code`; a code
  // below 1 means all years (every year row and every absence).
  void Calculate(qint64 emp_hid, int year_code);
  // Calculate for the holiday year containing `date`: the first year whose
  // YEAR_END is on or after it (the last year when every year ends before).
  void CalculateForDate(qint64 emp_hid, const QDate& date);

  // The line of entry `index` of CodeTotals. REQUIRES: 0 <= index < Count().
  TTransactSummary& Items(int index);
  const TTransactSummary& Items(int index) const;
  int Count() const { return static_cast<int>(CodeTotals.size()); }
  // Sets the texts and the total of the line at `index`. REQUIRES: as Items.
  void InitItem(int index, const QString& abbreviation, const QString& description, double total);

  // The clock that decides taken against planned (tests set a fixed one).
  void SetClock(std::function<QDateTime()> now) { now_ = std::move(now); }

  double CarryForward = 0;
  double Entitlement = 0;
  double Increments = 0;
  double Taken = 0;
  double Planned = 0;
  double UncertifiedSick = 0;
  double Balance = 0;  // CarryForward + Increments + Entitlement - (Planned + Taken)
  std::vector<TCodeTotal> CodeTotals;

 private:
  void Clear();
  void ReadYearRows(qint64 emp_hid, int year_code);
  void AddAbsences(const QString& start_key, const QString& end_key);
  void AddAbsence();
  TTransactSummary& LineFor(qint64 trans_code, bool code_found);

  std::unique_ptr<TDBFDataModule> module_;
  std::function<QDateTime()> now_;
};

}  // namespace core
