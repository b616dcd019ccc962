// The employee window's calendar tab: a month calendar with the days of the
// employee's absences in bold (their description as the hint), and a pop-up
// menu that books a new absence over the selected days under a chosen code.
#include <QAction>
#include <QGridLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "core/dmDBF.h"
#include "core/funlib.h"
#include "data/errors.h"
#include "data/table.h"
#include "employees/PersonDetails.h"
#include "ui/application.h"
#include "ui/monthcalendar.h"

namespace employees {
namespace {

constexpr int kItemsPerColumn = 15;

// Pads on the left with blanks to ten characters, so 42 becomes eight blanks followed by "42". The
// range in LoadCalendarDays takes its keys as text, so the width matters.
QString EmployeeKey(qint64 emp_hid) { return QString::number(emp_hid).rightJustified(10, ' '); }

// Any value other than "I" counts, a blank one included; case and outer blanks are ignored.
// BookFromCalendar applies the same test to the code table, so the two must stay alike.
bool Deducts(const data::DataSet& absences) {
  return absences.FieldByName("Deductable").AsString().trimmed().toUpper() != "I";
}

// Holds a data set's display updates until the end of the scope.
class HeldControls {
 public:
  // The destructor enables the controls again on every way out of the scope, also when a field
  // read throws. Copying is deleted because a copy would enable them a second time.
  explicit HeldControls(data::DataSet& ds) : ds_(ds) { ds_.DisableControls(); }
  ~HeldControls() { ds_.EnableControls(); }
  HeldControls(const HeldControls&) = delete;
  HeldControls& operator=(const HeldControls&) = delete;

 private:
  data::DataSet& ds_;
};

}  // namespace

QWidget* TfrmPersonDetails::BuildCalendarTab() {
  auto* tab = new QWidget(ui_.pcPerson);
  tab->setObjectName("tsCalendar");
  auto* outer = new QVBoxLayout(tab);
  ui_.panCalendar = new QWidget(tab);
  ui_.panCalendar->setObjectName("panCalendar");
  // Stays hidden until ShowCalendarTab has loaded the days and chosen the month.
  ui_.panCalendar->setVisible(false);
  outer->addWidget(ui_.panCalendar);
  auto* layout = new QVBoxLayout(ui_.panCalendar);
  ui_.calEmployee = new ui::MonthCalendar(ui_.panCalendar);
  ui_.calEmployee->setObjectName("calEmployee");
  layout->addWidget(ui_.calEmployee, 0, Qt::AlignLeft | Qt::AlignTop);
  ui_.popupCal = new QMenu(ui_.panCalendar);
  ui_.popupCal->setObjectName("popupCal");
  ui_.panCalendar->setContextMenuPolicy(Qt::CustomContextMenu);
  ui_.calEmployee->setContextMenuPolicy(Qt::CustomContextMenu);
  for (QWidget* w : {ui_.panCalendar, static_cast<QWidget*>(ui_.calEmployee)}) {
    connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& at) {
      // The menu has no items until the first ShowCalendarTab fills it; before that a right click
      // does nothing. The point is relative to the widget that sent the signal, hence the mapping
      // through `w`.
      if (!ui_.popupCal->isEmpty()) ui_.popupCal->popup(w->mapToGlobal(at));
    });
  }
  // calEmployeeCalcBoldDay
  ui_.calEmployee->bold_day = [this](const QDate& day) {
    // Compares the same text form that LoadCalendarDays stores, so both must go through DateToYMD.
    return calendar_dates_.contains(core::RoutineLibrary().DateToYMD(day));
  };
  connect(ui_.calEmployee, &ui::MonthCalendar::DayHovered, this,
          [this](const QDate& day) { calEmployeeMouseMove(day); });
  return tab;
}

// Rebuilds the two parallel lists from the absence copies: entry n of the dates belongs to entry n
// of the texts. Both are cleared first, so without the absences right or an open table the
// calendar has no bold days and no hints.
void TfrmPersonDetails::LoadCalendarDays() {
  core::TDBFDataModule& m = *module_;
  calendar_dates_.clear();
  calendar_texts_.clear();
  if (!absences_ || !m.tblTransaction.Active()) return;
  data::Table& absences = m.tblTransaction;
  {
    // The walk moves the cursor of the table the absences tab also uses. The inner block keeps its
    // display held until ScopeTransactions has run.
    HeldControls held(absences);
    const QString key = EmployeeKey(m.tblEmployee.FieldByName("EMP_HID").AsInteger());
    absences.CancelRange();
    // The same key as lower and upper bound limits the walk to this employee, whichever holiday
    // year is chosen.
    absences.SetRange({key}, {key});
    core::TFunlib& lib = core::RoutineLibrary();
    for (absences.First(); !absences.Eof(); absences.Next()) {
      if (!Deducts(absences)) continue;
      const QString text = absences.FieldByName("Descript").AsString().trimmed();
      const QDate end = absences.FieldByName("END_DATE").AsDate();
      // Both ends count: 10 to 12 March adds three entries with the same text. A missing start, or
      // an end before the start, adds none. Overlapping absences enter a day twice.
      for (QDate d = absences.FieldByName("START_DATE").AsDate(); d.isValid() && d <= end;
           d = d.addDays(1)) {
        calendar_dates_ << lib.DateToYMD(d);
        calendar_texts_ << text;
      }
    }
    // Replaces the employee-wide range with the absences tab's own scope; ShowCalendarTab relies
    // on this when it reads the first absence.
    ScopeTransactions();
  }
}

// Reads the codes through a table of its own, so the module's tblTransCode keeps its row and
// index. The table is local and ends with the method.
void TfrmPersonDetails::FillBookingMenu() {
  core::TDBFDataModule& m = *module_;
  data::Table codes;
  codes.SetDatabaseName(m.tblTransCode.DatabaseName());
  codes.SetTableName(m.tblTransCode.TableName());
  codes.SetIndexName("TRANS_DESC");
  codes.Open();
  auto* grid_widget = new QWidget(ui_.popupCal);
  grid_widget->setObjectName("bookingItems");
  auto* grid = new QGridLayout(grid_widget);
  grid->setContentsMargins(2, 2, 2, 2);
  grid->setSpacing(0);
  grid_widget->setStyleSheet(
      "QPushButton { text-align: left; border: none; padding: 3px 14px; }"
      "QPushButton:hover { background: palette(highlight); color: palette(highlighted-text); }");
  int i = 0;
  for (codes.First(); !codes.Eof(); codes.Next(), ++i) {
    QString caption = codes.FieldByName("DESCRIPT").AsString().trimmed();
    // A single "&" would be taken as a shortcut mark; doubled, it shows as a plain "&" on the
    // button.
    caption.replace("&", "&&");
    auto* item = new QAction("Book " + caption, ui_.popupCal);
    item->setData(codes.FieldByName("TRANS_CODE").AsInteger());  // the code, not the row
    connect(item, &QAction::triggered, this, [this, item] {
      // A click on a button inside the embedded widget does not close the menu by itself. It is
      // closed before booking, so a message from BookFromCalendar does not appear under it.
      ui_.popupCal->close();
      ui::Guard([this, item] { BookFromCalendar(item); });
    });
    auto* button = new QPushButton(item->text(), grid_widget);
    // BookingColumns reads this property to get from the button back to its action.
    button->setProperty("item", QVariant::fromValue(static_cast<QObject*>(item)));
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(button, &QPushButton::clicked, item, &QAction::trigger);
    // Fills downwards, then to the right: with 15 to a column, item 17 (counted from 0) lands in
    // row 2 of column 1.
    grid->addWidget(button, i % kItemsPerColumn, i / kItemsPerColumn);
  }
  auto* holder = new QWidgetAction(ui_.popupCal);
  holder->setDefaultWidget(grid_widget);
  ui_.popupCal->addAction(holder);
  ui_.popupCal->addSeparator();
  // Has no handler; choosing it merely closes the menu.
  ui_.popupCal->addAction("Cancel");
}

std::vector<std::vector<QAction*>> TfrmPersonDetails::BookingColumns() const {
  std::vector<std::vector<QAction*>> columns;
  auto* grid_widget = ui_.popupCal->findChild<QWidget*>("bookingItems");
  if (!grid_widget) return columns;
  auto* grid = static_cast<QGridLayout*>(grid_widget->layout());
  for (int i = 0; i < grid->count(); ++i) {
    int row = 0, column = 0, rows = 0, columns_spanned = 0;
    grid->getItemPosition(i, &row, &column, &rows, &columns_spanned);
    QWidget* button = grid->itemAt(i)->widget();
    // Grows the result when a button lies in a column not met yet. Buttons were added in code
    // order, so each column comes out from top to bottom.
    if (columns.size() <= size_t(column)) columns.resize(size_t(column) + 1);
    columns[size_t(column)].push_back(
        qobject_cast<QAction*>(button->property("item").value<QObject*>()));
  }
  return columns;
}

void TfrmPersonDetails::ShowCalendarTab() {
  core::TDBFDataModule& m = *module_;
  LoadCalendarDays();
  // Filled once per window. Codes added later do not appear in it, and BookFromCalendar checks
  // that the chosen one still exists.
  if (ui_.popupCal->isEmpty()) FillBookingMenu();
  const QDate today = QDate::currentDate();
  QDate shown = today;
  if (SelectedYearCode() >= 0) {
    data::Table& years = m.tblYears;
    const int chosen = SelectedYearCode();
    // The current year: the one ending today or later that ends first.
    int current = -1;
    QDate current_end;
    for (years.First(); !years.Eof(); years.Next()) {
      const QDate end = years.FieldByName("YEAR_END").AsDate();
      // With today 10 June 2024 and years ending 31 December 2023, 2024 and 2025, the first is
      // skipped and 2024 wins over 2025. When none qualifies, `current` stays -1 and cannot equal
      // the chosen code.
      if (end >= today && (!current_end.isValid() || end < current_end)) {
        current_end = end;
        current = int(years.FieldByName("YEAR_CODE").AsInteger());
      }
    }
    // The loop left the table at its end; this returns it to the chosen year, whose YEAR_START may
    // be read below.
    years.Locate("YEAR_CODE", {chosen});
    if (chosen != current) {
      data::Table& absences = m.tblTransaction;
      absences.First();
      // Another year than the current one opens at the first absence in scope, or at the start of
      // the year when there is none.
      shown = absences.IsEmpty() ? years.FieldByName("YEAR_START").AsDate()
                                 : absences.FieldByName("START_DATE").AsDate();
    }
  }
  // An empty date field gives an invalid date; today takes its place.
  ui_.calEmployee->SetDate(shown.isValid() ? shown : today);
  ui_.calEmployee->Redraw();
  ui_.panCalendar->setVisible(true);
}

void TfrmPersonDetails::calEmployeeMouseMove(const QDate& day) {
  if (!day.isValid()) {
    ui_.calEmployee->setToolTip(QString());
    return;
  }
  // Takes the first match, so on a day with overlapping absences the hint shows the one read
  // first.
  const qsizetype at = calendar_dates_.indexOf(core::RoutineLibrary().DateToYMD(day));
  ui_.calEmployee->setToolTip(at >= 0 ? calendar_texts_[at] : QString());
}

void TfrmPersonDetails::BookFromCalendar(QAction* item) {
  core::TDBFDataModule& m = *module_;
  core::TFunlib& lib = core::RoutineLibrary();
  const qint64 code = item->data().toLongLong();
  // Besides checking the code, this moves tblTransCode to its row, from which DEDUCTABLE is read
  // next.
  if (!m.tblTransCode.Locate("TRANS_CODE", {code}))
    return lib.ErrorMsg("This absence code no longer exists.");
  const bool deducts =
      m.tblTransCode.FieldByName("DEDUCTABLE").AsString().trimmed().toUpper() != "I";
  data::Table& absences = m.tblTransaction;
  try {
    absences.Append();
    absences.FieldByName("TRANS_CODE").SetAsInteger(code);
    absences.FieldByName("START_DATE").SetAsDate(ui_.calEmployee->SelectionStart());
    absences.FieldByName("END_DATE").SetAsDate(ui_.calEmployee->SelectionEnd());
    absences.Post();
  } catch (const data::EAbort&) {
    // An abort ends quietly, without a message here; other errors are shown below. Both paths
    // cancel, so the table is not left with a half-filled new row.
    absences.Cancel();
    return;
  } catch (const std::exception& e) {
    lib.ErrorMsg(lib.ExceptionText(e));
    absences.Cancel();
    return;
  }
  // A code marked "I" adds no bold day, so the lists are still right and need no reload.
  if (deducts) {
    LoadCalendarDays();
    ui_.calEmployee->Redraw();
  }
}

}  // namespace employees
