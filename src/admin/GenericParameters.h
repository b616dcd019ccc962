// TfrmGenericParameters: the base of every lookup-table page. A toolbar with a
// two-button navigator (insert, delete), "&Print" and "&Save" over an editable
// grid on one table of the page's own data module.
//
// A page lives in the settings tree (PageHost::kSettingsTree) or is embedded
// in the first-run wizard (PageHost::kWizard); SetNextButton gives the wizard's
// Next button, which then follows the enabled state of "&Print" (disabled while
// the list is empty).
//
// Pending edits are posted by "&Save", by the grid's row change and when the
// page is hidden. PostEdits is what a host asks before it hides or closes the
// page: false when the post was refused (the rule's message shown, the row
// still in edit), so the host keeps the user on the page.
//
// Ownership: Qt parents for the widgets; the page owns its data module.
// User-interface thread only. Failure: data-set errors of the rules go to the
// application's handler (ui::Guard) where the user caused them.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "core/dmDBF.h"
#include "core/owner.h"
#include "forms/GenericChild.h"
#include "forms/GridReport.h"
#include "ui/dbgrid.h"
#include "ui/navigator.h"

class QAbstractButton;

namespace admin {

enum class PageHost { kSettingsTree, kWizard };

class TfrmGenericParameters : public forms::TfrmGenericChild, public core::ModuleOwner {
  Q_OBJECT

 public:
  struct Ui {
    QWidget* tbMain = nullptr;
    ui::DBNavigator* dbnMain = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnSave = nullptr;
    ui::DBGrid* dbgMain = nullptr;
  };

  explicit TfrmGenericParameters(QWidget* parent, PageHost host = PageHost::kSettingsTree);
  ~TfrmGenericParameters() override;

  const Ui& ui() const { return ui_; }
  core::TDBFDataModule& Module() { return *module_; }
  PageHost Host() const { return host_; }
  const QString& RecordNoun() const { return record_noun_; }
  const QString& PrintTitle() const { return print_title_; }

  // The wizard's Next button (not owned); it takes the enabled state of "&Print".
  void SetNextButton(QAbstractButton* next);

  // Posts the grid's data set when it is being edited or inserted; lets the
  // rules' errors through.
  virtual void SaveChanges();
  // SaveChanges with a refusal shown: whether the edits are stored (or none
  // were pending).
  bool PostEdits();
  // "&Print" is enabled when the table has a row, or else when the current
  // row's first grid column holds text; the wizard's Next follows.
  virtual void UpdatePrintButton();
  // The grid printed, not shown: what "&Print" previews (a test reads it).
  std::unique_ptr<forms::TppGridReport> BuildPrint();

 protected:
  void FormCreate() override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  // Binds the grid to `source` with `columns`.
  void BindGrid(data::DataSource& source, std::vector<ui::GridColumn> columns);
  // Binds the grid to `table` (through `source`) with `columns`, orders the
  // table by `index` (nullptr: the module's design order; "": file order),
  // opens it and sets the noun and the print title.
  void OpenPage(data::Table& table, data::DataSource& source, const char* index,
                std::vector<ui::GridColumn> columns, const QString& noun, const QString& title);
  void SetRecordNoun(const QString& noun) { record_noun_ = noun; }
  void SetPrintTitle(const QString& title) { print_title_ = title; }
  // The layout under the grid, for a detail panel.
  QVBoxLayout* Body() const { return body_; }
  // Whether the data-change event runs UpdatePrintButton (not on the users page).
  bool print_follows_data_ = true;
  // The resize fits the first data column (not on the grades and profiles pages).
  virtual void FitColumns();

  Ui ui_;

 private:
  void btnPrintClick();
  void btnSaveClick();

  const PageHost host_;
  std::unique_ptr<core::TDBFDataModule> module_;
  QString record_noun_;
  QString print_title_;
  QPointer<QAbstractButton> next_;
  QVBoxLayout* body_ = nullptr;
  data::EventHandle data_change_;
  bool data_change_added_ = false;
};

}  // namespace admin
