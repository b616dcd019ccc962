/*
 * Edits several e-mail templates, each a field of the same setup row, through one memo. Choosing a
 * format flushes the memo and points it at another field, and double-clicking a list entry inserts
 * its placeholder. Edits to different formats therefore gather in a single pending row, which
 * PostEdits stores when the page is hidden.
 */
#include "admin/EmailFormats.h"

#include <QGridLayout>
#include <QHideEvent>
#include <QLabel>

#include "ui/application.h"

namespace admin {
namespace {

// Each pair is the text in the combo box and the setup field behind it. The combo index is used
// directly as the row in this array, so both keep the same order.
constexpr const char* kFormats[][2] = {{"Absence Request", "REQFORMAT"},
                                       {"Accepted Absences", "ACCFORMAT"},
                                       {"Rejected Absences", "REFFORMAT"}};

}  // namespace

TfrmEmailFormats::TfrmEmailFormats(QWidget* parent)
    : forms::TfrmGenericChild(parent), module_(std::make_unique<core::TDBFDataModule>()) {
  setObjectName(QStringLiteral("TfrmEmailFormats"));
  auto* layout = new QGridLayout(this);
  ui_.cbFormat = new QComboBox(this);
  ui_.cbFormat->setObjectName(QStringLiteral("cbFormat"));
  for (const auto& format : kFormats) ui_.cbFormat->addItem(QLatin1String(format[0]));
  ui_.lbFields = new QListWidget(this);
  ui_.lbFields->setObjectName(QStringLiteral("lbFields"));
  ui_.lbFields->setMaximumWidth(220);
  ui_.mmFormat = new ui::DBMemo(this);
  ui_.mmFormat->setObjectName(QStringLiteral("mmFormat"));
  ui_.mmFormat->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* format_label = new QLabel(QStringLiteral("Format "), this);
  format_label->setBuddy(ui_.cbFormat);
  auto* row = new QHBoxLayout;
  row->addWidget(format_label);
  row->addWidget(ui_.cbFormat);
  row->addStretch(1);
  layout->addLayout(row, 0, 0);
  layout->addWidget(new QLabel(QStringLiteral("Available Fields"), this), 0, 1);
  layout->addWidget(ui_.mmFormat, 1, 0);
  layout->addWidget(ui_.lbFields, 1, 1);
  layout->setColumnStretch(0, 1);
  // The signals are connected after this call, so the initial filling does not run the handlers.
  FormCreate();
  connect(ui_.cbFormat, &QComboBox::currentIndexChanged, this,
          [this](int index) { ui::Guard([&] { cbFormatChange(index); }); });
  connect(ui_.lbFields, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    ui::Guard([&] { InsertField(ui_.lbFields->row(item)); });
  });
}

// The memo outlives module_ during destruction, since Qt deletes child widgets after the members
// are gone; it must let go of the source first.
TfrmEmailFormats::~TfrmEmailFormats() { ui_.mmFormat->SetDataSource(nullptr); }

void TfrmEmailFormats::FormCreate() {
  forms::TfrmGenericChild::FormCreate();
  module_->tblSetup.EnsureOpen();
  module_->tblEmField.SetIndexName(QString());
  module_->tblEmField.EnsureOpen();
  ui_.mmFormat->SetDataSource(&module_->dsSetup);
  ui_.cbFormat->setCurrentIndex(0);
  ui_.mmFormat->SetDataField(QLatin1String(kFormats[0][1]));
  data::Table& fields = module_->tblEmField;
  // Descriptions are trimmed here because the item text later goes unchanged between the
  // placeholder marks.
  for (fields.First(); !fields.Eof(); fields.Next())
    ui_.lbFields->addItem(fields.FieldByName(QStringLiteral("DESCRIPT")).AsString().trimmed());
}

void TfrmEmailFormats::cbFormatChange(int index) {
  // Qt reports index -1 when nothing is selected; the test also keeps the array access in range.
  if (index < 0 || index >= int(std::size(kFormats))) return;
  // What was typed stays in the row (still in edit) until the page posts it.
  ui_.mmFormat->UpdateRecord();
  // Rebinding comes after the flush, which has to happen while the memo still belongs to the
  // previous format's field.
  ui_.mmFormat->SetDataField(QLatin1String(kFormats[index][1]));
}

void TfrmEmailFormats::InsertField(int row) {
  QListWidgetItem* item = ui_.lbFields->item(row);
  // The list returns null for a row outside its range, and nothing is inserted then. An item Name
  // would give <<Name>> and one space.
  if (item == nullptr) return;
  ui_.mmFormat->insertPlainText(QStringLiteral("<<") + item->text() + QStringLiteral(">> "));
}

// The flag is set as the last statement of the guarded block, so an exception from the flush or
// the post leaves it false. With nothing pending the result is true.
bool TfrmEmailFormats::PostEdits() {
  bool stored = false;
  ui::Guard([this, &stored] {
    ui_.mmFormat->UpdateRecord();
    data::Table& setup = module_->tblSetup;
    if (setup.State() == data::DataSetState::kEdit || setup.State() == data::DataSetState::kInsert)
      setup.Post();
    stored = true;
  });
  return stored;
}

void TfrmEmailFormats::hideEvent(QHideEvent* event) {
  forms::TfrmGenericChild::hideEvent(event);
  // A spontaneous hide comes from the window system, such as minimising, and does not post. The
  // result is ignored here, so a failed post does not stop the page from being hidden.
  if (!event->spontaneous()) PostEdits();
}

}  // namespace admin
