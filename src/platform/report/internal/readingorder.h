// Reading order of a laid-out report, shared by the file writers.
//
// ReadingLines() groups one page's text items into lines: items sorted by
// top, an item joining the current line when its vertical extent overlaps the
// line's by at least half the smaller height; each line then runs left to
// right. Items whose text is blank are left out.
//
// BuildGrid() puts every page's lines into one grid of rows and columns for
// the spreadsheet and table writers. Columns come from clustering the items'
// anchors across the whole document (the left edge of left-aligned text, the
// right edge of right-aligned text, the centre of centred text), so a list
// report's columns line up; neighbouring clusters that never share a line and
// overlap horizontally (a left-aligned heading above right-aligned numbers)
// become one column. Within a row, columns strictly increase.
//
// SaveOutputFile() writes a finished file through a temporary file beside the
// target, renamed over it at the end; on failure it throws OutputError naming
// the file and leaves any earlier file of that name as it was.
//
// Pointers refer into the Document passed in, which must outlive the result.
// No shared state.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "report/document.h"

namespace report {

struct ReadingLine {
  double top = 0;
  double bottom = 0;
  std::vector<const TextItem*> items;  // left to right
};

// A page's lines, top to bottom.
std::vector<ReadingLine> ReadingLines(const Page& page);

struct GridCell {
  int column = 0;
  QString text;                    // CellText() of its items, joined by spaces
  std::optional<double> number;    // set when the cell holds one numeric item
  const TextItem* item = nullptr;  // the first item of the cell (font, alignment)
};

struct GridRow {
  int page = 0;                 // 0-based
  std::vector<GridCell> cells;  // ascending, distinct columns
};

struct TextGrid {
  int columnCount = 0;
  std::vector<GridRow> rows;         // every page's lines, in reading order
  std::vector<double> columnLefts;   // each column's leftmost item edge (points)
  std::vector<double> columnRights;  // each column's rightmost item edge (points)
};

TextGrid BuildGrid(const Document& doc);

// The text of an item on one line: line breaks become spaces, runs of white
// space collapse, ends trimmed.
QString CellText(const TextItem& item);

// Left and right edges of the document's text, centred items left out (a
// title centred in a page-wide rect says nothing about the margins) unless
// every item is centred; {0, 0} without text.
// top and bottom cover every text item.
struct TextExtent {
  double left = 0;
  double right = 0;
  double top = 0;
  double bottom = 0;
};
TextExtent DocumentTextExtent(const Document& doc);

// How a number cell's shown text formats its value, so spreadsheets can show
// it the same way: fixed decimals, with or without thousands separators
// ("1,234.50": 2 decimals, separators). `plain` is false for any other text
// (currency signs, percentages, words), which spreadsheets show as General.
struct NumberFormat {
  bool plain = false;
  int decimals = 0;  // 0 to 9
  bool thousands = false;
  bool operator==(const NumberFormat&) const = default;
};
NumberFormat NumberFormatOf(const QString& shown);

// An item's text split at its line breaks, each part as CellText() has it;
// at least one (possibly empty) part.
QStringList ItemLines(const TextItem& item);

void SaveOutputFile(const QString& fileName, const QByteArray& bytes);

}  // namespace report
