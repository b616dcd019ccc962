// TfrmRequest: the browser page on which an employee who is also a user asks
// for time off. It lists the employee's own absences with their approval
// status (newest first) and holds one new absence, appended but not posted,
// with TAKEN "A". Submit posts it under the request rules of the page's own
// data module, stores the new DAYSLEFT, mails the approvers of the
// employee's group and starts a fresh request; Cancel starts a fresh one.
//
// Ownership: Qt parent ownership (the browser's page area); the page owns its
// data module and its list query. User-interface thread only. Failure: a
// refused request raises from Submit to the application's handler and stays
// pending with the user's input; a failed mail is told by the mail routine.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <memory>
#include <vector>

#include "core/owner.h"
#include "data/datasource.h"
#include "data/event.h"
#include "data/query.h"
#include "forms/GenericChild.h"

namespace core {
class TDBFDataModule;
}
namespace ui {
class DBGrid;
class DBLookupCombo;
class DBDateEdit;
class DBEdit;
class DBMemo;
}  // namespace ui

namespace employees {

class TfrmRequest : public forms::TfrmGenericChild, public core::ModuleOwner {
  Q_OBJECT

 public:
  struct Ui {
    QLabel* lblName = nullptr;
    ui::DBGrid* dbgMain = nullptr;
    ui::DBLookupCombo* dblcTransCode = nullptr;
    ui::DBDateEdit* dtpStart = nullptr;
    ui::DBDateEdit* dtpEnd = nullptr;
    ui::DBLookupCombo* dblcPeriod = nullptr;
    ui::DBEdit* sbDuration = nullptr;
    QLabel* lblRemaining = nullptr;
    ui::DBMemo* dbmNotes = nullptr;
    QPushButton* btnSubmit = nullptr;
    QPushButton* btnCancel = nullptr;
  };

  explicit TfrmRequest(QWidget* parent = nullptr);
  ~TfrmRequest() override;

  const Ui& ui() const { return ui_; }
  core::TDBFDataModule& Module() const { return *module_; }
  data::Query& List() { return qryTransaction; }

  void btnSubmitClick();
  void btnCancelClick();

  // ModuleOwner
  core::OwnerKind Kind() const override { return core::OwnerKind::Request; }

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildWidgets();
  void BuildGrid();
  void BindControls();
  void AppendRequest();
  void UpdateSubmit();
  void ReloadList();
  void ShowRemaining();
  void StoreDaysLeft();
  void ColourRow(int row, QColor* background, QColor* text) const;

  Ui ui_;
  std::unique_ptr<core::TDBFDataModule> module_;
  data::Query qryTransaction;  // the list, with the calculated Status
  data::DataSource list_source_;
  std::vector<data::EventHandle> handles_;
  qint64 person_id_ = 0;
};

}  // namespace employees
