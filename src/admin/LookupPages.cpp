/*
 * Builds the lookup-table pages of the settings tree, which differ in table, index, columns and
 * titles. Every constructor follows the same path: create the cell editors if the page has them,
 * run FormCreate, then call OpenPage to bind, order and open the table. Editors come first because
 * the column list passed to OpenPage holds pointers to them. The editors are children of the page,
 * which deletes them, and start hidden.
 */
#include "admin/LookupPages.h"

#include <QEvent>
#include <QLocale>
#include <QTimer>

#include "ui/dbcontrols.h"

namespace admin {
namespace {

// A column without a control is edited as plain text. showItemText is set only when the control is
// a combo box, so that the cell shows the item's text instead of the stored code; qobject_cast
// gives null for a null control, which leaves it false.
ui::GridColumn Column(const char* field, int width, const char* title, QWidget* control = nullptr) {
  ui::GridColumn column;
  column.fieldName = QLatin1String(field);
  column.displayWidth = width;
  column.label = QLatin1String(title);
  column.control = control;
  column.showItemText = qobject_cast<QComboBox*>(control) != nullptr;
  return column;
}

// A drop-down list that shows each text and stores its code.
QComboBox* PickList(QWidget* parent, const char* name,
                    const std::vector<std::pair<QString, QVariant>>& items) {
  // The code travels as the item's user data and the list has no data source of its own. The
  // explicit hide matters: a child that was never hidden would appear together with the page.
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QLatin1String(name));
  for (const auto& [text, code] : items) combo->addItem(text, code);
  combo->hide();
  return combo;
}

// Unlike a pick list, the picker is bound to its field directly, so it must get the same data
// source as the grid to work on the grid's current row.
ui::DBDateEdit* DatePicker(QWidget* parent, const char* name, data::DataSource& source,
                           const char* field) {
  auto* picker = new ui::DBDateEdit(parent);
  picker->setObjectName(QLatin1String(name));
  picker->SetDataSource(&source);
  picker->SetDataField(QLatin1String(field));
  picker->hide();
  return picker;
}

}  // namespace

TfrmYearStart::TfrmYearStart(QWidget* parent, PageHost host) : TfrmGenericParameters(parent, host) {
  setObjectName(QStringLiteral("TfrmYearStart"));
  core::TDBFDataModule& dm = Module();
  // Both pickers use dsYears, the source the grid is bound to below, and are bound before OpenPage
  // opens the table.
  start_ = DatePicker(this, "dtpYearStart", dm.dsYears, "YEAR_START");
  end_ = DatePicker(this, "dtpYearEnd", dm.dsYears, "YEAR_END");
  FormCreate();
  // Years are ordered by their end date, not by the description in the first column.
  OpenPage(
      dm.tblYears, dm.dsYears, "YEAR_END",
      {Column("DESCRIPT", 20, "Year Description"), Column("YEAR_START", 14, "Year Start", start_),
       Column("YEAR_END", 14, "Year End", end_)},
      QStringLiteral("Year"), QStringLiteral("Holiday Years"));
}

TfrmDeptHead::TfrmDeptHead(QWidget* parent, PageHost host) : TfrmGenericParameters(parent, host) {
  setObjectName(QStringLiteral("TfrmDeptHead"));
  core::TDBFDataModule& dm = Module();
  FormCreate();
  // Any filter on tblDeptHead is off before the page opens, so the list is not cut down to part of
  // the departments.
  dm.tblDeptHead.SetFiltered(false);
  OpenPage(dm.tblDeptHead, dm.dsDeptHead, "DEPT_DESC",
           {Column("DEPT_DESC", 20, "Department"), Column("ABBREVIATE", 5, "Abbreviation")},
           QStringLiteral("Department"), QStringLiteral("List of Departments"));
}

TfrmAbsenceCodes::TfrmAbsenceCodes(QWidget* parent, PageHost host)
    : TfrmGenericParameters(parent, host) {
  setObjectName(QStringLiteral("TfrmAbsenceCodes"));
  core::TDBFDataModule& dm = Module();
  // The second value of a pair is what DEDUCTABLE stores: choosing "Increase" writes "I". Changing
  // a text is harmless to stored rows, changing a code is not.
  action_ = PickList(this, "cbAction", {{"Deduction", "D"}, {"No Change", "N"}, {"Increase", "I"}});
  // Works the same way for LINKTO, where "Annual Leave" is stored as "AL".
  link_to_ = PickList(this, "cbLinkTo",
                      {{"", ""},
                       {"Annual Leave", "AL"},
                       {"Certified Sick", "SL"},
                       {"Uncertified Sick", "US"},
                       {"Study/Exam Leave", "EX"},
                       {"Other Planable", "OP"}});
  FormCreate();
  OpenPage(
      dm.tblTransCode, dm.dsTransCode, "TRANS_DESC",
      {Column("DESCRIPT", 22, "Transaction"), Column("DEDUCTABLE", 13, "Action", action_),
       Column("LINKTO", 16, "Transaction~Type", link_to_), Column("ABBREVIATE", 5, "Abbreviation")},
      QStringLiteral("Absence Code"), QStringLiteral("List of Absence Codes"));
}

TfrmLocation::TfrmLocation(QWidget* parent, PageHost host) : TfrmGenericParameters(parent, host) {
  setObjectName(QStringLiteral("TfrmLocation"));
  core::TDBFDataModule& dm = Module();
  // Day numbers count from Sunday = 1; 0 is the system-wide first day.
  std::vector<std::pair<QString, QVariant>> days{{QStringLiteral("<Default>"), 0}};
  const QLocale locale;
  // Turns Qt's numbering, Monday 1 to Sunday 7, into the stored one: Monday becomes 2 and Saturday
  // 7. Sunday would give 8, so it is left out of the loop and added last as 1.
  for (int day = Qt::Monday; day <= Qt::Saturday; ++day)
    days.emplace_back(locale.dayName(day, QLocale::LongFormat), day + 1);
  days.emplace_back(locale.dayName(Qt::Sunday, QLocale::LongFormat), 1);
  first_day_ = PickList(this, "cbFirstDay", days);
  // Installed once first_day_ is set, since eventFilter recognises the list by comparing with that
  // pointer.
  first_day_->installEventFilter(this);
  FormCreate();
  OpenPage(
      dm.tblLocation, dm.dsLocation, "LOC_CODE",
      {Column("LOC_DESC", 30, "Location"), Column("FIRST_DAY", 10, "First Day~of Week", first_day_),
       Column("ABBREVIATE", 5, "Abbreviation")},
      QStringLiteral("Location"), QStringLiteral("List of Locations"));
}

bool TfrmLocation::eventFilter(QObject* watched, QEvent* event) {
  // This runs before the list has handled its own Show event, so opening the popup is put off to
  // the next turn of the event loop. The list may be hidden again by then, hence the isVisible
  // test. With the list as the timer's context, the call is dropped if the list is destroyed
  // first.
  if (watched == first_day_ && event->type() == QEvent::Show)
    QTimer::singleShot(0, first_day_, [list = first_day_] {
      if (list->isVisible()) list->showPopup();
    });
  // The event is passed on, not consumed, so the list is still shown normally.
  return TfrmGenericParameters::eventFilter(watched, event);
}

TfrmHolidays::TfrmHolidays(QWidget* parent, PageHost host) : TfrmGenericParameters(parent, host) {
  setObjectName(QStringLiteral("TfrmHolidays"));
  core::TDBFDataModule& dm = Module();
  FormCreate();
  // The index is the second column's field, so the rows follow the date and not the holiday's
  // name.
  OpenPage(dm.tblHolidays, dm.dsHolidays, "HOL_DATE",
           {Column("HOL_DESC", 22, "Holiday"), Column("HOL_DATE", 13, "Date")},
           QStringLiteral("Holiday"), QStringLiteral("List of Holidays"));
}

TfrmPeriods::TfrmPeriods(QWidget* parent, PageHost host) : TfrmGenericParameters(parent, host) {
  setObjectName(QStringLiteral("TfrmPeriods"));
  core::TDBFDataModule& dm = Module();
  FormCreate();
  // Ordered by PRD_CODE, which has no column in the grid, so the row order can look unrelated to
  // the visible text.
  OpenPage(dm.tblPeriod, dm.dsPeriod, "PRD_CODE",
           {Column("PRD_DESC", 30, "Period"), Column("RATIO", 10, "No. Days"),
            Column("ABBREVIATE", 5, "Abbreviation")},
           QStringLiteral("Period"), QStringLiteral("List of Absence Periods"));
}

TfrmStatus::TfrmStatus(QWidget* parent, PageHost host) : TfrmGenericParameters(parent, host) {
  setObjectName(QStringLiteral("TfrmStatus"));
  core::TDBFDataModule& dm = Module();
  FormCreate();
  // STAT_CODE is likewise an ordering that the user does not see.
  OpenPage(dm.tblStatus, dm.dsStatus, "STAT_CODE",
           {Column("STAT_DESC", 30, "Status"), Column("ABBREVIATE", 5, "Abbreviation")},
           QStringLiteral("Status"), QStringLiteral("List of Job Status Codes"));
}

TfrmTitles::TfrmTitles(QWidget* parent, PageHost host) : TfrmGenericParameters(parent, host) {
  setObjectName(QStringLiteral("TfrmTitles"));
  core::TDBFDataModule& dm = Module();
  FormCreate();
  OpenPage(dm.tblTitles, dm.dsTitles, "TITLE", {Column("TITLE", 20, "Title (Salutation)")},
           QStringLiteral("Title"), QStringLiteral("List of Titles"));
}

TfrmJobTitles::TfrmJobTitles(QWidget* parent, PageHost host) : TfrmGenericParameters(parent, host) {
  setObjectName(QStringLiteral("TfrmJobTitles"));
  core::TDBFDataModule& dm = Module();
  FormCreate();
  // Must come before OpenPage, so that the page opens on the whole table of job titles.
  dm.tblJob.SetFiltered(false);
  OpenPage(dm.tblJob, dm.dsJob, "JOB_CODE",
           {Column("DESCRIPT", 40, "Job Description"), Column("ABBREVIATE", 5, "Abbreviation")},
           QStringLiteral("Job Title"), QStringLiteral("List of Job Titles"));
}

TfrmJobCode::TfrmJobCode(QWidget* parent, PageHost host) : TfrmGenericParameters(parent, host) {
  setObjectName(QStringLiteral("TfrmJobCode"));
  core::TDBFDataModule& dm = Module();
  FormCreate();
  // JOB_DESC is passed as the index; the column itself reads the field DESCRIPT.
  OpenPage(dm.tblJobCode, dm.dsJobCode, "JOB_DESC",
           {Column("DESCRIPT", 13, "Job Code"), Column("RATE", 10, "Rate~Multiplier"),
            Column("ABBREVIATE", 5, "Abbreviation")},
           QStringLiteral("Job Code"), QStringLiteral("List of Job Codes"));
}

TfrmMarital::TfrmMarital(QWidget* parent, PageHost host) : TfrmGenericParameters(parent, host) {
  setObjectName(QStringLiteral("TfrmMarital"));
  core::TDBFDataModule& dm = Module();
  FormCreate();
  // No index is named here, so the rows keep the file's order.
  OpenPage(dm.tblMarital, dm.dsMarital, "",
           {Column("DESCRIPT", 23, "Marital Status"), Column("ABBREVIATE", 5, "Abbreviation")},
           QStringLiteral("Marital Status"), QStringLiteral("List of Marital Status Codes"));
}

}  // namespace admin
