// TfrmViewRequests: the browser page of the absence requests awaiting the
// logged-on approver's decision (status "A", current employees, the groups
// the user approves for; every group with the Modify Users right). Rows are
// selected by click (toggle), Space (toggle) and Shift+click (range);
// Approve and Reject decide every selected request, mail the absentees when
// asked, store each employee's new DAYSLEFT and read the list again.
//
// A decision changes a request only while it still awaits approval: requests
// that someone else decided since the list was read are left as they are and
// named in one message at the end. Each request is mailed only after its
// update succeeded.
//
// Ownership: Qt parent ownership (the browser's page area); the page owns its
// data module. User-interface thread only. Failure: an error in an update or
// an employee post stops the loop (the requests before it keep their
// decision) and reaches the application's handler; the list is read again.
#pragma once

#include <QDate>
#include <QSplitter>
#include <QToolButton>
#include <memory>
#include <vector>

#include "core/owner.h"
#include "data/event.h"
#include "forms/GenericChild.h"

namespace core {
class TDBFDataModule;
}
namespace ui {
class DBGrid;
class DBMemo;
}  // namespace ui

namespace employees {

class TfrmViewRequests : public forms::TfrmGenericChild, public core::ModuleOwner {
  Q_OBJECT

 public:
  struct Ui {
    QToolButton* btnReject = nullptr;
    QToolButton* sbApproved = nullptr;
    QToolButton* btnRefresh = nullptr;
    QToolButton* btnPrint = nullptr;
    ui::DBGrid* dbgMain = nullptr;
    QSplitter* Splitter = nullptr;
    ui::DBMemo* dbmComments = nullptr;
  };

  explicit TfrmViewRequests(QWidget* parent = nullptr);
  ~TfrmViewRequests() override;

  const Ui& ui() const { return ui_; }
  core::TDBFDataModule& Module() const { return *module_; }

  // `status` "U" approves, "R" rejects the selected requests.
  void SetRequestStatus(const QString& status);
  void OpenEmployee();
  void btnRefreshClick();
  void btnPrintClick();

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Request {
    int emp_hid;
    int trans_hid;
    QDate start;
  };
  void BuildWidgets();
  void BuildGrid();
  void BuildQuery();
  void ColourCell(int row, QColor* background, QColor* text) const;
  void ToggleRow(int row);
  std::vector<Request> SelectedRequests() const;
  // Updates one request; false when it no longer awaits approval.
  bool Decide(const Request& request, const QString& status);
  void StoreDaysLeft(int emp_hid);
  void Reload(const QDate& start);
  void FormResize();

  Ui ui_;
  std::unique_ptr<core::TDBFDataModule> module_;
  bool shown_ = false;
};

}  // namespace employees
