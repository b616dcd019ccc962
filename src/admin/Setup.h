// TfrmSetup ("System Setup"): the installation's settings in three tabs.
// General: the data directory, the last employee number (EMPNO of NEXTNO),
// the width of employee numbers, the add-on program's location, the first
// day of the working week, the default job code and time-sheet location
// (SETUP's row) and the browser bar; Colours: the four status colours;
// e-mail: the SMTP settings.
//
// OK checks first that the typed directory holds a readable USERS table and,
// with e-mail on, that the port is a whole number from 1 to 65535. A failed
// check shows its message, focuses the control and leaves the dialog open
// with nothing saved. Otherwise the settings file (all but the data
// directory, which the main window writes once it has switched), the
// registry's browser-bar value, NEXTNO, SETUP and GlobalSettings() are
// updated, Accepted() turns true and the dialog closes. Cancel changes nothing.
//
// Modal, with its own data module on GlobalSettings().DataDir. User-interface
// thread only. Failure: a refused post of NEXTNO or SETUP propagates to the
// caller (the application's handler) and the dialog stays open.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <memory>

#include "core/dmDBF.h"
#include "forms/BaseForm.h"
#include "ui/dbcontrols.h"

namespace admin {

// A colour chooser: the named standard colours and "Custom..." (the system's
// colour dialog). Value() is the colour number of the settings file (blue,
// green, red from the high byte down).
class TColourPicker : public QComboBox {
  Q_OBJECT

 public:
  explicit TColourPicker(QWidget* parent = nullptr);
  int Value() const;
  // A number that is not one of the named colours becomes a custom entry.
  void SetValue(int colour);

  static QColor ToColor(int colour);
  static int FromColor(const QColor& color);

 private:
  void Chosen(int index);
  int ItemFor(int colour);

  int last_index_ = 0;
};

class TfrmSetup : public forms::TfrmBase {
  Q_OBJECT

 public:
  struct Ui {
    QTabWidget* pcSetup = nullptr;
    QLineEdit* deDataFiles = nullptr;  // "Location of Data Files"
    QToolButton* btnDataFiles = nullptr;
    QSpinBox* dbseEmpNo = nullptr;  // "Last Employee Number"
    QSpinBox* seEmpLen = nullptr;   // "Width of employee number"
    QLineEdit* fneCulvane = nullptr;
    QToolButton* btnCulvane = nullptr;
    QComboBox* dblcDays = nullptr;  // Sunday first
    ui::DBLookupCombo* dblcJobCode = nullptr;
    ui::DBLookupCombo* dblcLocation = nullptr;
    QToolButton* btnClearLocation = nullptr;
    QCheckBox* cbBrowserBar = nullptr;
    TColourPicker* ccPlanned = nullptr;
    TColourPicker* ccAwaiting = nullptr;
    TColourPicker* ccApproved = nullptr;
    TColourPicker* ccRejected = nullptr;
    QCheckBox* cbEmail = nullptr;
    QLineEdit* edHost = nullptr;
    QLineEdit* edPort = nullptr;
    QCheckBox* cbConfirm = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
  };

  explicit TfrmSetup(QWidget* parent = nullptr);
  ~TfrmSetup() override;

  const Ui& ui() const { return ui_; }
  // True once OK saved the settings.
  bool Accepted() const { return accepted_; }
  // The data directory as typed.
  QString DataDirectory() const { return ui_.deDataFiles->text(); }

  void UpdateEmailControls();
  void deDataFilesExit();
  void btnOKClick();
  void btnCancelClick();

 protected:
  void FormCreate() override;

 private:
  void BuildUi();
  QWidget* BuildGeneralTab();
  QWidget* BuildColoursTab();
  QWidget* BuildEmailTab();
  void ShowSettings();
  void ChooseDataFolder();
  void ChooseAddOn();
  // The checks of OK: false after showing the first failure.
  bool UsersReadable() const;
  bool CheckSettings();
  // The port typed, 0 when it is no whole number from 1 to 65535.
  int TypedPort() const;
  bool WriteSettingsFile();
  void SaveTables();
  void SaveInMemory();

  Ui ui_;
  std::unique_ptr<core::TDBFDataModule> module_;
  int shown_emp_no_ = 0;
  bool accepted_ = false;
};

}  // namespace admin
