// TfrmTimeSheet: the browser page of the weekly time sheet. One week of one
// location: a line per employee and job code with the hours of the seven days
// and their total, edited in a private work table ("_T" file of the temporary
// folder) that LoadWeek rebuilds from EMPLOYEE and TSHEET; nothing reaches
// TSHEET before SaveWeek.
//
// Lines (work table, order NAME+STR(SEQUENCE,3), filter SEQUENCE>0): the
// employee's first line (SEQUENCE 1, the default job code), a further line
// per other job code found in the week (SEQUENCE 2, 3, ... with OLDJOB, the
// code it was saved under), lines the user added (SEQUENCE 2, no code until
// one is chosen) and removed lines (SEQUENCE 0, DELETED "Y", hidden). When no
// default job code is set up, the first line's code is chosen like any other.
//
// Saving writes, per employee, one TSHEET row per job code and day with
// hours, under the codes of the lines: a line moved to another code carries
// its days there, a removed line and a day cleared to zero lose their rows,
// and after a save every line's OLDJOB is its code. Rows under codes no line
// names are left alone. A save is refused, keeping the edits and the modified
// state, when a live line has hours or was added but has no job code, and when
// the week's TSHEET rows of the listed employees differ from what the load
// (or the last save) read: another user saved the week meanwhile. The check
// and the writes run under record locks on the week's LOCATION rows, so two
// saves of one week never both get through.
//
// Ownership: Qt parent ownership (the browser's page area); the page owns its
// data module and its work table file (registered as a temporary table).
// User-interface thread only. Failure: engine errors reach the caller (the
// application's handler); the controls are restored in every case.
#pragma once

#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/owner.h"
#include "data/event.h"
#include "forms/GenericChild.h"

namespace core {
class TDBFDataModule;
}
namespace data {
class Field;
}
namespace ui {
class DBGrid;
class DBLookupCombo;
}  // namespace ui

namespace employees {

class TfrmTimeSheet : public forms::TfrmGenericChild, public core::ModuleOwner {
  Q_OBJECT

 public:
  struct Ui {
    QWidget* panLocation = nullptr;
    ui::DBLookupCombo* dblcLocation = nullptr;
    QPushButton* btnRefresh = nullptr;
    QWidget* panDate = nullptr;
    QLabel* lblDate = nullptr;
    QToolButton* btnSave = nullptr;
    QToolButton* btnPrint = nullptr;
    QToolButton* btnAdd = nullptr;
    QToolButton* btnDelete = nullptr;
    QToolButton* btnGotoWeek = nullptr;
    QToolButton* sbPrev = nullptr;
    QToolButton* sbNext = nullptr;
    QLabel* lblNoJobCode = nullptr;  // shown when no default job code is set up
    ui::DBGrid* dbgMain = nullptr;
    ui::DBLookupCombo* dblcJobCode = nullptr;
  };

  // Grid columns (visible indexes).
  static constexpr int kColEmployee = 0;
  static constexpr int kColJob = 1;
  static constexpr int kColDay1 = 2;
  static constexpr int kColTotal = 9;

  explicit TfrmTimeSheet(QWidget* parent = nullptr);
  ~TfrmTimeSheet() override;

  const Ui& ui() const { return ui_; }
  core::TDBFDataModule& Module() const { return *module_; }
  QDate WeekStart() const { return week_start_; }
  int LocationCode() const { return location_code_; }
  int FirstDay() const { return first_day_; }
  bool Modified() const { return modified_; }

  // Rebuilds the lines for WeekStart and LocationCode (unless `NoLoad`) after
  // moving WeekStart back to the week's first day; resets the controls.
  void LoadWeek(bool NoLoad);
  // Writes the lines into TSHEET; without `Force` only when something changed
  // and the user agrees. False when the save was refused (nothing written).
  bool SaveWeek(bool Force);
  void AddJobLine();
  void DeleteJobLine();
  void PrintTimesheet();
  int DayOffset(const QDate& date) const;

  void btnRefreshClick();
  void sbPrevClick();
  void sbNextClick();
  void btnGotoWeekClick();
  void btnSaveClick();
  // Saves what changed, without a question; false when the save was refused.
  bool CanClose() override;

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // One row of TSHEET as the page compares and writes them.
  struct Hours {
    QDate date;
    int job = 0;
    double hours = 0;
    friend bool operator<(const Hours& a, const Hours& b) {
      return a.date != b.date ? a.date < b.date
             : a.job != b.job ? a.job < b.job
                              : a.hours < b.hours;
    }
    friend bool operator==(const Hours&, const Hours&) = default;
  };
  using WeekRows = std::map<int, std::vector<Hours>>;  // by EMP_HID, sorted
  struct Line;

  void BuildWidgets();
  void BuildGrid();
  void CreateWorkTable();
  void EmptyWorkTable();
  int ChooseFirstDay() const;
  void TitleDays();
  void ReadWeek();
  void AppendLines(const std::vector<Line>& lines);
  void ResetControls();
  std::vector<Line> CollectLines();
  bool LinesHaveCodes(const std::vector<Line>& lines) const;
  WeekRows ReadStoredWeek();
  std::set<int> WeekLocations();
  bool WeekChangedElsewhere();
  void WriteEmployee(int emp_hid, const std::vector<const Line*>& lines);
  void AfterSave();
  QString EmployeeName(int emp_hid);
  bool IsFirstLine(int row) const;
  bool FirstLineCodeFixed() const;
  void ColourCell(int row, int column, QColor* background, QColor* text) const;
  void dbgMainRowChanged();
  void dbgMainColEnter(int column);
  void SetCurrentColumn(int column);
  void FormResize();

  Ui ui_;
  std::unique_ptr<core::TDBFDataModule> module_;
  QDate week_start_;
  int location_code_ = 0;
  int first_day_ = 1;
  bool modified_ = false;
  int last_field_ = -1;      // the grid column left last (-1: none)
  int current_column_ = -1;  // the grid column the cursor is in
  bool busy_ = false;        // loading or saving: changes are not the user's
  bool resized_ = false;
  std::vector<int> employees_;  // the listed employees, in load order
  WeekRows loaded_;             // their TSHEET rows of the week as last read
  QSet<QDate> holidays_;        // HOLIDAY dates within the week
  data::EventHandle change_handle_;
  data::EventHandle scroll_handle_;
};

}  // namespace employees
