// TfrmRepMonthCalendar: the Monthly Absences report: one month as a wall
// calendar, Monday to Sunday, a row per week, and in each day the names of
// the employees away on annual, plannable or study leave (at most 12 lines,
// the twelfth a marker when more are away). Weekends and public holidays are
// shaded; a holiday on a weekday carries its description.
#pragma once

#include <QDate>
#include <QMap>
#include <QStringList>
#include <memory>

#include "data/query.h"
#include "data/table.h"
#include "report/report.h"
#include "reports/RepExt.h"

class QCheckBox;

namespace reports {

// The marker that stands for "more absentees than lines": a red arrow.
inline constexpr char16_t kMoreMarker = u'\u2B07';

// The calendar's input: the month, the absentee lines per day ("yyyymmdd"),
// the holiday texts of weekdays, the non-working days, the criteria lines.
struct MonthCalendar {
  QDate first;
  QMap<QString, QStringList> lines;
  QMap<QDate, QString> holidays;  // weekday holidays and their descriptions
  QList<QDate> non_working;       // weekends and holidays
  QStringList criteria;
  bool include_weekends = false;
  bool print_date = true;
};

// Monday 1 ... Sunday 7.
int DayColumn(const QDate& date);
std::unique_ptr<report::Report> BuildMonthCalendarReport(const MonthCalendar& calendar);

class TfrmRepMonthCalendar : public TfrmRepExtract {
  Q_OBJECT

 public:
  struct CalendarUi {
    QComboBox* cmbMonth = nullptr;
    QComboBox* cmbYear = nullptr;
    QCheckBox* cbIncludeWeekends = nullptr;
    QCheckBox* cbPrintDate = nullptr;
  };

  explicit TfrmRepMonthCalendar(QWidget* parent);
  ~TfrmRepMonthCalendar() override;

  void RunReport() override;

  const CalendarUi& calendarUi() const { return calendar_ui_; }

 private:
  void BuildReport();
  void AddAbsence(MonthCalendar& calendar);

  CalendarUi calendar_ui_;
  int Month = 0;
  int Year = 0;
  QDate FirstOfMonth;
  QDate LastOfMonth;
  data::Table tblTransCode;
  data::Table tblEmployee;
  data::Query qryTransact;
  std::unique_ptr<report::Report> ppReport;
};

}  // namespace reports
