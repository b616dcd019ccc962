/*
 * Turns the visible columns of a grid into a printable report and shows it in the preview.
 * BuildGridReport sets up the page, then BuildColumns lays out captions and cells and may turn the
 * page, and BuildFooter follows because it depends on the final width. No row is read at that
 * stage: each cell carries a callback that asks GridCellValue for its text while the report is
 * generated. Generate wraps that run in a KeepRow, which restores the data set's position and
 * controls afterwards.
 */
#include "forms/GridReport.h"

#include <QFontMetricsF>
#include <QImage>
#include <QObject>
#include <QWidget>
#include <algorithm>

#include "core/globals.h"
#include "data/dataset.h"
#include "data/format.h"
#include "forms/PrintPreview.h"
#include "report/paint.h"
#include "ui/dbcontrols.h"
#include "ui/dbgrid.h"

namespace forms {
namespace {

constexpr double kPaperWidth = 8.2708;
constexpr double kPaperHeight = 11.6979;
constexpr double kMarginTopBottom = 0.3;
constexpr double kMarginLeft = 1.0;
constexpr double kMarginRight = 0.4;
// Converts display characters to inches: a column 28 characters wide takes 2 inches.
constexpr double kCharsPerInch = 14.0;
constexpr double kColumnGap = 0.2;
constexpr double kDetailHeight = 0.12;
constexpr double kPageTextWidth = 2.0;

// Keeps a report alive as long as the window that printed it.
class ReportHolder : public QObject {
 public:
  ReportHolder(QObject* owner, std::unique_ptr<TppGridReport> report)
      : QObject(owner), report_(std::move(report)) {
    setObjectName("TppGridReport");
  }
  TppGridReport& Report() const { return *report_; }

 private:
  std::unique_ptr<TppGridReport> report_;
};

report::FontSpec Arial(double points, bool bold) {
  report::FontSpec font;
  font.family = QStringLiteral("Arial");
  font.pointSize = points;
  font.bold = bold;
  return font;
}

// The height in pixels of one line of `font` on a 96 dpi screen.
double LineHeightAt96Dpi(const report::FontSpec& font) {
  // The one-pixel image serves only as a device with a fixed resolution (3780 dots per metre is
  // about 96 per inch), so the layout does not vary with the user's screen.
  QImage screen(1, 1, QImage::Format_ARGB32);
  screen.setDotsPerMeterX(3780);  // 96 dpi
  screen.setDotsPerMeterY(3780);
  return QFontMetricsF(report::ToQFont(font), &screen).height();
}

report::HAlign ColumnAlignment(const data::Field* field) {
  if (field == nullptr) return report::HAlign::Left;
  switch (field->DataType()) {
    case data::FieldType::kString:
    case data::FieldType::kDate:
    case data::FieldType::kMemo:
      return report::HAlign::Left;
    default:
      return report::HAlign::Right;
  }
}

// Keys are compared as trimmed text, so a numeric 12 matches "12 " and a null key matches a blank
// one.
QString KeyText(const QVariant& key) { return key.isNull() ? QString() : key.toString().trimmed(); }

// What `control` shows for `field` in the current row. Worked out from the
// field: while printing, the controls are disabled and do not follow the rows.
QString ControlText(QWidget* control, const data::Field& field) {
  if (qobject_cast<ui::DBDateEdit*>(control) != nullptr) {
    return data::FormatDate(core::GlobalSettings().FourDigitDateFormat, field.AsDate());
  }
  if (auto* lookup = qobject_cast<ui::DBLookupCombo*>(control)) {
    // A lookup field holds the looked-up text already; the combo edits its key.
    if (field.Kind() == data::FieldKind::kLookup) return field.AsString();
    const QString key = KeyText(field.AsVariant());
    // The first row with the same key wins; a key that is not in the list prints as empty.
    for (int row = 0; row < lookup->count(); ++row) {
      if (KeyText(lookup->KeyAt(row)) == key) return lookup->itemText(row);
    }
    return {};
  }
  if (auto* combo = qobject_cast<QComboBox*>(control)) {
    // The stored value is looked for in the item data first, then among the visible texts. A value
    // found in neither prints only when the combo is editable, since a fixed list could not show
    // it.
    int row = combo->findData(field.AsVariant());
    if (row < 0) row = combo->findText(field.AsString());
    if (row >= 0) return combo->itemText(row);
    return combo->isEditable() ? field.AsString() : QString();
  }
  return field.AsString();
}

// Goes back to the row that was current and lets the controls follow again.
class KeepRow {
 public:
  explicit KeepRow(data::DataSet* dataset) : dataset_(dataset) {
    // With no open data set the pointer is cleared, which makes the destructor do nothing as well.
    if (dataset_ == nullptr || !dataset_->Active()) {
      dataset_ = nullptr;
      return;
    }
    mark_ = dataset_->GetBookmark();
    dataset_->DisableControls();
  }
  ~KeepRow() {
    if (dataset_ == nullptr) return;
    try {
      // The row is restored before the controls are enabled, so they wake up on the original row.
      // An exception must not leave a destructor, and catching it also ensures that EnableControls
      // below still runs, matching the DisableControls of the constructor.
      if (!mark_.IsNull() && dataset_->BookmarkValid(mark_)) dataset_->GotoBookmark(mark_);
    } catch (...) {
      // The row went while printing: the data set stays where printing left it.
    }
    dataset_->EnableControls();
  }
  KeepRow(const KeepRow&) = delete;
  KeepRow& operator=(const KeepRow&) = delete;

 private:
  data::DataSet* dataset_;
  data::Bookmark mark_;
};

// Works in two passes: captions are first placed at the top while the tallest is found, then all
// are moved down to share one bottom edge.
void BuildColumns(TppGridReport& rep, ui::DBGrid& grid) {
  report::Band& header = rep.PageHeader();
  const report::FontSpec caption_font = Arial(7, true);
  const double line_height = LineHeightAt96Dpi(caption_font);
  std::vector<report::Memo*> captions;
  double x = 0;
  double tallest = 0;
  const int columns = int(grid.VisibleColumns().size());
  for (int i = 0; i < columns; ++i) {
    const double width = grid.ColumnDisplayWidth(i) / kCharsPerInch;
    const QStringList lines = SplitCaption(grid.ColumnLabel(i));
    // Pixels become inches at 96 per inch, plus 0.1 of padding: two lines of 12 pixels give 24 /
    // 96 + 0.1 = 0.35.
    const double height = lines.isEmpty() ? 0 : line_height * lines.size() / 96.0 + 0.1;
    const report::HAlign align = ColumnAlignment(grid.ColumnField(i));

    report::Memo& caption = header.AddMemo(x, 0, width, height, lines);
    caption.font = caption_font;
    caption.alignment = align;
    caption.wordWrap = false;
    captions.push_back(&caption);
    tallest = std::max(tallest, height);

    // Tests the column's right edge without the gap after it, so the last column may end exactly
    // at the margin. In portrait the limit is 8.2708 - 1.4 = 6.8708 inches. Nothing in the loop
    // turns the page back, so one column past the limit decides.
    if (x + width > rep.page.Width() - kMarginLeft - kMarginRight) {
      rep.page.orientation = report::Orientation::Landscape;
    }

    report::Variable& cell = rep.Detail().AddVariable(x, 0, width, kDetailHeight);
    cell.font = Arial(7, false);
    cell.alignment = align;
    // Runs during generation, after this function has returned: `i` is therefore copied, and `rep`
    // must stay at the same address, which it does because it lives on the heap behind a
    // unique_ptr.
    cell.onCalc = [&rep, i](report::Variable& v) { v.text = GridCellValue(*rep.Grid(), i); };
    x += width + kColumnGap;
  }
  // With a tallest caption of 0.35, one of 0.225 gets top 0.425 and the tallest gets 0.3, so both
  // end at 0.65, just above the lower line at 0.67. The 0.3 leaves room for the title.
  for (report::Memo* caption : captions) caption->top = tallest - caption->height + 0.3;

  // Read only after the loop, because a turn to landscape changes the page the lines must span.
  const double band_width = rep.page.PrintableWidth();
  header.AddLine(0, 0.28, band_width, 0.02);
  header.AddLine(0, tallest + 0.32, band_width, 0.1);
  header.height = tallest + 0.42;
}

void BuildFooter(TppGridReport& rep) {
  report::Band& footer = rep.PageFooter();
  footer.height = 0.16;
  footer.AddLine(0, 0, rep.page.PrintableWidth(), 0.02);
  report::SystemVariable& when =
      footer.AddSystemVariable(0, 0.02, 1.5, 0.12, report::SystemKind::PrintDateTime);
  when.font = Arial(7, false);
  when.autoSize = true;
  when.alignment = report::HAlign::Left;
  when.format = core::GlobalSettings().FourDigitDateFormat + "  hh:nn";
  // Positions count from the left margin, so taking off both margins and the text width puts the
  // right edge on the right margin: in portrait 8.2708 - 3.4 = 4.8708, ending at 6.8708.
  report::SystemVariable& page =
      footer.AddSystemVariable(rep.page.Width() - (kPageTextWidth + kMarginLeft + kMarginRight),
                               0.02, kPageTextWidth, 0.12, report::SystemKind::PageNOfM);
  page.font = Arial(7, false);
  page.alignment = report::HAlign::Right;
}

}  // namespace

report::Document TppGridReport::Generate() {
  // Lives until the base class has finished, so the row and the controls are restored even if
  // generating throws.
  const KeepRow keep(dataSet);
  return report::Report::Generate();
}

QStringList SplitCaption(const QString& text) {
  QStringList lines = text.split(u'~');
  // split returns at least one element, so last() is valid even for "". Only a final empty piece
  // is dropped: "Name~" gives one line, while "A~~B" keeps its blank middle line.
  if (lines.last().isEmpty()) lines.removeLast();
  return lines;
}

QString GridCellValue(const ui::DBGrid& grid, int column) {
  const data::Field* field = grid.ColumnField(column);
  if (field == nullptr) return {};
  const std::vector<ui::GridColumn> columns = grid.VisibleColumns();
  if (column < 0 || size_t(column) >= columns.size()) return field->AsString();
  const ui::GridColumn& shown = columns[size_t(column)];
  // An attached control takes precedence over the check-box setting.
  if (shown.control != nullptr) return ControlText(shown.control, *field);
  if (shown.checkBox) return field->AsString() == "Y" ? "Yes" : "No";
  return field->AsString();
}

std::unique_ptr<TppGridReport> BuildGridReport(ui::DBGrid* grid, const QString& title) {
  auto rep = std::make_unique<TppGridReport>(grid);
  rep->title = title;
  rep->page.paperWidth = kPaperWidth;
  rep->page.paperHeight = kPaperHeight;
  rep->page.orientation = report::Orientation::Portrait;
  rep->page.marginTop = kMarginTopBottom;
  rep->page.marginBottom = kMarginTopBottom;
  rep->page.marginLeft = kMarginLeft;
  rep->page.marginRight = kMarginRight;
  rep->allowPrintToFile = true;
  rep->dataSet = grid->GetDataSet();
  rep->Detail().height = kDetailHeight;

  report::Label& heading = rep->PageHeader().AddLabel(0, 0, 1, 0.25, title);
  heading.font = Arial(12, true);
  heading.autoSize = true;
  BuildColumns(*rep, *grid);
  BuildFooter(*rep);
  return rep;
}

void PrintGrid(QWidget* owner, ui::DBGrid* grid, const QString& title) {
  std::unique_ptr<TppGridReport> built = BuildGridReport(grid, title);
  // The pointer is taken before ownership moves to the holder. Without an owner, `built` keeps the
  // report until ShowPreview returns.
  TppGridReport* rep = built.get();
  if (owner != nullptr) new ReportHolder(owner, std::move(built));
  TfrmPrintPreview::ShowPreview(nullptr, *rep);
}

}  // namespace forms
