/*
 * Builds the grades page: a grid with a two-tab detail panel below it, both on dsGrade2, so
 * choosing a row in the grid changes what the panel edits. The constructor makes the panel's
 * controls first; FormCreate then opens tblGrades2 and puts the locale's day names on the check
 * boxes that already exist. Posting and printing stay with the base page.
 */
#include "admin/Grades.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLocale>

#include "admin/ErrorRep.h"
#include "core/globals.h"

namespace admin {
namespace {

// Field names in week order from Monday; the index is shared with cbDays and with the day-name
// loop in FormCreate, so the order must stay as it is.
constexpr const char* kDayFields[7] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};

ui::GridColumn Column(const char* field, int width, const QString& title, bool check_box = false) {
  ui::GridColumn column;
  column.fieldName = QLatin1String(field);
  column.displayWidth = width;
  column.label = title;
  column.checkBox = check_box;
  return column;
}

// Returns the control it was given with its own type kept, so BuildDetail can create, name, bind
// and store a control in one expression.
template <typename Control>
Control* Bound(Control* control, const char* name, data::DataSource& source, const char* field) {
  control->setObjectName(QLatin1String(name));
  control->SetDataSource(&source);
  control->SetDataField(QLatin1String(field));
  return control;
}

}  // namespace

// BuildDetail already uses Module() and Body(), so both must exist when the base constructor
// returns. The FormCreate call runs this class's version, because a virtual call in a constructor
// does not reach a further derived class.
TfrmGrades::TfrmGrades(QWidget* parent, PageHost host) : TfrmGenericParameters(parent, host) {
  setObjectName(QStringLiteral("TfrmGrades"));
  BuildDetail();
  FormCreate();
}

TfrmGrades::~TfrmGrades() = default;

void TfrmGrades::BuildDetail() {
  data::DataSource& source = Module().dsGrade2;
  detail_.pcDetail = new QTabWidget(this);
  detail_.pcDetail->setObjectName(QStringLiteral("pcDetail"));
  auto* general = new QWidget(detail_.pcDetail);
  auto* form = new QFormLayout(general);
  auto edit = [&](const char* name, const char* field) {
    return Bound(new ui::DBEdit(general), name, source, field);
  };
  detail_.edDescription = edit("edDescription", "GRADE_DESC");
  detail_.edAnnual = edit("edAnnual", "ANNUAL");
  detail_.edCarryFwd = edit("edCarryFwd", "CARRYFWD");
  detail_.edUnsick = edit("edUnsick", "UNSICK");
  detail_.edWorkHrs = edit("edWorkHrs", "WORK_HRS");
  detail_.edAbbreviate = edit("edAbbreviate", "ABBREVIATE");
  detail_.edAbbreviate->SetCharCase(ui::CharCase::Upper);
  detail_.cbStdHours = Bound(new ui::DBCheckBox(general), "cbStdHours", source, "STDHOURS");
  form->addRow(QStringLiteral("Description"), detail_.edDescription);
  form->addRow(QStringLiteral("Annual Leave"), detail_.edAnnual);
  form->addRow(QStringLiteral("Max Carry Forward"), detail_.edCarryFwd);
  form->addRow(QStringLiteral("Max Uncertified Sick"), detail_.edUnsick);
  form->addRow(QStringLiteral("Work Hours Per Grade"), detail_.edWorkHrs);
  form->addRow(QStringLiteral("Abbreviation"), detail_.edAbbreviate);
  form->addRow(QString(), detail_.cbStdHours);
  detail_.pcDetail->addTab(general, QStringLiteral("&General"));

  auto* days = new QWidget(detail_.pcDetail);
  auto* grid = new QGridLayout(days);
  for (int i = 0; i < 7; ++i) {
    const QString name = QStringLiteral("cb") + QLatin1String(kDayFields[i]);
    // The temporary byte array behind constData() lives until the whole call ends, and Bound turns
    // it into a QString before that.
    detail_.cbDays[size_t(i)] =
        Bound(new ui::DBCheckBox(days), name.toLatin1().constData(), source, kDayFields[i]);
    // Fills downwards, four to a column: THU (3) goes to row 3, column 0, FRI (4) to row 0, column
    // 1 and SUN (6) to row 2, column 1. Row 4 stays empty and takes the spare height.
    grid->addWidget(detail_.cbDays[size_t(i)], i % 4, i / 4);
  }
  grid->setRowStretch(4, 1);
  detail_.pcDetail->addTab(days, QStringLiteral("&Days Worked"));
  Body()->addWidget(detail_.pcDetail);
}

void TfrmGrades::FormCreate() {
  TfrmGenericParameters::FormCreate();
  core::TDBFDataModule& dm = Module();
  // CorvelMode changes only this heading; the column shows WORK_HRS either way.
  const QString hours = core::GlobalSettings().CorvelMode ? QStringLiteral("Working~Hours~Per Day")
                                                          : QStringLiteral("Work~Hours~Per Grade");
  OpenPage(
      dm.tblGrades2, dm.dsGrade2, "GRADE_DESC",
      {Column("GRADE_DESC", 30, QStringLiteral("Grade")),
       Column("ANNUAL", 8, QStringLiteral("Annual~Leave")),
       Column("CARRYFWD", 8, QStringLiteral("Max~Carry~Forward")),
       Column("UNSICK", 8, QStringLiteral("Uncertified~Sick~Leave")), Column("WORK_HRS", 8, hours),
       Column("STDHOURS", 6, QStringLiteral("Works~Standard~Hours"), true),
       Column("ABBREVIATE", 6, QStringLiteral("Abbreviation"))},
      QStringLiteral("Grade"), QStringLiteral("List of Grades"));
  const QLocale locale;
  // Qt::Monday is 1 and Sunday 7, so i = 0 to 6 matches the order of kDayFields.
  for (int i = 0; i < 7; ++i)
    detail_.cbDays[size_t(i)]->setText(locale.dayName(Qt::Monday + i, QLocale::LongFormat));
  detail_.cbStdHours->setText(QStringLiteral("Works standard days (%1-%2)")
                                  .arg(locale.dayName(Qt::Monday, QLocale::ShortFormat),
                                       locale.dayName(Qt::Friday, QLocale::ShortFormat)));
}

// In the wizard the columns keep their widths. In the settings tree the first column ends 5
// narrower than the fit made it, for example 195 instead of 200.
void TfrmGrades::FitColumns() {
  if (Host() != PageHost::kSettingsTree) return;
  ui_.dbgMain->FitGrid();
  ui_.dbgMain->setColumnWidth(0, ui_.dbgMain->columnWidth(0) - 5);
}

void TfrmGrades::ShowExceptionsReport(core::TDBFDataModule& module) {
  // The report lives on the stack, so it is gone, and no longer a child of the page, once exec
  // returns.
  TfrmErrorRep report(module, this);
  report.exec();
}

}  // namespace admin
