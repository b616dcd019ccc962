// TfrmSetupCorvel: layout and the counter's edit.
#include "admin/SetupCorvel.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <limits>

namespace admin {
namespace {

// The only field of the counter table that this dialog reads or writes.
const QString kEmpNo = QStringLiteral("EMPNO");

// A change can be pending only in these two states; Post and Cancel below are called only behind
// this test.
bool Editing(const data::Table& table) {
  return table.State() == data::DataSetState::kEdit || table.State() == data::DataSetState::kInsert;
}

}  // namespace

TfrmSetupCorvel::TfrmSetupCorvel(QWidget* parent)
    : forms::TfrmBase(parent), module_(std::make_unique<core::TDBFDataModule>()) {
  // BuildUi comes first because FormCreate writes into ui_.dbseEmpNo, which is null until then.
  BuildUi();
  FormCreate();
}

TfrmSetupCorvel::~TfrmSetupCorvel() {
  // Drops an edit still pending when the dialog is destroyed without going through OK or Cancel.
  if (Editing(module_->tblNextNo)) module_->tblNextNo.Cancel();
}

void TfrmSetupCorvel::BuildUi() {
  setObjectName(QStringLiteral("frmSetupCorvel"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  ui_.lblEmpNo = new QLabel(QStringLiteral("Last Employee Number"), this);
  ui_.dbseEmpNo = new QSpinBox(this);
  ui_.dbseEmpNo->setObjectName(QStringLiteral("dbseEmpNo"));
  ui_.dbseEmpNo->setRange(0, std::numeric_limits<int>::max());
  ui_.dbseEmpNo->setSingleStep(1);
  form->addRow(ui_.lblEmpNo, ui_.dbseEmpNo);
  layout->addLayout(form);
  QHBoxLayout* buttons = forms::NewOkCancelButtons(this, &ui_.btnOK, &ui_.btnCancel);
  layout->addLayout(buttons);
  connect(ui_.btnOK, &QPushButton::clicked, this, &TfrmSetupCorvel::btnOKClick);
  connect(ui_.btnCancel, &QPushButton::clicked, this, &TfrmSetupCorvel::btnCancelClick);
}

void TfrmSetupCorvel::FormCreate() {
  forms::TfrmBase::FormCreate();
  setWindowTitle(QStringLiteral("Setup"));
  data::Table& counters = module_->tblNextNo;
  counters.EnsureOpen();
  counters.First();
  ui_.dbseEmpNo->setValue(int(counters.FieldByName(kEmpNo).AsInteger()));
  // Connected only after the value is loaded; otherwise setValue could run EmpNoChanged and put
  // the row into edit before the user touched anything.
  connect(ui_.dbseEmpNo, &QSpinBox::valueChanged, this, &TfrmSetupCorvel::EmpNoChanged);
}

// The first change opens the edit and later ones only overwrite the field: stepping from 120 to
// 122 calls Edit once and leaves 122 for OK to post.
void TfrmSetupCorvel::EmpNoChanged(int value) {
  data::Table& counters = module_->tblNextNo;
  if (!Editing(counters)) counters.Edit();
  counters.FieldByName(kEmpNo).SetAsInteger(value);
}

void TfrmSetupCorvel::btnOKClick() {
  data::Table& counters = module_->tblNextNo;
  // An unchanged number posts nothing. If Post throws, accept() is not reached and the dialog
  // stays open.
  if (Editing(counters)) counters.Post();
  accept();
}

void TfrmSetupCorvel::btnCancelClick() {
  data::Table& counters = module_->tblNextNo;
  if (Editing(counters)) counters.Cancel();
  reject();
}

}  // namespace admin
