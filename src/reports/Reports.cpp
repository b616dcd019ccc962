/*
 * Shows the available reports as a page of icons and opens the one chosen. A single table,
 * kEntries, pairs each caption with a function that makes its dialog; ReportEntries and
 * CreateReportDialog both read it, so a report added there appears in the list and can be opened.
 * Double clicks and the Enter key both lead to OpenSelectedReport, which finds the dialog by the
 * text of the selected item. One further entry, appended outside the table, triggers a menu action
 * instead.
 */
#include "reports/Reports.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "forms/notavailable.h"
#include "reports/RepDeptAnalysis.h"
#include "reports/RepEmployeeList.h"
#include "reports/RepExtAttendance.h"
#include "reports/RepExtPlanning.h"
#include "reports/RepExtTimeTaken.h"
#include "reports/RepFTE.h"
#include "reports/RepHolidaySummary.h"
#include "reports/RepHolidays.h"
#include "reports/RepMaster.h"
#include "reports/RepMatchingAbsences.h"
#include "reports/RepMonthCalendar.h"
#include "reports/RepNonAttendance.h"
#include "ui/application.h"

namespace reports {
namespace {

// Serves both as the label of the entry and as the text that OpenSelectedReport recognises it by.
constexpr char kCulvane[] = "The Culvane";

using Factory = std::unique_ptr<TfrmRepExtract> (*)(QWidget*);

// Gives the differing dialog constructors one signature, so that plain function pointers to them
// can stand in a constexpr table. T must derive from TfrmRepExtract and be constructible from a
// parent widget.
template <class T>
std::unique_ptr<TfrmRepExtract> Make(QWidget* owner) {
  return std::make_unique<T>(owner);
}

struct Entry {
  // Label and lookup key at once, so captions have to differ even when case is ignored; of two
  // equal ones, the first with a maker would win.
  const char* caption;
  Factory make;  // null: not part of this build
};

constexpr Entry kEntries[] = {
    {"Master Report", Make<TfrmRepDBFMasterReport>},
    {"Employee List", Make<TfrmRepEmployeeList>},
    {"Holidays", Make<TfrmRepExtHolidays>},
    {"Non Attendance", Make<TfrmRepExtNonAttendance>},
    {"Departmental Analysis", Make<TfrmRepExtDeptAnalysis>},
    {"Planning Report", Make<TfrmRepExtPlanning>},
    {"Time Taken", Make<TfrmRepExtTimeTaken>},
    {"F.T.E. Detail", Make<TfrmRepExtFTE>},
    {"Absence Report", Make<TfrmRepExtMatchingAbsences>},
    {"Attendance Sheets", Make<TfrmRepExtAttendance>},
    {"Monthly Absences", Make<TfrmRepMonthCalendar>},
    {"Holiday Summary", Make<TfrmRepHolidaySummary>},
};

// The main window's command that starts the add-on report program.
void LaunchCulvane() {
  // Looks the action up by object name in each top-level window and triggers the first one found;
  // without a match nothing happens.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* action = window->findChild<QAction*>(QStringLiteral("menuTheCulvane"))) {
      action->trigger();
      return;
    }
  }
}

}  // namespace

const QStringList& ReportEntries() {
  // Built once, on the first call, so the returned reference stays valid for later callers.
  static const QStringList entries = [] {
    QStringList list;
    for (const Entry& e : kEntries) list << QLatin1String(e.caption);
    return list;
  }();
  return entries;
}

std::unique_ptr<TfrmRepExtract> CreateReportDialog(const QString& caption, QWidget* owner) {
  for (const Entry& e : kEntries) {
    // An entry without a maker is passed over and ends in null, just like an unknown caption.
    if (caption.compare(QLatin1String(e.caption), Qt::CaseInsensitive) == 0 && e.make)
      return e.make(owner);
  }
  return nullptr;
}

TfrmReports::TfrmReports(QWidget* parent) : TfrmGenericChild(parent) {
  setObjectName(QStringLiteral("TfrmReports"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ui_.lvReports = new QListWidget(this);
  ui_.lvReports->setObjectName(QStringLiteral("lvReports"));
  ui_.lvReports->setViewMode(QListView::IconMode);
  ui_.lvReports->setResizeMode(QListView::Adjust);
  ui_.lvReports->setMovement(QListView::Static);
  ui_.lvReports->setFlow(QListView::LeftToRight);
  ui_.lvReports->setWrapping(true);
  ui_.lvReports->setIconSize(QSize(32, 32));
  ui_.lvReports->setGridSize(QSize(130, 72));
  ui_.lvReports->setWordWrap(true);
  ui_.lvReports->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(ui_.lvReports);
  const QIcon report = style()->standardIcon(QStyle::SP_FileDialogContentsView);
  for (const QString& caption : ReportEntries())
    ui_.lvReports->addItem(new QListWidgetItem(report, caption));
  FormCreate();
  // Appended after the loop, so it comes last and is not part of ReportEntries.
  ui_.lvReports->addItem(
      new QListWidgetItem(style()->standardIcon(QStyle::SP_DesktopIcon), QLatin1String(kCulvane)));
  connect(ui_.lvReports, &QListWidget::itemDoubleClicked, this,
          [this] { ui::Guard([this] { OpenSelectedReport(); }); });
  // Key presses go to the list, which has the focus, so the page must filter them there to see
  // Enter.
  ui_.lvReports->installEventFilter(this);
}

void TfrmReports::showEvent(QShowEvent* event) {
  TfrmGenericChild::showEvent(event);
  ui_.lvReports->setFocus();
  // The first entry is chosen only if none is current, so returning to the page keeps the earlier
  // choice.
  if (ui_.lvReports->count() > 0 && ui_.lvReports->currentRow() < 0) {
    ui_.lvReports->setCurrentRow(0);
  }
}

bool TfrmReports::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_.lvReports && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Key_Return is the main key, Key_Enter the one on the keypad. Returning true keeps the list
    // from handling the key as well.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      ui::Guard([this] { OpenSelectedReport(); });
      return true;
    }
  }
  return TfrmGenericChild::eventFilter(watched, event);
}

void TfrmReports::OpenSelectedReport() {
  QListWidgetItem* item = ui_.lvReports->currentItem();
  // An item can be current without being selected, for instance after its selection was cleared;
  // nothing opens then.
  if (item == nullptr || !item->isSelected()) return;
  const QString caption = item->text();
  if (caption.compare(QLatin1String(kCulvane), Qt::CaseInsensitive) == 0) {
    LaunchCulvane();
    return;
  }
  // The dialog has this page as parent but is owned by the unique_ptr. It is destroyed on return,
  // which also takes it off the parent's list of children, so it is not deleted twice.
  std::unique_ptr<TfrmRepExtract> dialog = CreateReportDialog(caption, this);
  if (dialog) {
    dialog->exec();
  } else if (ReportEntries().contains(caption)) {
    forms::ShowNotAvailable(caption);
  }
}

}  // namespace reports
