// TfrmEmailFormats: the three system-wide absence e-mail templates of the one
// SETUP row ("Absence Request", "Accepted Absences", "Rejected Absences"),
// edited in one memo, with the list of placeholders (EMFIELD) beside it: a
// double-click inserts "<<name>> " at the caret, replacing the selection.
// Hiding the page posts the SETUP row.
//
// Ownership: Qt parents; the page owns its data module. User-interface thread
// only. Failure: data-set errors go to the application's handler.
#pragma once

#include <QComboBox>
#include <QListWidget>
#include <memory>

#include "core/dmDBF.h"
#include "forms/GenericChild.h"
#include "ui/dbcontrols.h"

namespace admin {

class TfrmEmailFormats : public forms::TfrmGenericChild {
  Q_OBJECT

 public:
  struct Ui {
    QComboBox* cbFormat = nullptr;
    QListWidget* lbFields = nullptr;
    ui::DBMemo* mmFormat = nullptr;
  };

  explicit TfrmEmailFormats(QWidget* parent = nullptr);
  ~TfrmEmailFormats() override;

  const Ui& ui() const { return ui_; }
  core::TDBFDataModule& Module() { return *module_; }

  bool PostEdits() override;
  // Inserts the placeholder of list row `row` at the memo's caret.
  void InsertField(int row);

 protected:
  void FormCreate() override;
  void hideEvent(QHideEvent* event) override;

 private:
  void cbFormatChange(int index);

  Ui ui_;
  std::unique_ptr<core::TDBFDataModule> module_;
};

}  // namespace admin
