/*
 * Asks for a date and centres itself on the primary screen. The constructor builds the widgets,
 * then FormCreate reads the owner's first weekday, so the owner must not be null. Accepted is set
 * before accept() or reject() ends exec(), so the caller can read it and Date() as soon as exec()
 * returns.
 */
#include "employees/SelectDate.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "core/funlib.h"
#include "employees/TimeSheet.h"
#include "forms/BaseForm.h"

namespace employees {

TfrmSelectDate::TfrmSelectDate(TfrmTimeSheet* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("frmSelectDate");
  setWindowTitle("Goto Date");
  setMinimumWidth(260);
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* label = new QLabel("Date", this);
  ui_.dtpStart = new QDateEdit(this);
  ui_.dtpStart->setObjectName("dtpStart");
  ui_.dtpStart->setCalendarPopup(true);
  ui_.dtpStart->setDisplayFormat("dd/MM/yyyy");
  label->setBuddy(ui_.dtpStart);
  row->addWidget(label);
  row->addWidget(ui_.dtpStart, 1);
  layout->addLayout(row);
  QHBoxLayout* buttons = forms::NewOkCancelButtons(this, &ui_.btnOK, &ui_.btnCancel);
  layout->addLayout(buttons);
  connect(ui_.btnOK, &QPushButton::clicked, this, &TfrmSelectDate::btnOKClick);
  connect(ui_.btnCancel, &QPushButton::clicked, this, &TfrmSelectDate::btnCancelClick);
  FormCreate(*owner);
}

void TfrmSelectDate::FormCreate(const TfrmTimeSheet& owner) {
  ui_.dtpStart->setDate(core::RoutineLibrary().StartOfWeek(owner.FirstDay(), QDate::currentDate()));
  Accepted = false;
}

// Placed here because the frame's size is dependable only once the base class has handled the
// show. frameGeometry takes in the title bar, and availableGeometry leaves out taskbars; without a
// screen the dialog stays put.
void TfrmSelectDate::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void TfrmSelectDate::btnOKClick() {
  Accepted = true;
  accept();
}

void TfrmSelectDate::btnCancelClick() {
  Accepted = false;
  reject();
}

}  // namespace employees
