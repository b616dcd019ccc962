/*
 * Presents the exceptions data set in a read-only grid with buttons to print and close. The data
 * module is passed in by reference and shared with the caller; the window opens the employee table
 * in it and attaches its grid. The destructor detaches the grid again and leaves the module itself
 * alone.
 */
#include "admin/ErrorRep.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "forms/GridReport.h"
#include "ui/application.h"

namespace admin {

TfrmErrorRep::TfrmErrorRep(core::TDBFDataModule& module, QWidget* parent)
    : forms::TfrmBase(parent), module_(module) {
  setObjectName(QStringLiteral("TfrmErrorRep"));
  setWindowTitle(QStringLiteral("Exceptions Report"));
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  ui_.btnPrint = new QPushButton(QStringLiteral("&Print"), this);
  ui_.btnPrint->setObjectName(QStringLiteral("btnPrint"));
  ui_.btnClose = new QPushButton(QStringLiteral("&Close"), this);
  ui_.btnClose->setObjectName(QStringLiteral("btnClose"));
  bar->addWidget(ui_.btnPrint);
  bar->addWidget(ui_.btnClose);
  bar->addStretch(1);
  layout->addLayout(bar);
  ui_.lblNote = new QLabel(
      QStringLiteral("The following employee have entitlements that are different from the "
                     "original values\nfor the grade. Some of their entitlements have not been "
                     "changed."),
      this);
  ui_.lblNote->setObjectName(QStringLiteral("lblNote"));
  layout->addWidget(ui_.lblNote);
  ui_.dbgMain = new ui::DBGrid(this);
  ui_.dbgMain->setObjectName(QStringLiteral("dbgMain"));
  layout->addWidget(ui_.dbgMain, 1);
  resize(560, 360);
  // Binds the grid, so it runs once the widgets exist.
  FormCreate();
  connect(ui_.btnPrint, &QPushButton::clicked, this, [this] {
    ui::Guard([this] {
      forms::PrintGrid(this, ui_.dbgMain, QStringLiteral("Employee Exception Report"));
    });
  });
  // Closes the dialog with the accepted result; there is nothing to save because the grid is
  // read-only.
  connect(ui_.btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

// The module lives on after this window, so the grid is unhooked from its source while both still
// exist.
TfrmErrorRep::~TfrmErrorRep() { ui_.dbgMain->SetDataSource(nullptr); }

void TfrmErrorRep::FormCreate() {
  forms::TfrmBase::FormCreate();
  module_.tblEmployee.EnsureOpen();
  ui_.dbgMain->SetReadOnly(true);
  ui_.dbgMain->SetDataSource(&module_.dsExceptions);
  // Fills in only the field and the heading, leaving the other column settings at their defaults.
  // Read-only is set on the grid as a whole instead.
  auto column = [](const char* field, const char* title) {
    ui::GridColumn c;
    c.fieldName = QLatin1String(field);
    c.label = QLatin1String(title);
    return c;
  };
  // The ~ marks a line break in a heading, so "Work Hours~per Grade" takes two lines.
  ui_.dbgMain->SetColumns({column("FullName", "Employee"), column("LEAVE", "Annual~Leave"),
                           column("SICK", "Maximum~Uncertified Sick"),
                           column("WGHOURS", "Work Hours~per Grade")});
}

}  // namespace admin
