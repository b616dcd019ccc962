/*
 * Shows and edits one week of employees' hours, with a grid line for an employee and a job code
 * and a column per day. LoadWeek reads TSHEET, ReadWeek folds the rows into lines, and AppendLines
 * puts them in a scratch table that the grid edits. SaveWeek goes the other way: it collects the
 * lines, locks the week's locations, compares TSHEET with loaded_ and writes the differences.
 * OLDJOB and SEQUENCE carry each line's history between the two. While busy_ is set, the handlers
 * do not take changes and cursor moves for the user's. Moving to another week passes SaveWeek
 * before LoadWeek.
 */
#include "employees/TimeSheet.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <set>

#include "core/catalogue.h"
#include "core/dialogs.h"
#include "core/dmDBF.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "data/query.h"
#include "data/table.h"
#include "employees/SelectDate.h"
#include "employees/employees.h"
#include "forms/BaseForm.h"
#include "forms/GridReport.h"
#include "ui/application.h"
#include "ui/busycursor.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"
#include "xbase/status.h"

namespace employees {

// One grid line in memory, the form in which a week passes between TSHEET and the work table.
// sequence is 1 on an employee's first line, above 1 on a further line and 0 on a removed one. job
// is 0 while no code is chosen, old_job is 0 while no saved code is noted, and days[0] is the day
// week_start_.
struct TfrmTimeSheet::Line {
  int emp_hid = 0;
  QString name;
  int sequence = 0;
  int job = 0;
  int old_job = 0;
  bool deleted = false;
  double days[7] = {};
  // The code whose rows the line holds in TSHEET.
  int Key() const { return old_job >= 1 ? old_job : job; }
  // A negative figure counts too: a line holding just -2 needs a job code at the save as much as
  // one holding 8.
  bool HasHours() const {
    return std::any_of(std::begin(days), std::end(days), [](double d) { return d != 0; });
  }
};

namespace {

constexpr char kDateFormat[] = "d MMM yyyy";
const QColor kHolidayColour(255, 224, 224);

// A column is editable if it has a control of its own or is one of the DAY fields. FullName and
// Total have neither, so they come out read-only without being told so.
ui::GridColumn Column(const QString& field, int width, QWidget* control = nullptr) {
  ui::GridColumn column;
  column.fieldName = field;
  column.displayWidth = width;
  column.control = control;
  column.readOnly = control == nullptr && !field.startsWith("DAY");
  return column;
}

QString DayField(int n) { return QStringLiteral("DAY%1").arg(n); }

int DefaultJobCode() { return core::GlobalSettings().DefaultJobCode; }

constexpr int kSunday = 1;  // the settings' default first day

bool ValidDay(int day) { return day >= 1 && day <= 7; }

// Record locks on the LOCATION rows of the saved week's locations, held while
// a save checks the week and writes it, so that two saves of one week run one
// after the other and the second finds the first's rows. A lock another
// workstation holds is waited for, about two seconds, before the save fails.
class SaveLock {
 public:
  // Each location gets a Table of its own, because the lock goes with the record a table is
  // editing. The set hands out codes in ascending order, so two saves that share locations ask for
  // them in the same order and neither holds what the other is waiting for.
  SaveLock(const QString& data_dir, const std::set<int>& locations) {
    for (int code : locations) {
      auto row = std::make_unique<data::Table>();
      row->SetDatabaseName(data_dir);
      row->SetTableName("LOCATION");
      row->Open();
      // A code with no LOCATION row has nothing to lock; it is passed over and does not stop the
      // save.
      if (!row->Locate("LOC_CODE", {code})) continue;
      Take(*row);
      // A table is kept after Take has returned, so the destructor calls Cancel just on tables
      // whose Edit succeeded.
      rows_.push_back(std::move(row));
    }
  }
  ~SaveLock() {
    for (auto& row : rows_) row->Cancel();  // nothing changed: only the lock goes
  }
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;

 private:
  static constexpr int kAttempts = 100;
  static constexpr unsigned kPauseMs = 20;

  // Edit is the call that takes the lock. The hundredth failure throws before its pause, so the
  // pauses add up to 99 times 20 ms, or 1.98 seconds. An error other than a locked record is
  // passed on at once, since waiting would not cure it.
  static void Take(data::Table& row) {
    for (int attempt = 1;; ++attempt) {
      try {
        row.Edit();
        return;
      } catch (const data::EDatabaseError& e) {
        if (e.Code() != int(xbase::ErrorCode::kRecordLocked)) throw;
        if (attempt == kAttempts)
          throw data::Exception(
              "Another user is saving the timesheet for this week. Your changes were not saved; "
              "try again in a moment.");
      }
      QThread::msleep(kPauseMs);
    }
  }

  std::vector<std::unique_ptr<data::Table>> rows_;
};

// FirstDay 1 Sunday .. 7 Saturday as Qt's day of the week.
int QtDay(int first_day) { return (first_day + 5) % 7 + 1; }

}  // namespace

forms::TfrmGenericChild* NewTimeSheetPage(QWidget* parent) { return new TfrmTimeSheet(parent); }

// The order matters: FormCreate loads a week and attaches data sources, and both reach into the
// widgets that BuildWidgets makes.
TfrmTimeSheet::TfrmTimeSheet(QWidget* parent) : forms::TfrmGenericChild(parent) {
  setObjectName("frmTimeSheet");
  BuildWidgets();
  FormCreate();
}

// The child widgets are deleted by the base class, after this class's own members and so after
// module_ has gone. The grid and the job combo must let go of its tables here, and the two cell
// callbacks, which capture this, must not run during that later teardown.
TfrmTimeSheet::~TfrmTimeSheet() {
  ui_.dbgMain->OnCellColor = nullptr;
  ui_.dbgMain->OnCellText = nullptr;
  ui_.dbgMain->SetDataSource(nullptr);
  ui_.dblcJobCode->SetDataSource(nullptr);
  if (module_) module_->qryEmployee.Close();
}

// --- building

void TfrmTimeSheet::BuildWidgets() {
  auto* layout = new QVBoxLayout(this);
  ui_.panLocation = new QWidget(this);
  ui_.panLocation->setObjectName("panLocation");
  auto* location = new QHBoxLayout(ui_.panLocation);
  location->setContentsMargins(0, 0, 0, 0);
  auto* location_label = new QLabel("&Location", ui_.panLocation);
  ui_.dblcLocation = new ui::DBLookupCombo(ui_.panLocation);
  ui_.dblcLocation->setObjectName("dblcLocation");
  ui_.dblcLocation->setMinimumContentsLength(25);
  ui_.dblcLocation->installEventFilter(this);
  location_label->setBuddy(ui_.dblcLocation);
  ui_.btnRefresh = new QPushButton("&Refresh", ui_.panLocation);
  ui_.btnRefresh->setObjectName("btnRefresh");
  ui_.btnRefresh->setToolTip("Refresh\nTimesheet");
  location->addWidget(location_label);
  location->addWidget(ui_.dblcLocation);
  location->addWidget(ui_.btnRefresh);
  location->addStretch();
  layout->addWidget(ui_.panLocation);

  ui_.panDate = new QWidget(this);
  ui_.panDate->setObjectName("panDate");
  auto* bar = new QHBoxLayout(ui_.panDate);
  bar->setContentsMargins(0, 0, 0, 0);
  ui_.lblDate = new QLabel(ui_.panDate);
  ui_.lblDate->setObjectName("lblDate");
  QFont bold = ui_.lblDate->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  ui_.lblDate->setFont(bold);
  ui_.lblDate->setStyleSheet("color: navy");
  // The minimum width leaves room for a full date, so the buttons beside the label keep their
  // place as the text changes from day to day.
  ui_.lblDate->setMinimumWidth(ui_.lblDate->fontMetrics().horizontalAdvance("28 Mmm 0000  "));
  ui_.btnSave = forms::NewToolButton(ui_.panDate, "btnSave", "&Save", "Save\nChanges",
                                     QStyle::SP_DialogSaveButton);
  ui_.btnPrint = forms::NewToolButton(ui_.panDate, "btnPrint", "Print", "Print\nTimesheet",
                                      QStyle::SP_FileIcon);
  ui_.btnAdd = forms::NewToolButton(ui_.panDate, "btnAdd", "Add", "Add\nJob Code",
                                    QStyle::SP_FileDialogNewFolder);
  ui_.btnDelete = forms::NewToolButton(ui_.panDate, "btnDelete", "Delete", "Delete\nJob Code",
                                       QStyle::SP_TrashIcon);
  ui_.btnGotoWeek = forms::NewToolButton(ui_.panDate, "btnGotoWeek", "&Goto Week", "Goto Week",
                                         QStyle::SP_FileDialogContentsView);
  ui_.sbPrev =
      forms::NewToolButton(ui_.panDate, "sbPrev", "&Prev Week", "Prev Week", QStyle::SP_ArrowLeft);
  ui_.sbNext =
      forms::NewToolButton(ui_.panDate, "sbNext", "&Next Week", "Next Week", QStyle::SP_ArrowRight);
  bar->addWidget(ui_.lblDate);
  for (QToolButton* b : {ui_.btnSave, ui_.btnPrint, ui_.btnAdd, ui_.btnDelete, ui_.btnGotoWeek,
                         ui_.sbPrev, ui_.sbNext})
    bar->addWidget(b);
  bar->addStretch();
  layout->addWidget(ui_.panDate);

  ui_.lblNoJobCode = new QLabel(
      "No default job code is set up: choose the job code of each employee's first line.", this);
  ui_.lblNoJobCode->setObjectName("lblNoJobCode");
  ui_.lblNoJobCode->setStyleSheet("color: maroon");
  ui_.lblNoJobCode->setVisible(false);
  layout->addWidget(ui_.lblNoJobCode);

  BuildGrid();
  layout->addWidget(ui_.dbgMain, 1);

  // Turns a member function into a slot that runs it inside ui::Guard. The slot holds this and the
  // handler by value, so it does not depend on the local guarded, which ends with this method.
  auto guarded = [this](void (TfrmTimeSheet::*handler)()) {
    return [this, handler] { ui::Guard([this, handler] { (this->*handler)(); }); };
  };
  connect(ui_.btnRefresh, &QPushButton::clicked, this, guarded(&TfrmTimeSheet::btnRefreshClick));
  connect(ui_.btnSave, &QToolButton::clicked, this, guarded(&TfrmTimeSheet::btnSaveClick));
  connect(ui_.btnPrint, &QToolButton::clicked, this, guarded(&TfrmTimeSheet::PrintTimesheet));
  connect(ui_.btnAdd, &QToolButton::clicked, this, guarded(&TfrmTimeSheet::AddJobLine));
  connect(ui_.btnDelete, &QToolButton::clicked, this, guarded(&TfrmTimeSheet::DeleteJobLine));
  connect(ui_.btnGotoWeek, &QToolButton::clicked, this, guarded(&TfrmTimeSheet::btnGotoWeekClick));
  connect(ui_.sbPrev, &QToolButton::clicked, this, guarded(&TfrmTimeSheet::sbPrevClick));
  connect(ui_.sbNext, &QToolButton::clicked, this, guarded(&TfrmTimeSheet::sbNextClick));
  // Choosing a location is dblcLocationCloseUp, which does what Refresh does.
  connect(ui_.dblcLocation, &ui::DBLookupCombo::keyChosen, this,
          [guarded](const QVariant&) { guarded (&TfrmTimeSheet::btnRefreshClick)(); });
}

void TfrmTimeSheet::BuildGrid() {
  ui_.dbgMain = new ui::DBGrid(this);
  ui::DBGrid* grid = ui_.dbgMain;
  grid->setObjectName("dbgMain");
  // The combo is the cell editor of the job column. It has to exist before the column list is
  // built, because its pointer goes into the JobDesc column, and it starts hidden so that it does
  // not show as a loose child of the page.
  ui_.dblcJobCode = new ui::DBLookupCombo(this);
  ui_.dblcJobCode->setObjectName("dblcJobCode");
  ui_.dblcJobCode->hide();
  // kColEmployee, kColJob, kColDay1 and kColTotal are positions in this list. A column added or
  // moved here needs those constants changed with it, and the seven days must stay adjacent, since
  // other methods find a day by subtracting kColDay1.
  std::vector<ui::GridColumn> columns{Column("FullName", 20),
                                      Column("JobDesc", 11, ui_.dblcJobCode)};
  for (int n = 1; n <= 7; ++n) columns.push_back(Column(DayField(n), 5));
  columns.push_back(Column("Total", 7));
  grid->SetColumns(columns);
  grid->OnCellColor = [this](int row, int column, QColor* background, QColor* text) {
    ColourCell(row, column, background, text);
  };
  // The employee's name shows on the first line only.
  grid->OnCellText = [this](int row, int column, const QString& text) {
    return column == kColEmployee && !IsFirstLine(row) ? QString() : text;
  };
  connect(grid, &ui::DBGrid::columnEntered, this,
          [this](int column) { ui::Guard([this, column] { dbgMainColEnter(column); }); });
  grid->installEventFilter(this);
}

// Opens the tables, makes the work table, hooks the handlers and loads the first week, in that
// order. The controls are attached to the work table after that load, so they do not follow its
// closing and reopening here.
void TfrmTimeSheet::FormCreate() {
  forms::TfrmGenericChild::FormCreate();
  modified_ = false;
  // A provisional week: the location that decides the first weekday is not known yet, and LoadWeek
  // aligns the date again once it has chosen one.
  week_start_ = core::RoutineLibrary().StartOfWeek(0, QDate::currentDate());
  last_field_ = -1;
  module_ = std::make_unique<core::TDBFDataModule>(this);
  core::TDBFDataModule& m = *module_;
  // The ranges set on this table give an employee and then a date, and they depend on this index
  // being the active one.
  m.tblTimeSheet.SetIndexName("EMP_HID");
  m.tblTimeSheet.EnsureOpen();
  m.tblEmployee.SetIndexName("EMP_HID");
  m.tblEmployee.EnsureOpen();
  m.tblJobCode.EnsureOpen();
  m.tblLocation.EnsureOpen();
  m.tblHolidays.SetIndexName("HOL_DATE");
  m.tblHolidays.EnsureOpen();
  CreateWorkTable();
  // Notices without a field are not edits and leave modified_ alone. The busy_ test keeps the
  // page's own loading and saving from looking like work the user would have to save.
  change_handle_ = m.dsTimeSheetTemp.OnDataChange.Add([this](data::Field* field) {
    if (field && !busy_) modified_ = true;  // dbgMainFieldChanged
  });
  scroll_handle_ = m.tblTempTS.AfterScroll.Add([this](data::DataSet&) {
    if (!busy_) dbgMainRowChanged();
  });
  ui_.lblNoJobCode->setVisible(DefaultJobCode() <= 0);
  const int fixed_location = core::GlobalSettings().DefaultLocation;
  // A fixed location hides the choice and loads at once. Otherwise the page opens with an empty
  // grid, with titles and holidays prepared, until a location is chosen.
  if (fixed_location >= 1) {
    location_code_ = fixed_location;
    ui_.panLocation->hide();
    LoadWeek(false);
  } else {
    location_code_ = 0;
    LoadWeek(true);
  }
  ui_.dbgMain->SetDataSource(&m.dsTimeSheetTemp);
  ui_.dblcJobCode->SetDataSource(&m.dsTimeSheetTemp);
  ui_.dblcJobCode->SetDataField("JOB_CODE");
  ui_.dblcJobCode->SetListSource(&m.tblJobCode, "JOB_CODE", "DESCRIPT");
  ui_.dblcLocation->SetListSource(&m.tblLocation, "LOC_CODE", "LOC_DESC");
  ResetControls();
}

// A new "_T" table of the temporary folder, ordered by name and line, with
// the removed lines filtered out; the line rule's tag beside the order.
void TfrmTimeSheet::CreateWorkTable() {
  const core::TFunlib& lib = core::RoutineLibrary();
  std::vector<core::TDBFStruct> fields{{"EMP_HID", 'N', 10, 0},
                                       {"WEEK_START", 'D'},
                                       {"SEQUENCE", 'N', 10, 0},
                                       {"JOB_CODE", 'N', 10, 0}};
  // Six characters with two decimals hold figures from -99.99 to 999.99.
  for (int n = 1; n <= 7; ++n) fields.emplace_back(DayField(n), 'N', 6, 2);
  fields.emplace_back("NAME", 'C', 20);
  fields.emplace_back("OLDJOB", 'N', 10, 0);
  fields.emplace_back("DELETED", 'C', 1);
  data::Table& ts = module_->tblTempTS;
  ts.Close();
  ts.SetTableName(lib.CreateTable(QString(), fields));
  ts.SetDatabaseName(lib.GetTempDirectory());
  ts.SetScratch(true);  // the page's own copy: never synced
  ts.SetExclusive(false);
  ts.Open();
  ts.AddIndex("EMP_HID", "NAME+STR(SEQUENCE,3)");
  for (const core::TagSpec& tag : core::TimeSheetWorkTable().tags)
    ts.AddIndex(tag.name, tag.expression);  // served to the line rule
  ts.SetIndexName("EMP_HID");
  // DeleteJobLine sets SEQUENCE to 0, and this filter is what then takes the line off the grid
  // while its record waits for the save. Code that needs the removed lines has to switch the
  // filter off and on again.
  ts.SetFilter("SEQUENCE>0");
  ts.SetFiltered(true);
}

// --- loading

void TfrmTimeSheet::LoadWeek(bool NoLoad) {
  ui_.lblDate->setText(week_start_.toString(kDateFormat));
  data::Table& ts = module_->tblTempTS;
  busy_ = true;
  ts.DisableControls();
  // Runs on success and on failure alike: each DisableControls needs its EnableControls, and a
  // busy_ left true would stop edits from being noticed. busy_ is cleared before ResetControls,
  // which places the cursor.
  auto finish = [&] {
    ts.EnableControls();
    busy_ = false;
    ResetControls();
  };
  try {
    ui::BusyCursor hourglass;
    EmptyWorkTable();
    first_day_ = ChooseFirstDay();
    TitleDays();
    // Must follow ChooseFirstDay and precede the holidays and ReadWeek. A location with another
    // first weekday can shift the start date, and both reads cover the seven days counted from it.
    week_start_ = core::RoutineLibrary().StartOfWeek(first_day_, week_start_);
    holidays_.clear();
    data::Table& holidays = module_->tblHolidays;
    holidays.SetRange({week_start_}, {week_start_.addDays(6)});
    for (holidays.First(); !holidays.Eof(); holidays.Next())
      holidays_.insert(holidays.FieldByName("HOL_DATE").AsDate());
    holidays.CancelRange();
    if (!NoLoad) ReadWeek();
    modified_ = false;
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// The table is emptied under an exclusive open and then reopened shared. employees_ and loaded_
// are cleared with it, because they describe the lines just thrown away and a save would otherwise
// compare the wrong employees.
void TfrmTimeSheet::EmptyWorkTable() {
  data::Table& ts = module_->tblTempTS;
  ts.Close();
  ts.SetExclusive(true);
  ts.Open();
  ts.EmptyTable();
  ts.Close();
  ts.SetExclusive(false);
  ts.Open();
  employees_.clear();
  loaded_.clear();
}

// The location's first day, else the set-up row's; a value outside 1..7 in
// either is passed over, down to the settings' own default (Sunday).
int TfrmTimeSheet::ChooseFirstDay() const {
  int day = 0;
  if (location_code_ > 0) {
    const QVariant value = module_->tblLocation.Lookup("LOC_CODE", {location_code_}, "FIRST_DAY");
    day = value.isNull() ? 0 : value.toInt();
  }
  if (!ValidDay(day)) day = core::GlobalSettings().FirstDayOfWeek;
  return ValidDay(day) ? day : kSunday;
}

void TfrmTimeSheet::TitleDays() {
  const QLocale locale = QLocale::system();
  data::Table& ts = module_->tblTempTS;
  for (int n = 1; n <= 7; ++n) {
    // Column n is n - 1 days after the first day, wrapping after 7. With first_day_ 2 (Monday), n
    // = 1 gives 2 and n = 7 gives (1 + 6) % 7 + 1 = 1, Sunday. QtDay then turns 2 into Qt's 1 and
    // 1 into Qt's 7.
    const int day = (first_day_ - 1 + n - 1) % 7 + 1;
    ts.FieldByName(DayField(n)).SetDisplayLabel(locale.dayName(QtDay(day), QLocale::ShortFormat));
  }
  ui_.dbgMain->RefreshTitles();
}

// Surname and first name are joined, padded to 20 and put in capitals, which makes the sort ignore
// case. An employee not found gives 20 blanks, so the line still has a key of full width. The call
// moves the cursor of tblEmployee.
QString TfrmTimeSheet::EmployeeName(int emp_hid) {
  data::Table& employee = module_->tblEmployee;
  if (!employee.FindKey({emp_hid})) return core::RoutineLibrary().PadRight(QString(), 20);
  return core::RoutineLibrary()
      .PadRight(
          employee.FieldByName("SURNAME").AsString() + employee.FieldByName("FIRSTNAME").AsString(),
          20)
      .toUpper();
}

// The week's TSHEET rows of the employees the user may see, as lines: a first
// line per employee under the default job code, a further line per other code.
void TfrmTimeSheet::ReadWeek() {
  const QString from = week_start_.toString("yyyy-MM-dd");
  const QString to = week_start_.addDays(6).toString("yyyy-MM-dd");
  QStringList sql{
      "select Employee.Emp_Hid,TSheet.Work_Date,TSheet.Job_Code,TSheet.Hours from employee",
      QString("left outer join TSheet on TSheet.Emp_Hid=Employee.Emp_Hid and TSheet.Work_Date "
              "between '%1' and '%2'")
          .arg(from, to),
      QString("where Employee.Start_Date<'%1' and (Employee.End_Date is null or "
              "Employee.End_Date>'%2')")
          .arg(to, from)};
  const auto& user = core::GlobalSettings().User;
  // A user with the timesheet right but not the user-administration right sees just the managed
  // groups. An empty list would leave IN () in the statement, so -1 is put there to keep it well
  // formed.
  if (user && user->HasRight(core::kRightTimeSheets) && !user->HasRight(core::kRightModUsers))
    sql << QString("AND EMPLOYEE.GROUP_ID IN (%1)")
               .arg(user->ManagedGroupIds.isEmpty() ? QString("-1") : user->ManagedGroupIds);
  if (location_code_ > 0) sql << QString("and employee.loc_code=%1").arg(location_code_);
  // The loop below knows a new employee by the change of number, so one employee's rows must come
  // together. The second key makes the sequence numbers of further lines rise with their job
  // codes.
  sql << "order by Employee.Emp_Hid,TSheet.Job_Code";
  data::Query& query = module_->qryEmployee;
  query.Close();
  query.SetSQL(sql);
  query.Open();

  const int default_job = DefaultJobCode();
  std::vector<Line> lines;
  // Holds positions and not pointers, since lines moves its elements when it grows.
  std::map<int, size_t> by_code;  // this employee's lines by job code
  size_t first = 0, current = 0;
  int previous = -1, seq = 0;
  for (query.First(); !query.Eof(); query.Next()) {
    const int emp = int(query.FieldByName("EMP_HID").AsInteger());
    if (emp != previous) {
      previous = emp;
      employees_.push_back(emp);
      // Makes an entry even for an employee without hours. ReadStoredWeek makes one for each
      // listed employee too, and without this the comparison would report a change where there is
      // none.
      loaded_[emp];
      by_code.clear();
      Line line;
      line.emp_hid = emp;
      line.name = EmployeeName(emp);
      line.sequence = seq = 1;
      line.job = std::max(default_job, 0);
      if (line.job > 0) by_code[line.job] = lines.size();
      first = current = lines.size();
      lines.push_back(line);
    }
    const QDate date = query.FieldByName("WORK_DATE").AsDate();
    const int job = int(query.FieldByName("JOB_CODE").AsInteger());
    const double hours = query.FieldByName("HOURS").AsFloat();
    if (date.isValid()) loaded_[emp].push_back({date, job, hours});
    if (job > 0) {
      if (auto it = by_code.find(job); it != by_code.end()) {
        current = it->second;
      } else if (lines[first].job == 0) {  // no default code: the first code found
        lines[first].job = lines[first].old_job = job;
        by_code[job] = current = first;
      } else {
        // A copy of the first line brings the employee and the name along. The hours are zeroed,
        // as the first line may have collected some already, and the number and codes are then set
        // anew.
        Line line = lines[first];
        std::fill(std::begin(line.days), std::end(line.days), 0.0);
        line.sequence = ++seq;
        line.job = line.old_job = job;
        by_code[job] = current = lines.size();
        lines.push_back(line);
      }
    }
    const int n = DayOffset(date);
    // An employee without hours comes with an empty date, for which DayOffset gives -1, so nothing
    // is stored. The range test also keeps the index inside days[7].
    if (hours != 0 && date.isValid() && n >= 0 && n < 7) lines[current].days[n] = hours;
  }
  query.Close();
  // ReadStoredWeek sorts its rows in the same way, so the later comparison is about content and
  // not about the order in which rows were read.
  for (auto& [emp, rows] : loaded_) std::sort(rows.begin(), rows.end());
  AppendLines(lines);
}

// The loaded lines go in through one exclusive open, committed together when
// it closes. They are one per employee and job code as built, so they do not
// pass the line rule one post at a time as the user's lines do.
void TfrmTimeSheet::AppendLines(const std::vector<Line>& lines) {
  data::Table& ts = module_->tblTempTS;
  // The exclusive open below cannot share the file with ts. The inner block ends before ts.Open()
  // so that bulk is destroyed, and its file closed, by then.
  ts.Close();
  {
    data::Table bulk;
    bulk.SetDatabaseName(ts.DatabaseName());
    bulk.SetTableName(ts.TableName());
    bulk.SetScratch(true);
    bulk.SetExclusive(true);
    bulk.Open();
    for (const Line& line : lines) {
      bulk.Append();
      bulk.FieldByName("EMP_HID").SetAsInteger(line.emp_hid);
      bulk.FieldByName("NAME").SetAsString(line.name);
      bulk.FieldByName("SEQUENCE").SetAsInteger(line.sequence);
      bulk.FieldByName("WEEK_START").SetAsDate(week_start_);
      // Zero codes and zero hours are not written, so those fields stay blank in the grid instead
      // of showing 0.
      if (line.job > 0) bulk.FieldByName("JOB_CODE").SetAsInteger(line.job);
      if (line.old_job > 0) bulk.FieldByName("OLDJOB").SetAsInteger(line.old_job);
      for (int n = 0; n < 7; ++n)
        if (line.days[n] != 0) bulk.FieldByName(DayField(n + 1)).SetAsFloat(line.days[n]);
      bulk.Post();
    }
  }
  ts.Open();
}

// Brings buttons, grid and cursor in line with the work table after a load. Active() is tested
// because a load that failed inside AppendLines leaves the table closed; the page then looks as it
// does without lines, but week and refresh buttons stay usable for another try.
void TfrmTimeSheet::ResetControls() {
  data::Table& ts = module_->tblTempTS;
  if (ts.Active()) ts.First();
  const bool has_lines = ts.Active() && !ts.IsEmpty();
  ui::DBGrid* grid = ui_.dbgMain;
  grid->setEnabled(has_lines);
  QPalette colours = grid->palette();
  colours.setColor(QPalette::Base, palette().color(has_lines ? QPalette::Base : QPalette::Button));
  grid->setPalette(colours);
  for (QWidget* w :
       std::initializer_list<QWidget*>{ui_.btnGotoWeek, ui_.sbPrev, ui_.sbNext, ui_.btnRefresh})
    w->setEnabled(true);
  for (QWidget* w : std::initializer_list<QWidget*>{ui_.btnAdd, ui_.btnSave, ui_.btnPrint})
    w->setEnabled(has_lines);
  // The cursor was just put on the top line, and Delete comes on again through dbgMainRowChanged
  // when it reaches a line with SEQUENCE above 1.
  ui_.btnDelete->setEnabled(false);
  ui_.lblDate->setText(week_start_.toString(kDateFormat));
  SetCurrentColumn(kColDay1);
  FormResize();
}

int TfrmTimeSheet::DayOffset(const QDate& date) const {
  return date.isValid() && week_start_.isValid() ? int(week_start_.daysTo(date)) : -1;
}

// --- saving

bool TfrmTimeSheet::SaveWeek(bool Force) {
  if (!Force) {
    if (!modified_) return true;
    if (core::CurrentDialogs().Message(core::MessageKind::Confirmation, "Save changes to timesheet",
                                       core::Buttons::YesNo) != core::Answer::Yes)
      return true;
  }
  data::Table& ts = module_->tblTempTS;
  if (!ts.Active()) return true;
  // Comes before modified_ and busy_ are touched, so an exception from it leaves both as they
  // were.
  ts.CheckBrowseMode();  // a refused line keeps its edit and the modified state
  const bool was_modified = modified_;
  modified_ = false;
  busy_ = true;
  ts.DisableControls();
  enum class Outcome { kSaved, kNoJobCode, kChanged } outcome = Outcome::kSaved;
  auto finish = [&] {
    // CollectLines and AfterSave switch the filter off for a while. If one of them throws, this
    // puts it back, or the removed lines would show up in the grid.
    if (!ts.Filtered()) ts.SetFiltered(true);
    ts.EnableControls();
    if (ts.Active()) ts.First();
    busy_ = false;
    SetCurrentColumn(kColDay1);
  };
  try {
    ui::BusyCursor hourglass;
    const std::vector<Line> lines = CollectLines();
    // Checked before the lock and the first write, so a missing code leaves TSHEET untouched for
    // all employees.
    if (!LinesHaveCodes(lines)) {
      outcome = Outcome::kNoJobCode;
    } else {
      // The lock covers the comparison, the writing and the reading back. It ends with this block,
      // before a message is shown, so no other workstation waits while the user reads.
      const SaveLock lock(core::GlobalSettings().DataDir, WeekLocations());
      if (WeekChangedElsewhere()) {
        outcome = Outcome::kChanged;
      } else {
        std::map<int, std::vector<const Line*>> by_employee;
        for (const Line& line : lines) by_employee[line.emp_hid].push_back(&line);
        for (const auto& [emp, own] : by_employee) WriteEmployee(emp, own);
        AfterSave();
        // The rows as now stored become the new basis of comparison. With the old snapshot kept,
        // the next save would take this one's changes for another user's.
        loaded_ = ReadStoredWeek();
      }
    }
  } catch (...) {
    modified_ = was_modified;
    finish();
    throw;
  }
  finish();
  switch (outcome) {
    case Outcome::kSaved:
      return true;
    case Outcome::kNoJobCode:
      modified_ = true;
      core::RoutineLibrary().ErrorMsg("Job Code must be entered");
      return false;
    case Outcome::kChanged:
      modified_ = true;
      if (core::CurrentDialogs().Message(
              core::MessageKind::Confirmation,
              "The timesheet for this week was changed by another user after it was loaded, so "
              "your changes were not saved.\nLoad the week again? Your changes will be lost.",
              core::Buttons::YesNo) == core::Answer::Yes)
        LoadWeek(false);
      return false;
  }
  return false;
}

// Every line, the removed ones included.
std::vector<TfrmTimeSheet::Line> TfrmTimeSheet::CollectLines() {
  data::Table& ts = module_->tblTempTS;
  ts.SetFiltered(false);
  std::vector<Line> lines;
  ts.ForEachRow([&] {
    Line line;
    line.emp_hid = int(ts.FieldByName("EMP_HID").AsInteger());
    line.sequence = int(ts.FieldByName("SEQUENCE").AsInteger());
    line.job = int(ts.FieldByName("JOB_CODE").AsInteger());
    line.old_job = int(ts.FieldByName("OLDJOB").AsInteger());
    line.deleted = ts.FieldByName("DELETED").AsString() == "Y";
    for (int n = 0; n < 7; ++n) line.days[n] = ts.FieldByName(DayField(n + 1)).AsFloat();
    lines.push_back(line);
  });
  ts.SetFiltered(true);
  return lines;
}

// A live line needs a job code when it has hours or was added by the user; a
// first line without hours and without a code (no default code) is passed over.
bool TfrmTimeSheet::LinesHaveCodes(const std::vector<Line>& lines) const {
  return std::none_of(lines.begin(), lines.end(), [](const Line& line) {
    return !line.deleted && line.sequence > 0 && line.job <= 0 &&
           (line.sequence > 1 || line.HasHours());
  });
}

// Reads the rows of the employees in employees_, those listed at the load, whatever has happened
// to their records since. The range is cancelled at the end, so the next user of tblTimeSheet does
// not find it cut down to one employee.
TfrmTimeSheet::WeekRows TfrmTimeSheet::ReadStoredWeek() {
  data::Table& sheet = module_->tblTimeSheet;
  WeekRows rows;
  for (int emp : employees_) {
    std::vector<Hours>& own = rows[emp];
    sheet.SetRange({emp, week_start_}, {emp, week_start_.addDays(6)});
    sheet.ForEachRow([&] {
      own.push_back({sheet.FieldByName("WORK_DATE").AsDate(),
                     int(sheet.FieldByName("JOB_CODE").AsInteger()),
                     sheet.FieldByName("HOURS").AsFloat()});
    });
    std::sort(own.begin(), own.end());
  }
  sheet.CancelRange();
  return rows;
}

// Whether the listed employees' TSHEET rows of the week are no longer those
// the page read at its load or wrote at its last save.
// The location chosen, or without one the locations of the listed employees.
std::set<int> TfrmTimeSheet::WeekLocations() {
  if (location_code_ > 0) return {location_code_};
  std::set<int> codes;
  data::Table& employee = module_->tblEmployee;
  for (int emp : employees_)
    if (employee.FindKey({emp})) codes.insert(int(employee.FieldByName("LOC_CODE").AsInteger()));
  // Code 0 stands for an employee with no location, which gives nothing to lock.
  codes.erase(0);
  return codes;
}

bool TfrmTimeSheet::WeekChangedElsewhere() { return ReadStoredWeek() != loaded_; }

// Brings the employee's rows of the week under the lines' codes to what the
// lines hold: kept rows get the hours, missing ones are added, the rest go.
void TfrmTimeSheet::WriteEmployee(int emp_hid, const std::vector<const Line*>& lines) {
  std::set<int> codes;
  std::map<std::pair<int, QDate>, double> wanted;
  for (const Line* line : lines) {
    if (line->Key() > 0) codes.insert(line->Key());
    if (line->deleted || line->sequence <= 0 || line->job <= 0) continue;
    codes.insert(line->job);
    for (int n = 0; n < 7; ++n)
      if (line->days[n] != 0) wanted[{line->job, week_start_.addDays(n)}] = line->days[n];
  }
  data::Table& sheet = module_->tblTimeSheet;
  sheet.SetRange({emp_hid, week_start_}, {emp_hid, week_start_.addDays(6)});
  // The positions are gathered before anything is changed, because deleting or posting during the
  // walk could upset its order.
  std::vector<data::Bookmark> rows;
  sheet.ForEachBookmark([&](const data::Bookmark& row) { rows.push_back(row); });
  for (const data::Bookmark& row : rows) {
    sheet.GotoBookmark(row);
    const int job = int(sheet.FieldByName("JOB_CODE").AsInteger());
    // Rows under a code that none of the employee's lines holds are left as they are.
    if (!codes.count(job)) continue;
    const auto it = wanted.find({job, sheet.FieldByName("WORK_DATE").AsDate()});
    if (it == wanted.end()) {
      sheet.Delete();
      continue;
    }
    if (sheet.FieldByName("HOURS").AsFloat() != it->second) {
      sheet.Edit();
      sheet.FieldByName("HOURS").SetAsFloat(it->second);
      sheet.Post();
    }
    // What has been matched is struck out, so wanted ends up holding just the rows to add. A
    // second stored row for the same code and day then finds no match and is deleted.
    wanted.erase(it);
  }
  for (const auto& [key, hours] : wanted) {
    sheet.Append();
    sheet.FieldByName("EMP_HID").SetAsInteger(emp_hid);
    sheet.FieldByName("JOB_CODE").SetAsInteger(key.first);
    sheet.FieldByName("WORK_DATE").SetAsDate(key.second);
    sheet.FieldByName("HOURS").SetAsFloat(hours);
    sheet.Post();
  }
  sheet.CancelRange();
}

// After a save the removed lines have done their work, and each line's rows
// are under its present code.
void TfrmTimeSheet::AfterSave() {
  data::Table& ts = module_->tblTempTS;
  ts.SetFiltered(false);
  std::vector<data::Bookmark> rows;
  ts.ForEachBookmark([&](const data::Bookmark& row) { rows.push_back(row); });
  for (const data::Bookmark& row : rows) {
    ts.GotoBookmark(row);
    if (ts.FieldByName("DELETED").AsString() == "Y") {
      ts.Delete();
      continue;
    }
    // A first line under the fixed default code keeps its code: nothing to note.
    if (FirstLineCodeFixed() && ts.FieldByName("SEQUENCE").AsInteger() == 1) continue;
    const qint64 job = ts.FieldByName("JOB_CODE").AsInteger();
    if (job > 0 && ts.FieldByName("OLDJOB").AsInteger() != job) {
      ts.Edit();
      ts.FieldByName("OLDJOB").SetAsInteger(job);
      ts.Post();
    }
  }
  ts.SetFiltered(true);
}

// --- commands

void TfrmTimeSheet::AddJobLine() {
  data::Table& ts = module_->tblTempTS;
  if (!ts.Active() || ts.IsEmpty()) return;
  // Read before Append, which moves to a new and empty record.
  const int emp = int(ts.FieldByName("EMP_HID").AsInteger());
  ts.Append();
  ts.FieldByName("EMP_HID").SetAsInteger(emp);
  ts.FieldByName("NAME").SetAsString(EmployeeName(emp));
  // Any number above 1 marks a further line: it can be deleted, it must have a job code by the
  // save, and its job cell is open even when the default code is fixed.
  ts.FieldByName("SEQUENCE").SetAsInteger(2);
  ts.Post();
  // The line is posted first, so that it takes its place under the employee, and then put back
  // into edit for the user to choose a code.
  ts.Edit();
  SetCurrentColumn(kColJob);
}

// A line that holds nothing in TSHEET yet goes at once; any other is marked
// removed (its code back to the one it was saved under) for the next save.
void TfrmTimeSheet::DeleteJobLine() {
  data::Table& ts = module_->tblTempTS;
  if (!ts.Active()) return;
  // A half-typed edit is dropped first, so that the tests below read the values as stored.
  if (ts.State() == data::DataSetState::kEdit || ts.State() == data::DataSetState::kInsert)
    ts.Cancel();
  if (ts.IsEmpty() || ts.FieldByName("SEQUENCE").AsInteger() <= 1) return;
  const qint64 old_job = ts.FieldByName("OLDJOB").AsInteger();
  if (old_job <= 0) {
    ts.Delete();
  } else {
    ts.Edit();
    for (int n = 1; n <= 7; ++n) ts.FieldByName(DayField(n)).Clear();
    // The zero takes the line out of the filter as soon as it is posted, so all the other fields
    // are set before Post.
    ts.FieldByName("SEQUENCE").SetAsInteger(0);
    ts.FieldByName("DELETED").SetAsString("Y");
    ts.FieldByName("JOB_CODE").SetAsInteger(old_job);
    ts.Post();
  }
  // Set by hand, because deleting a record outright sets no field and may not reach the change
  // handler with one. The call after it is for the Delete button, which must now suit whichever
  // line the cursor has landed on.
  modified_ = true;
  dbgMainRowChanged();
}

void TfrmTimeSheet::PrintTimesheet() {
  forms::PrintGrid(this, ui_.dbgMain,
                   "Timesheet for Week Commencing " + week_start_.toString(kDateFormat));
}

void TfrmTimeSheet::btnSaveClick() {
  SetCurrentColumn(kColDay1 + 1);  // commits a cell being edited
  ui_.dbgMain->WriteOpenEditor();
  SaveWeek(true);
}

// A refused or failed save leaves week_start_ alone, so the page stays on the week whose edits it
// still holds. Seven days keep the weekday, and sbNextClick works the same way forwards.
void TfrmTimeSheet::sbPrevClick() {
  if (!SaveWeek(false)) return;
  week_start_ = week_start_.addDays(-7);
  LoadWeek(false);
}

void TfrmTimeSheet::sbNextClick() {
  if (!SaveWeek(false)) return;
  week_start_ = week_start_.addDays(7);
  LoadWeek(false);
}

void TfrmTimeSheet::btnGotoWeekClick() {
  TfrmSelectDate dialog(this);
  dialog.exec();
  // The save question comes after the dialog, so cancelling the dialog asks nothing and changes
  // nothing.
  if (!dialog.Accepted || !SaveWeek(false)) return;
  week_start_ = core::RoutineLibrary().StartOfWeek(first_day_, dialog.Date());
  LoadWeek(false);
}

void TfrmTimeSheet::btnRefreshClick() {
  // Comes before location_code_ changes, as the save uses that code to decide which locations to
  // lock.
  if (!SaveWeek(false)) return;
  const QVariant key = ui_.dblcLocation->CurrentKey();
  location_code_ = key.isNull() ? 0 : key.toInt();
  if (location_code_ > 0) LoadWeek(false);
  if (ui_.dbgMain->isEnabled()) ui_.dbgMain->setFocus();
}

// --- display and cursor rules

bool TfrmTimeSheet::IsFirstLine(int row) const {
  return ui_.dbgMain->FieldValue(row, "SEQUENCE").toInt() == 1;
}

bool TfrmTimeSheet::FirstLineCodeFixed() const { return DefaultJobCode() > 0; }

// Day cells are tinted on holidays and show negative hours in red, or yellow on the highlight,
// where the background is left to the grid. Total and a first line's fixed job cell get button
// colours, which matches the cells dbgMainColEnter refuses to enter. A disabled grid keeps the
// colours from ResetControls.
void TfrmTimeSheet::ColourCell(int row, int column, QColor* background, QColor* text) const {
  const ui::DBGrid* grid = ui_.dbgMain;
  if (!grid->isEnabled()) return;
  const bool selected = grid->IsHighlighted(row, column);
  if (column >= kColDay1 && column < kColTotal) {
    const int n = column - kColDay1;
    if (!selected)
      *background = holidays_.contains(week_start_.addDays(n)) ? kHolidayColour
                                                               : palette().color(QPalette::Base);
    const double value = grid->FieldValue(row, DayField(n + 1)).toDouble();
    if (value < 0)
      *text = selected ? QColor(Qt::yellow) : QColor(Qt::red);
    else
      *text = palette().color(selected ? QPalette::Base : QPalette::Text);
  } else if (column == kColTotal ||
             (column == kColJob && FirstLineCodeFixed() && IsFirstLine(row))) {
    *background = palette().color(QPalette::Button);
    const bool negative = column == kColTotal && grid->FieldValue(row, "Total").toDouble() < 0;
    *text = negative ? QColor(Qt::red) : palette().color(QPalette::ButtonText);
  }
}

void TfrmTimeSheet::dbgMainRowChanged() {
  data::Table& ts = module_->tblTempTS;
  const bool on_line = ts.Active() && !ts.IsEmpty();
  const qint64 sequence = on_line ? ts.FieldByName("SEQUENCE").AsInteger() : 0;
  ui_.btnDelete->setEnabled(sequence > 1);
  // Moving up or down keeps the column, so no column is entered and dbgMainColEnter has no say.
  // Coming from a further line's job cell onto a first line with a fixed code, the cursor is moved
  // to the first day here.
  if (current_column_ == kColJob && sequence == 1 && FirstLineCodeFixed())
    SetCurrentColumn(kColDay1);
}

// Keeps the cursor out of cells that cannot be edited and shows the date of the day it stands on.
// Going from DAY3 into Total, last_field_ becomes the column of DAY3 and the cursor returns there.
// At the start last_field_ is -1, with nowhere to go back to, so the move stands.
void TfrmTimeSheet::dbgMainColEnter(int column) {
  const int left = current_column_;
  current_column_ = column;
  if (busy_) return;
  if (left >= 0 && left != column && left != kColTotal) last_field_ = left;  // dbgMainColExit
  const int row = ui_.dbgMain->CurrentRow();
  const bool blocked = column == kColTotal ||
                       (column == kColJob && FirstLineCodeFixed() && row >= 0 && IsFirstLine(row));
  if (blocked && last_field_ >= 0 && last_field_ != column) {
    const int back = last_field_;
    SetCurrentColumn(back);
    return;
  }
  const int n = column - kColDay1;
  const QDate shown = n >= 0 && n < 7 ? week_start_.addDays(n) : week_start_;
  ui_.lblDate->setText(shown.toString(kDateFormat));
}

// Without a current row or a model there is no cell to select, but the column is still noted for
// later. busy_ is put back to its former value and not simply cleared, so a caller that was busy
// stays so.
void TfrmTimeSheet::SetCurrentColumn(int column) {
  ui::DBGrid* grid = ui_.dbgMain;
  const int row = grid->CurrentRow();
  if (row < 0 || !grid->model()) {
    current_column_ = column;
    return;
  }
  const bool was_busy = busy_;
  busy_ = true;  // not the user's move: no LastField, no bounce
  grid->setCurrentIndex(grid->model()->index(row, column));
  busy_ = was_busy;
  current_column_ = column;
}

void TfrmTimeSheet::showEvent(QShowEvent* event) {
  forms::TfrmGenericChild::showEvent(event);
  SetCurrentColumn(kColDay1);
  FormResize();
}

// Closing the page saves without a question; a refused save (its message
// shown) keeps the page open with its edits.
bool TfrmTimeSheet::CanClose() {
  bool saved = false;
  ui::Guard(
      [this, &saved] { saved = !(modified_ || module_->tblTempTS.Modified()) || SaveWeek(true); });
  return saved;
}

void TfrmTimeSheet::closeEvent(QCloseEvent* event) {
  if (!CanClose()) {
    event->ignore();
    return;
  }
  forms::TfrmGenericChild::closeEvent(event);
}

void TfrmTimeSheet::resizeEvent(QResizeEvent* event) {
  forms::TfrmGenericChild::resizeEvent(event);
  FormResize();
}

// The job-code column takes the width the other columns leave.
void TfrmTimeSheet::FormResize() { ui_.dbgMain->FitColumn(kColJob); }

bool TfrmTimeSheet::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Keys on the number pad carry a modifier of their own; with it masked out, Insert and
    // Ctrl+Delete work there as well.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (watched == ui_.dbgMain) {  // dbgMainKeyDown
      void (TfrmTimeSheet::*command)() = nullptr;
      if (key->key() == Qt::Key_Insert && mods == Qt::NoModifier)
        command = &TfrmTimeSheet::AddJobLine;
      if (key->key() == Qt::Key_Delete && mods == Qt::ControlModifier)
        command = &TfrmTimeSheet::DeleteJobLine;
      if (key->key() == Qt::Key_P && mods == Qt::ControlModifier)
        command = &TfrmTimeSheet::PrintTimesheet;
      if (command) {
        ui::Guard([this, command] { (this->*command)(); });
        // True stops the key here, so the grid does not act on it a second time in its own way.
        return true;
      }
    } else if (watched == ui_.dblcLocation &&
               (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace)) {
      ui_.dblcLocation->SetCurrentKey(QVariant());  // the clear key
      return true;
    }
  }
  return forms::TfrmGenericChild::eventFilter(watched, event);
}

}  // namespace employees
