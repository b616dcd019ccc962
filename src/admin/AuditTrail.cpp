/*
 * Shows the audit table in a read-only grid and prints it. The constructor builds the widgets and
 * then calls FormCreate, which binds the grid to the page's own data module, opens the table and
 * moves to its last row. Printing and BuildPrint both work from that grid, so they share its
 * columns and title.
 */
#include "admin/AuditTrail.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/application.h"

namespace admin {
namespace {

const QString kTitle = QStringLiteral("Audit Trail");

ui::GridColumn Column(const char* field, int width, const char* title) {
  ui::GridColumn column;
  column.fieldName = QLatin1String(field);
  column.displayWidth = width;
  column.label = QLatin1String(title);
  column.readOnly = true;
  return column;
}

}  // namespace

TfrmAuditTrail::TfrmAuditTrail(QWidget* parent)
    : forms::TfrmGenericChild(parent), module_(std::make_unique<core::TDBFDataModule>()) {
  setObjectName(QStringLiteral("TfrmAuditTrail"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(2, 2, 2, 2);
  ui_.btnPrint = new QPushButton(QStringLiteral("&Print"), this);
  ui_.btnPrint->setObjectName(QStringLiteral("btnPrint"));
  ui_.btnPrint->setToolTip(QStringLiteral("Print"));
  bar->addWidget(ui_.btnPrint);
  bar->addStretch(1);
  layout->addLayout(bar);
  ui_.dbgMain = new ui::DBGrid(this);
  ui_.dbgMain->setObjectName(QStringLiteral("dbgMain"));
  layout->addWidget(ui_.dbgMain, 1);
  // FormCreate dereferences the grid, so it has to follow the widget setup.
  FormCreate();
  connect(ui_.btnPrint, &QPushButton::clicked, this,
          [this] { ui::Guard([this] { forms::PrintGrid(this, ui_.dbgMain, kTitle); }); });
}

// module_ is destroyed with the members, while the grid is a Qt child deleted later by the base
// destructor. Detaching it here keeps it from holding a pointer to a source that is gone.
TfrmAuditTrail::~TfrmAuditTrail() { ui_.dbgMain->SetDataSource(nullptr); }

void TfrmAuditTrail::FormCreate() {
  forms::TfrmGenericChild::FormCreate();
  ui::DBGrid& grid = *ui_.dbgMain;
  grid.SetReadOnly(true);
  grid.setSelectionBehavior(QAbstractItemView::SelectRows);
  grid.SetDataSource(&module_->dsAudit);
  grid.SetColumns({Column("DATE", 10, "Date"), Column("TIME", 10, "Time"),
                   Column("USER", 16, "User"), Column("ACTION", 40, "Action")});
  module_->tblAudit.EnsureOpen();
  module_->tblAudit.Last();
  // Sets the text colour only and leaves the background argument alone. The action is trimmed,
  // then compared exactly, so a text in other letter case keeps the normal colour.
  grid.OnRowColor = [this](int row, QColor*, QColor* text) {
    if (ui_.dbgMain->FieldValue(row, QStringLiteral("ACTION")).toString().trimmed() !=
        QLatin1String("Invalid Login Attempt"))
      return;
    *text = ui_.dbgMain->IsHighlighted(row, 0) ? QColor(Qt::yellow) : QColor(Qt::red);
  };
}

std::unique_ptr<forms::TppGridReport> TfrmAuditTrail::BuildPrint() {
  return forms::BuildGridReport(ui_.dbgMain, kTitle);
}

void TfrmAuditTrail::resizeEvent(QResizeEvent* event) {
  forms::TfrmGenericChild::resizeEvent(event);
  ui_.dbgMain->FitGrid();
}

}  // namespace admin
