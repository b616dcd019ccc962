// The employee window's calendar tab over a fixture data directory: bold
// days and their hints from the absences of every year, the booking menu in
// columns of 15, booking over the selected days (the absence copy, the bold
// days, then Save), a refused booking leaving no row, and items that keep
// their absence code when codes are deleted or renamed.
#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "employees_fixture.h"
#include "ui/monthcalendar.h"

namespace employees {
namespace {

using testing::EmployeesTest;

// Codes: 1 Holiday (deducted), 2 Extra Day (added: never bold), 3 Sick.
class CalendarTest : public EmployeesTest {
 protected:
  void SetUp() override {
    EmployeesTest::SetUp();
    AddEmployee(5, "0005", "Ann", "Smith");
    AddCode(1, "Holiday", "D", "HO");  // overlaps with it are questioned
    AddCode(2, "Extra Day", "I");
    AddCode(3, "Sick", "N");
    // A Friday two to three weeks ahead, inside the holiday year.
    friday_ = QDate::currentDate().addDays(14);
    while (friday_.dayOfWeek() != Qt::Friday) friday_ = friday_.addDays(1);
  }
  void AddCode(int code, const QString& description, const QString& action,
               const QString& link_to = QString()) {
    AddRow("TRANSCOD", {{"TRANS_CODE", code},
                        {"DESCRIPT", description},
                        {"DEDUCTABLE", action},
                        {"LINKTO", link_to}});
  }
  void AddAbsence(int trans_hid, int code, const QDate& start, const QDate& end) {
    AddRow("TRANSACT", {{"EMP_HID", 5},
                        {"TRANS_HID", trans_hid},
                        {"TRANS_CODE", code},
                        {"START_DATE", start},
                        {"END_DATE", end},
                        {"DURATION", double(start.daysTo(end) + 1)},
                        {"TAKEN", "Y"},
                        {"SIGNATURE", QString("SIG%1").arg(trans_hid)}});
  }
  TfrmPersonDetails* OpenOnCalendar() {
    TfrmPersonDetails* w = OpenWindow(5);
    w->show();
    w->SelectTab(w->ui().tsCalendar);
    return w;
  }
  static QStringList Days(const QDate& first, const QDate& last) {
    QStringList days;
    for (QDate d = first; d <= last; d = d.addDays(1)) days << d.toString("yyyyMMdd");
    return days;
  }
  // Selects `first` to `last` as a user does: a click, then a Shift+click.
  static void Select(ui::MonthCalendar* calendar, const QDate& first, const QDate& last) {
    calendar->SetDate(first);
    QTest::mouseClick(calendar, Qt::LeftButton, {}, calendar->DayRect(first).center());
    QTest::mouseClick(calendar, Qt::LeftButton, Qt::ShiftModifier,
                      calendar->DayRect(last).center());
  }
  static QAction* Item(TfrmPersonDetails* w, int code) {
    for (const auto& column : w->BookingColumns())
      for (QAction* item : column)
        if (item->data().toInt() == code) return item;
    return nullptr;
  }
  // The TRANSACT copy's rows of the window as "code start end".
  static QStringList CopyRows(TfrmPersonDetails* w) {
    data::Table& absences = w->Module().tblTransaction;
    absences.CancelRange();
    QStringList rows;
    for (absences.First(); !absences.Eof(); absences.Next())
      rows << QString("%1 %2 %3")
                  .arg(absences.FieldByName("TRANS_CODE").AsInteger())
                  .arg(absences.FieldByName("START_DATE").AsDate().toString("yyyyMMdd"),
                       absences.FieldByName("END_DATE").AsDate().toString("yyyyMMdd"));
    w->ScopeTransactions();
    return rows;
  }

  QDate friday_;
};

TEST_F(CalendarTest, AbsenceDaysAreBoldWithTheirDescriptionAsTheHint) {
  const QDate monday = friday_.addDays(3);
  AddAbsence(1, 1, friday_, monday);                           // Friday to Monday
  AddAbsence(2, 2, friday_.addDays(-2), friday_.addDays(-1));  // added, not bold
  AddAbsence(3, 3, monday, monday);                            // read after the holiday
  AddAbsence(4, 1, QDate(2019, 5, 1), QDate(2019, 5, 1));      // another year counts
  TfrmPersonDetails* w = OpenOnCalendar();
  QStringList expected = QStringList{"20190501"} + Days(friday_, monday) + Days(monday, monday);
  EXPECT_EQ(w->CalendarDates(), expected);
  EXPECT_EQ(w->CalendarTexts(),
            (QStringList{"Holiday", "Holiday", "Holiday", "Holiday", "Holiday", "Sick"}));

  ui::MonthCalendar* calendar = w->ui().calEmployee;
  EXPECT_TRUE(w->ui().panCalendar->isVisible());
  EXPECT_EQ(calendar->Date(), QDate::currentDate());  // the current year: today
  for (int i = -2; i <= 4; ++i) {
    const QDate day = friday_.addDays(i);
    EXPECT_EQ(calendar->bold_day(day), i >= 0 && i <= 3) << day.toString().toStdString();
  }
  calendar->SetDate(monday);
  const struct {
    QDate day;
    const char* hint;
  } hints[] = {{friday_.addDays(-1), ""}, {monday, "Holiday"}, {friday_.addDays(1), "Holiday"}};
  for (const auto& h : hints) {
    QTest::mouseMove(calendar, calendar->DayRect(h.day).center());
    EXPECT_EQ(calendar->toolTip(), h.hint) << h.day.toString().toStdString();
  }
  QTest::mouseMove(calendar, QPoint(calendar->width() / 2, 2));  // the title row
  EXPECT_EQ(calendar->toolTip(), "");
}

TEST_F(CalendarTest, TheMenuBooksTheSelectedDaysUnderTheChosenCode) {
  for (int code = 4; code <= 30; ++code)
    AddCode(code, QString("Code %1").arg(code, 2, 10, QChar('0')), "D");
  AddCode(31, "Tea & Biscuits", "D");  // 31 codes
  TfrmPersonDetails* w = OpenOnCalendar();
  const auto columns = w->BookingColumns();
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[0].size(), 15u);
  EXPECT_EQ(columns[1].size(), 15u);
  EXPECT_EQ(columns[2].size(), 1u);
  EXPECT_EQ(columns[0][0]->text(), "Book Code 04");  // description order
  EXPECT_EQ(columns[2][0]->text(), "Book Tea && Biscuits");
  const QList<QAction*> tail = w->ui().popupCal->actions().mid(1);
  ASSERT_EQ(tail.size(), 2);
  EXPECT_TRUE(tail[0]->isSeparator());
  EXPECT_EQ(tail[1]->text(), "Cancel");

  ui::MonthCalendar* calendar = w->ui().calEmployee;
  const QDate month = QDate::currentDate().addMonths(1);
  const QDate first(month.year(), month.month(), 10);
  Select(calendar, first, first.addDays(2));
  EXPECT_EQ(calendar->SelectionStart(), first);
  EXPECT_EQ(calendar->SelectionEnd(), first.addDays(2));
  Item(w, 1)->trigger();
  EXPECT_EQ(w->CalendarDates(), Days(first, first.addDays(2)));
  EXPECT_TRUE(calendar->bold_day(first.addDays(1)));

  Select(calendar, first.addDays(5), first.addDays(6));
  Item(w, 2)->trigger();  // added days: booked, never bold
  EXPECT_EQ(w->CalendarDates(), Days(first, first.addDays(2)));
  const QString ymd = "yyyyMMdd";
  const QStringList booked = {
      "1 " + first.toString(ymd) + " " + first.addDays(2).toString(ymd),
      "2 " + first.addDays(5).toString(ymd) + " " + first.addDays(6).toString(ymd)};
  EXPECT_EQ(CopyRows(w), booked);

  w->btnSaveClick();
  QStringList saved;
  for (const testing::RowValues& row : RowsOf("TRANSACT", 5))
    saved << QString("%1 %2 %3")
                 .arg(row.at("TRANS_CODE").toInt())
                 .arg(row.at("START_DATE").toDate().toString(ymd),
                      row.at("END_DATE").toDate().toString(ymd));
  EXPECT_EQ(saved, booked);
}

TEST_F(CalendarTest, ARefusedBookingLeavesNoRow) {
  AddAbsence(1, 1, friday_, friday_.addDays(3));
  TfrmPersonDetails* w = OpenOnCalendar();
  ui::MonthCalendar* calendar = w->ui().calEmployee;
  Select(calendar, friday_.addDays(3), friday_.addDays(4));  // overlaps the holiday
  services_.answers = {core::Answer::No};
  Item(w, 1)->trigger();
  EXPECT_EQ(services_.questions.size(), 1u);
  EXPECT_EQ(CopyRows(w).size(), 1);
  EXPECT_EQ(w->Module().tblTransaction.State(), data::DataSetState::kBrowse);

  services_.answers = {core::Answer::Yes};
  Item(w, 1)->trigger();
  EXPECT_EQ(CopyRows(w).size(), 2);

  // Across the end of the holiday year: refused with the rule's message.
  const QDate year_end = QDate::currentDate().addMonths(6);
  calendar->SetSelection(year_end.addDays(-1), year_end.addDays(1));
  Item(w, 3)->trigger();
  ASSERT_EQ(services_.Notices().size(), 1u);
  EXPECT_TRUE(services_.Notices()[0].startsWith("Absence must occur within one holiday year"));
  EXPECT_EQ(CopyRows(w).size(), 2);
}

// The month shown: today for All Years and for the current year; for another
// year its first absence, or its start when it has none.
TEST_F(CalendarTest, TheCalendarOpensOnTheChosenYearsMonth) {
  const QDate today = QDate::currentDate();
  const QDate last_start = today.addMonths(-18), last_end = today.addMonths(-6).addDays(-1);
  AddRow("YEARS", {{"YEAR_CODE", 3},
                   {"DESCRIPT", "Last year"},
                   {"YEAR_START", last_start},
                   {"YEAR_END", last_end}});
  AddRow("YEARS", {{"YEAR_CODE", 5},
                   {"DESCRIPT", "The year before"},
                   {"YEAR_START", last_start.addYears(-1)},
                   {"YEAR_END", last_start.addDays(-1)}});
  AddAbsence(1, 1, last_start.addDays(40), last_start.addDays(41));
  AddAbsence(2, 1, last_start.addDays(20), last_start.addDays(20));  // the first by date
  const struct {
    int year_code;
    QDate shown;
  } cases[] = {{1, today}, {-1, today}, {3, last_start.addDays(20)}, {5, last_start.addYears(-1)}};
  TfrmPersonDetails* w = OpenWindow(5);
  w->show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year_code);
    w->SelectTab(w->ui().tsAbsences);
    const int index = w->ui().cmbYear->findData(c.year_code);
    ASSERT_GE(index, 0);
    w->ui().cmbYear->setCurrentIndex(index);
    w->SelectTab(w->ui().tsCalendar);
    EXPECT_EQ(w->ui().calEmployee->Date(), c.shown);
    EXPECT_EQ(w->CalendarDates().size(), 3);  // every year's days, whichever is chosen
  }
}

TEST_F(CalendarTest, ItemsKeepTheirCodeWhenCodesAreDeletedOrRenamed) {
  AddCode(4, "Training", "D");
  AddCode(5, "Jury Service", "D");
  TfrmPersonDetails* w = OpenOnCalendar();
  QAction* training = Item(w, 4);
  QAction* jury = Item(w, 5);
  ASSERT_TRUE(training && jury);
  {  // meanwhile, elsewhere: Training deleted, Jury Service renamed to sort first
    data::Table codes;
    codes.SetDatabaseName(data_dir_);
    codes.SetTableName("TRANSCOD");
    codes.Open();
    ASSERT_TRUE(codes.Locate("TRANS_CODE", {4}));
    codes.Delete();
    ASSERT_TRUE(codes.Locate("TRANS_CODE", {5}));
    codes.Edit();
    codes.FieldByName("DESCRIPT").SetAsString("AAA Jury");
    codes.Post();
  }
  ui::MonthCalendar* calendar = w->ui().calEmployee;
  const QDate month = QDate::currentDate().addMonths(1);
  const QDate day(month.year(), month.month(), 12);
  Select(calendar, day, day);
  training->trigger();
  ASSERT_EQ(services_.Notices().size(), 1u);
  EXPECT_EQ(services_.Notices()[0], "This absence code no longer exists.");
  EXPECT_TRUE(CopyRows(w).isEmpty());
  jury->trigger();
  const QString ymd = day.toString("yyyyMMdd");
  EXPECT_EQ(CopyRows(w), QStringList{"5 " + ymd + " " + ymd});
}

}  // namespace
}  // namespace employees
