// The employee window's e-mail templates tab: the employee's own texts for
// absence mails (REQFORMAT, ACCFORMAT, REFFORMAT) and the placeholder names.
#include <QFormLayout>
#include <QListWidget>
#include <QVBoxLayout>

#include "core/dmDBF.h"
#include "data/table.h"
#include "employees/PersonDetails.h"
#include "ui/application.h"
#include "ui/dbcontrols.h"

namespace employees {
namespace {

// Listed in the order of the cbFormat items, whose index picks the field. A fourth format also
// needs a higher limit in cbFormatChange.
constexpr const char* kTemplateFields[] = {"REQFORMAT", "ACCFORMAT", "REFFORMAT"};

}  // namespace

QWidget* TfrmPersonDetails::BuildEmailTab() {
  auto* tab = new QWidget(ui_.pcPerson);
  tab->setObjectName("tsEmail");
  auto* layout = new QVBoxLayout(tab);
  auto* form = new QFormLayout;
  ui_.cbFormat = new QComboBox(tab);
  ui_.cbFormat->setObjectName("cbFormat");
  ui_.cbFormat->addItems({"Absence Request", "Accepted Absences", "Rejected Absences"});
  ui_.lblFormat = new QLabel("Format ", tab);
  ui_.lblFormat->setBuddy(ui_.cbFormat);
  form->addRow(ui_.lblFormat, ui_.cbFormat);
  layout->addLayout(form);
  auto* body = new QHBoxLayout;
  ui_.dmeTemplate = new ui::DBMemo(tab);
  ui_.dmeTemplate->setObjectName("dmeTemplate");
  ui_.dmeTemplate->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  body->addWidget(ui_.dmeTemplate, 3);
  auto* fields = new QVBoxLayout;
  fields->addWidget(new QLabel("Available Fields", tab));
  ui_.lvEmail = new QListWidget(tab);
  ui_.lvEmail->setObjectName("lvEmail");
  fields->addWidget(ui_.lvEmail);
  body->addLayout(fields, 1);
  layout->addLayout(body, 1);
  // Connected after addItems, because adding to an empty combo changes its index to 0 and would
  // call cbFormatChange before the memo exists.
  connect(ui_.cbFormat, &QComboBox::currentIndexChanged, this,
          [this](int index) { ui::Guard([this, index] { cbFormatChange(index); }); });
  connect(ui_.lvEmail, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { ui::Guard([this, item] { lvEmailDblClick(item); }); });
  return tab;
}

void TfrmPersonDetails::ShowEmailTab() {
  core::TDBFDataModule& m = *module_;
  // The open table doubles as the mark that the tab is prepared, so the field list is not filled
  // again.
  if (m.tblEmField.Active()) return;
  m.tblEmField.Open();
  ui_.lvEmail->clear();
  for (m.tblEmField.First(); !m.tblEmField.Eof(); m.tblEmField.Next())
    ui_.lvEmail->addItem(m.tblEmField.FieldByName("DESCRIPT").AsString().trimmed());
  const qint64 emp_hid = m.tblEmployee.FieldByName("EMP_HID").AsInteger();
  // The format choice appears just for an employee found in tblSecEmp; others stay on index 0,
  // REQFORMAT. An identifier of 0 skips the lookup.
  const bool approver = emp_hid > 0 && m.tblSecEmp.Locate("EMP_HID", {emp_hid});
  ui_.lblFormat->setVisible(approver);
  ui_.cbFormat->setVisible(approver);
  ui_.dmeTemplate->SetDataSource(&m.dsEmployee);
  // setCurrentIndex emits nothing when the index is already 0, so the handler is then called
  // directly to bind the memo.
  if (ui_.cbFormat->currentIndex() == 0)
    cbFormatChange(0);
  else
    ui_.cbFormat->setCurrentIndex(0);
}

void TfrmPersonDetails::cbFormatChange(int index) {
  if (index < 0 || index > 2) return;
  // Typed text is handed over before the field changes, so it goes to the template it was written
  // for.
  ui_.dmeTemplate->UpdateRecord();
  ui_.dmeTemplate->SetDataField(kTemplateFields[index]);
}

void TfrmPersonDetails::lvEmailDblClick(QListWidgetItem* item) {
  if (!item) return;
  // A double click on "Surname" puts "<<Surname>> " at the cursor, replacing selected text.
  ui_.dmeTemplate->insertPlainText("<<" + item->text() + ">> ");
  ui_.dmeTemplate->UpdateRecord();
}

}  // namespace employees
