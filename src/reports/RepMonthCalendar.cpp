/*
 * Collects one month's absences and hands them to BuildMonthCalendarReport as a MonthCalendar
 * value rather than as a data set. The constructor lays out the criteria controls and prepares the
 * tables; RunReport fixes the month's limits, opens a query over the absences that overlap it and
 * calls BuildReport. BuildReport marks the non-working days and passes each query row to
 * AddAbsence, which files text lines under the dates covered. FirstOfMonth and LastOfMonth are
 * shared by these methods, so RunReport has to set them before the other two run.
 */
#include "reports/RepMonthCalendar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLocale>

#include "core/funlib.h"
#include "core/globals.h"
#include "data/field.h"
#include "ui/base/ini.h"

namespace reports {
namespace {

// Tied to the cell height in the layout: twelve lines of 0.1 inch below the day number just fit,
// so a larger value would run into the next week.
constexpr int kMaxLines = 12;
// DayCell compares lines with the same literal; if the two differ, the marker prints as ordinary
// text.
constexpr char kMore[] = "#MORE#";
constexpr char kPrintDateKey[] = "Print Date and Time";

QString Section() { return QLatin1String(core::kSectionReport); }

QString Ymd(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

}  // namespace

TfrmRepMonthCalendar::TfrmRepMonthCalendar(QWidget* parent)
    : TfrmRepExtract(parent, QStringLiteral("Monthly Absences")) {
  setObjectName(QStringLiteral("TfrmRepMonthCalendar"));
  CalendarUi& u = calendar_ui_;
  u.cmbMonth = new QComboBox(this);
  u.cmbMonth->setObjectName(QStringLiteral("cmbMonth"));
  for (int m = 1; m <= 12; ++m) u.cmbMonth->addItem(QLocale::system().monthName(m));
  const QDate today = QDate::currentDate();
  u.cmbMonth->setCurrentIndex(today.month() - 1);
  AddRow(QStringLiteral("Month"), u.cmbMonth);
  u.cmbYear = new QComboBox(this);
  u.cmbYear->setObjectName(QStringLiteral("cmbYear"));
  for (int y = today.year() - 10; y <= today.year() + 10; ++y)
    u.cmbYear->addItem(QString::number(y));
  // The list runs from ten years back to ten years ahead, so index 10 is the current year: in 2024
  // it holds 2014 to 2034, and entry 10 is 2024.
  u.cmbYear->setCurrentIndex(10);
  AddRow(QString(), u.cmbYear);
  u.cbIncludeWeekends = new QCheckBox(QStringLiteral("Include Weekends and Bank Holidays"), this);
  u.cbIncludeWeekends->setObjectName(QStringLiteral("cbIncludeWeekends"));
  AddRow(QString(), u.cbIncludeWeekends);
  u.cbPrintDate = new QCheckBox(QStringLiteral("Show Printout Date and Time"), this);
  u.cbPrintDate->setObjectName(QStringLiteral("cbPrintDate"));
  const ui::IniFile registry(core::TGlobals::RegistryFileName());
  // Ticked by default when no earlier choice is stored; RunReport writes the choice back under the
  // same key.
  u.cbPrintDate->setChecked(registry.ReadBool(Section(), QLatin1String(kPrintDateKey), true));
  AddRow(QString(), u.cbPrintDate);
  OpenSelectors(QStringLiteral("DEPT_DESC"), QStringLiteral("GRADE_DESC"));
  DataModule().tblPeriod.EnsureOpen();
  DataModule().tblHolidays.EnsureOpen();
  const QString dir = core::GlobalSettings().DataDir;
  // The index named for each table is the one its FindKey calls in AddAbsence search, by code
  // number and by EMP_HID. The tables are only described here; RunReport opens them.
  tblTransCode.SetDatabaseName(dir);
  tblTransCode.SetTableName(QStringLiteral("TRANSCOD.DBF"));
  tblTransCode.SetIndexName(QStringLiteral("TRANS_CODE"));
  tblEmployee.SetDatabaseName(dir);
  tblEmployee.SetTableName(QStringLiteral("EMPLOYEE.DBF"));
  tblEmployee.SetIndexName(QStringLiteral("EMP_HID"));
  FormCreate();
}

TfrmRepMonthCalendar::~TfrmRepMonthCalendar() { qryTransact.Close(); }

void TfrmRepMonthCalendar::RunReport() {
  ui::IniFile registry(core::TGlobals::RegistryFileName());
  (void)registry.WriteBool(Section(), QLatin1String(kPrintDateKey),
                           calendar_ui_.cbPrintDate->isChecked());
  // The combo box counts from 0 for January, QDate from 1.
  Month = calendar_ui_.cmbMonth->currentIndex() + 1;
  Year = calendar_ui_.cmbYear->currentText().toInt();
  tblEmployee.EnsureOpen();
  tblTransCode.EnsureOpen();
  FirstOfMonth = QDate(Year, Month, 1);
  // Stepping to the next month and one day back copes with every month length: 1 February 2024
  // gives 1 March, then 29 February.
  LastOfMonth = FirstOfMonth.addMonths(1).addDays(-1);
  components::TdvSQL& sql = RepSQL();
  sql.ClearSQL();
  sql.Columns << QStringLiteral(
      "TRANS_CODE,EMPLOYEE.EMP_HID,TRANSACT.START_DATE,TRANSACT.END_DATE,SURNAME,FIRSTNAME,"
      "TRANSACT.PRD_CODE");
  sql.From << QStringLiteral("TRANSACT,EMPLOYEE");
  // The date condition tests for overlap, not containment: an absence from 28 January to 3
  // February is found for both months.
  sql.Where << QStringLiteral("TRANSACT.EMP_HID=EMPLOYEE.EMP_HID")
            << QLatin1String(kStatusCondition)
            << QStringLiteral("TRANSACT.START_DATE <= \"%1\" AND TRANSACT.END_DATE >= \"%2\"")
                   .arg(Ymd(LastOfMonth), Ymd(FirstOfMonth));
  AddCurrentEmployees(sql);
  AddDepartment(sql);
  AddGrade(sql);
  AddGroupRestriction(sql);
  // This order is also the order of the lines within a day, so it decides which names give way to
  // the marker on a crowded day.
  sql.OrderBy << QStringLiteral("SURNAME,FIRSTNAME,TRANSACT.START_DATE");
  sql.GenerateSQL();
  OpenQuery(qryTransact, sql);
  BuildReport();
  // No data set is passed, because the calendar is drawn from the collected lines and not row by
  // row.
  PrintOrPreviewReport(nullptr, *ppReport);
}

// One absence's lines on the days of the month it covers.
void TfrmRepMonthCalendar::AddAbsence(MonthCalendar& calendar) {
  const core::TFunlib& lib = core::RoutineLibrary();
  // An absence whose code is missing from the table leaves no line.
  if (!tblTransCode.FindKey({qryTransact.FieldByName("TRANS_CODE").AsInteger()})) return;
  const QString link = tblTransCode.FieldByName("LINKTO").AsString().trimmed();
  if (link != QLatin1String("AL") && link != QLatin1String("OP") && link != QLatin1String("EX"))
    return;
  tblEmployee.FindKey({qryTransact.FieldByName("EMP_HID").AsInteger()});
  QString line = qryTransact.FieldByName("FIRSTNAME").AsString().trimmed().left(20) + " " +
                 qryTransact.FieldByName("SURNAME").AsString().trimmed();
  const qint64 period = qryTransact.FieldByName("PRD_CODE").AsInteger();
  data::Table& periods = DataModule().tblPeriod;
  // A period below 1, or one not found, leaves the name without a suffix; otherwise the
  // abbreviation follows in brackets, as in "Ann Lee (AM)".
  if (period >= 1 && periods.FindKey({period}))
    line += " (" + periods.FieldByName("ABBREVIATE").AsString().trimmed() + ")";
  const QDate end = qryTransact.FieldByName("END_DATE").AsDate();
  // The isValid test matters for an empty start date: an invalid QDate compares as earlier than a
  // valid one and stays invalid after addDays, so the loop would not end. An empty end date yields
  // no lines.
  for (QDate d = qryTransact.FieldByName("START_DATE").AsDate(); d.isValid() && d <= end;
       d = d.addDays(1)) {
    // The absence is walked from its own start, so days outside the month are passed over. For 28
    // January to 3 February printed for February, four days are skipped and three get a line.
    if (d < FirstOfMonth || d > LastOfMonth) continue;
    if (!calendar.include_weekends && lib.IsNonWorkingDay(d)) continue;
    QStringList& lines = calendar.lines[lib.DateToYMD(d)];
    // Exactly twelve absentees all appear. The thirteenth replaces the twelfth name with the
    // marker, leaving eleven names, and later ones just write the marker again.
    if (lines.size() >= kMaxLines)
      lines[kMaxLines - 1] = QLatin1String(kMore);
    else
      lines << line;
  }
}

void TfrmRepMonthCalendar::BuildReport() {
  MonthCalendar calendar;
  calendar.first = FirstOfMonth;
  calendar.include_weekends = calendar_ui_.cbIncludeWeekends->isChecked();
  calendar.print_date = calendar_ui_.cbPrintDate->isChecked();
  calendar.criteria = RepSQL().Criteria;
  const core::TFunlib& lib = core::RoutineLibrary();
  data::Table& holidays = DataModule().tblHolidays;
  for (QDate d = FirstOfMonth; d <= LastOfMonth; d = d.addDays(1)) {
    if (!lib.IsNonWorkingDay(d)) continue;
    calendar.non_working << d;
    // Weekend days are excluded, so a holiday falling on a Sunday is shaded but carries no
    // description.
    if (DayColumn(d) <= 5 && holidays.FindKey({d}))
      calendar.holidays.insert(d, holidays.FieldByName("HOL_DESC").AsString().trimmed());
  }
  for (qryTransact.First(); !qryTransact.Eof(); qryTransact.Next()) AddAbsence(calendar);
  ppReport = BuildMonthCalendarReport(calendar);
  ppReport->title = windowTitle();
}

}  // namespace reports
