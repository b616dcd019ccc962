// Grid printing: a report built in code from what a data-aware grid shows,
// opened in the preview window.
//
// BuildGridReport lays out, on A4 with margins of 0.3 in top and bottom, 1.0
// left and 0.4 right: a header band with the title (12 pt bold) and one
// bottom-aligned caption per visible grid column (7 pt bold, "~" breaks lines,
// width = the column's display width in characters / 14, a 0.2 in gap between
// columns), a detail band (0.12 in) with one cell per column, and a footer with
// the print date and time and the page text. Text columns (string, date,
// memo) are left-aligned, the others right-aligned. A grid wider than the
// portrait page turns the page to landscape.
//
// Generating walks every row of the grid's data set with its controls
// disabled and comes back to the row that was current, so neither the grid nor
// its attached controls move.
//
// Ownership: the report does not own the grid, which must outlive it. PrintGrid
// gives the report to `owner` (it lives until the owner is destroyed; with no
// owner it goes when the preview closes). User-interface thread only.
// Failure: data-set errors while generating go to the preview's handler.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "report/report.h"

class QWidget;

namespace ui {
class DBGrid;
}

namespace forms {

class TppGridReport : public report::Report {
 public:
  explicit TppGridReport(ui::DBGrid* grid) : grid_(grid) {}

  // Every row, then back to the row that was current (controls disabled meanwhile).
  report::Document Generate() override;

  // The grid it prints (not owned).
  ui::DBGrid* Grid() const { return grid_; }

 private:
  ui::DBGrid* const grid_;
};

// The lines of a caption: every "~" ends a line; the rest after the last "~"
// is a line when not empty. "" gives none.
QStringList SplitCaption(const QString& text);

// The text printed for visible column `column` of `grid` in the data set's
// current row: what an attached control shows for the row (a date picker: the
// date in the short date format), "Yes"/"No" for a check-box column ("Y"
// prints Yes), else the field's text. "" for a column without a field.
QString GridCellValue(const ui::DBGrid& grid, int column);

// The report for `grid` titled `title`, not yet generated.
std::unique_ptr<TppGridReport> BuildGridReport(ui::DBGrid* grid, const QString& title);

// Builds the report (owned by `owner`) and shows it in the preview window,
// maximised and modal, until the user closes it.
void PrintGrid(QWidget* owner, ui::DBGrid* grid, const QString& title);

}  // namespace forms
