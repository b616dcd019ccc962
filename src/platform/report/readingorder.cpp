// Lines and columns of a laid-out report; see readingorder.h.
#include "report/internal/readingorder.h"

#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <set>

#include "report/output.h"

namespace report {
namespace {

constexpr double kAnchorTolerance = 3.0;  // points: anchors this close share a column

// Counts a flat rect as 1 point high, so that no line has an empty extent to compare in
// JoinsLine().
double Height(const QRectF& r) { return std::max(r.height(), 1.0); }

// With a line from 100 to 112, an item 10 high at top 105 overlaps it by 7, at least half of 10,
// and joins; at top 108 the overlap is 4 and it does not. Items clear of the line give a negative
// overlap.
bool JoinsLine(const ReadingLine& line, const QRectF& r) {
  const double overlap = std::min(line.bottom, r.top() + Height(r)) - std::max(line.top, r.top());
  const double smaller = std::min(line.bottom - line.top, Height(r));
  return overlap >= 0.5 * smaller;
}

// One cluster of anchors: the items that share a column position.
struct Cluster {
  double anchor = 0;  // the smallest anchor; members lie within kAnchorTolerance of it
  double left = 0;    // span of the member rects
  double right = 0;
  // Sum of the members' left edges, kept so that Order() can give their mean.
  double sumLeft = 0;
  int count = 0;
  std::set<int> lines;  // global line numbers holding a member
  // Mean left edge, which makes clusters of different alignments comparable. It needs a count
  // above zero; ClusterAnchors() counts a member in as soon as it opens a cluster.
  double Order() const { return sumLeft / count; }
};

// Carries one text item from its line to its column: BuildGrid() fills in the item, line and
// anchor, ClusterAnchors() sets `cluster`, and BuildGrid() then looks up the column through it.
struct Placed {
  const TextItem* item;
  int line;  // global line number
  double anchor;
  int cluster = -1;
};

double Anchor(const TextItem& t) {
  switch (t.align) {
    case HAlign::Right:
      return t.rect.right();
    case HAlign::Center:
      return t.rect.center().x();
    case HAlign::Left:
      break;
  }
  return t.rect.left();
}

bool Disjoint(const std::set<int>& a, const std::set<int>& b) {
  for (int x : a)
    if (b.count(x)) return false;
  return true;
}

// Clusters the anchors of one alignment kind; appends to `clusters`.
void ClusterAnchors(std::vector<Placed*> members, std::vector<Cluster>& clusters) {
  // In ascending order an anchor can only belong to the newest cluster or open another, so one
  // pass is enough.
  std::sort(members.begin(), members.end(),
            [](const Placed* a, const Placed* b) { return a->anchor < b->anchor; });
  // Clusters before this index belong to another alignment and must not take members of this one.
  const size_t first = clusters.size();
  for (Placed* p : members) {
    const QRectF& r = p->item->rect;
    // The distance is taken from the cluster's first anchor, not the previous member, so a chain
    // of close anchors cannot stretch it: 10, 12 and 13 share a cluster, while 14 opens the next.
    if (clusters.size() == first || p->anchor - clusters.back().anchor > kAnchorTolerance)
      clusters.push_back(Cluster{p->anchor, r.left(), r.right(), 0, 0, {}});
    Cluster& c = clusters.back();
    c.left = std::min(c.left, r.left());
    c.right = std::max(c.right, r.right());
    c.sumLeft += r.left();
    ++c.count;
    c.lines.insert(p->line);
    p->cluster = static_cast<int>(clusters.size()) - 1;
  }
}

}  // namespace

QString CellText(const TextItem& item) {
  static const QRegularExpression kSpace(QStringLiteral("\\s+"));
  return QString(item.text).replace(kSpace, QStringLiteral(" ")).trimmed();
}

std::vector<ReadingLine> ReadingLines(const Page& page) {
  std::vector<const TextItem*> texts;
  for (const Item& item : page.items) {
    if (const auto* t = std::get_if<TextItem>(&item); t && !CellText(*t).isEmpty())
      texts.push_back(t);
  }
  // Equal positions keep their order on the page. JoinsLine() is only asked about the last line,
  // which depends on this sort by top.
  std::stable_sort(texts.begin(), texts.end(), [](const TextItem* a, const TextItem* b) {
    if (a->rect.top() != b->rect.top()) return a->rect.top() < b->rect.top();
    return a->rect.left() < b->rect.left();
  });
  std::vector<ReadingLine> lines;
  for (const TextItem* t : texts) {
    if (lines.empty() || !JoinsLine(lines.back(), t->rect)) {
      lines.push_back(ReadingLine{t->rect.top(), t->rect.top() + Height(t->rect), {}});
    }
    ReadingLine& line = lines.back();
    // Only the bottom can grow: items arrive sorted by top, so the first one already set the
    // smallest top.
    line.bottom = std::max(line.bottom, t->rect.top() + Height(t->rect));
    line.items.push_back(t);
  }
  // The sort by top can put a right-hand item at 99.5 ahead of a left-hand one at 100, so each
  // finished line is sorted again by left edge.
  for (ReadingLine& line : lines) {
    std::stable_sort(
        line.items.begin(), line.items.end(),
        [](const TextItem* a, const TextItem* b) { return a->rect.left() < b->rect.left(); });
  }
  return lines;
}

namespace {

// Clusters of every alignment kind, in the order of their members' left edges.
std::vector<Cluster> OrderedClusters(std::vector<Placed>& placed, std::vector<int>& order) {
  std::vector<Cluster> clusters;
  for (HAlign kind : {HAlign::Left, HAlign::Right, HAlign::Center}) {
    std::vector<Placed*> members;
    for (Placed& p : placed)
      if (p.item->align == kind) members.push_back(&p);
    ClusterAnchors(members, clusters);
  }
  // Only this list of indexes is sorted. The clusters stay where they are, because Placed::cluster
  // refers to them by position.
  order.resize(clusters.size());
  for (int i = 0; i < static_cast<int>(clusters.size()); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return clusters[a].Order() < clusters[b].Order(); });
  return clusters;
}

// Columns from the ordered clusters: neighbours that never share a line and
// overlap horizontally become one. Returns each cluster's column.
std::vector<int> MergeColumns(const std::vector<Cluster>& clusters, const std::vector<int>& order,
                              TextGrid& grid) {
  std::vector<int> columnOf(clusters.size(), -1);
  std::vector<std::set<int>> columnLines;
  for (int c : order) {
    const Cluster& cl = clusters[c];
    // Only the column to the left is tried, so `order` must run left to right. A heading spanning
    // 200 to 260 and numbers spanning 230 to 280 on other lines become one column from 200 to 280;
    // spans that merely touch stay apart.
    const bool merge = !columnLines.empty() && Disjoint(columnLines.back(), cl.lines) &&
                       cl.left < grid.columnRights.back() && grid.columnLefts.back() < cl.right;
    if (merge) {
      columnLines.back().insert(cl.lines.begin(), cl.lines.end());
      grid.columnLefts.back() = std::min(grid.columnLefts.back(), cl.left);
      grid.columnRights.back() = std::max(grid.columnRights.back(), cl.right);
    } else {
      columnLines.push_back(cl.lines);
      grid.columnLefts.push_back(cl.left);
      grid.columnRights.push_back(cl.right);
    }
    columnOf[c] = static_cast<int>(columnLines.size()) - 1;
  }
  return columnOf;
}

// Adds `p` to `row` in its column, kept increasing along the line.
void AddCell(GridRow& row, const Placed& p, int column) {
  const QString text = CellText(*p.item);
  // Clusters are ordered by mean left edge, so a single line may meet their columns out of order.
  // After a cell in column 2, an item meant for column 1 goes to column 3.
  if (!row.cells.empty() && column <= row.cells.back().column) {
    GridCell& last = row.cells.back();
    if (column == last.column) {  // two items at one position: one cell
      last.text += QLatin1Char(' ') + text;
      // The joined text no longer stands for one value, so the cell becomes text; `item` remains
      // the first one.
      last.number.reset();
      return;
    }
    column = last.column + 1;
  }
  row.cells.push_back(GridCell{column, text, p.item->number, p.item});
}

}  // namespace

TextGrid BuildGrid(const Document& doc) {
  // Every line of every page, numbered across the document.
  std::vector<std::vector<ReadingLine>> pages;
  std::vector<Placed> placed;
  // Runs on across pages, so that lines on different pages never count as shared when columns are
  // merged.
  int lineNo = 0;
  for (const Page& page : doc.pages) {
    pages.push_back(ReadingLines(page));
    for (const ReadingLine& line : pages.back()) {
      for (const TextItem* t : line.items) placed.push_back(Placed{t, lineNo, Anchor(*t)});
      ++lineNo;
    }
  }
  std::vector<int> order;
  // Clustering writes through pointers into `placed`, so the vector must not grow during this
  // call.
  const std::vector<Cluster> clusters = OrderedClusters(placed, order);
  TextGrid grid;
  const std::vector<int> columnOf = MergeColumns(clusters, order, grid);

  size_t next = 0;  // `placed` follows the lines' items in order
  for (size_t pageNo = 0; pageNo < pages.size(); ++pageNo) {
    for (const ReadingLine& line : pages[pageNo]) {
      GridRow row{static_cast<int>(pageNo), {}};
      // `next` has to advance once per item, in the same page, line and item order as the loop
      // that filled `placed`.
      for (size_t k = 0; k < line.items.size(); ++k, ++next)
        AddCell(row, placed[next], columnOf[placed[next].cluster]);
      grid.rows.push_back(std::move(row));
    }
  }
  grid.columnCount = static_cast<int>(grid.columnLefts.size());
  for (const GridRow& row : grid.rows)
    if (!row.cells.empty())
      grid.columnCount = std::max(grid.columnCount, row.cells.back().column + 1);
  // Keeps both edge lists as long as columnCount. An added column has no width: if the last right
  // edge is 500, it spans 500 to 500.
  while (static_cast<int>(grid.columnLefts.size()) < grid.columnCount) {  // shifted cells
    grid.columnLefts.push_back(grid.columnRights.empty() ? 0 : grid.columnRights.back());
    grid.columnRights.push_back(grid.columnLefts.back());
  }
  return grid;
}

TextExtent DocumentTextExtent(const Document& doc) {
  TextExtent all, uncentred;
  bool anyAll = false, anyUncentred = false;
  auto widen = [](TextExtent& e, bool& any, const QRectF& r) {
    // The first rect replaces the initial zeros; otherwise the minimum would stay at 0 for text
    // starting further in.
    e.left = any ? std::min(e.left, r.left()) : r.left();
    e.right = any ? std::max(e.right, r.right()) : r.right();
    e.top = any ? std::min(e.top, r.top()) : r.top();
    e.bottom = any ? std::max(e.bottom, r.bottom()) : r.bottom();
    any = true;
  };
  for (const Page& page : doc.pages) {
    for (const ReadingLine& line : ReadingLines(page)) {
      for (const TextItem* t : line.items) {
        widen(all, anyAll, t->rect);
        if (t->align != HAlign::Center) widen(uncentred, anyUncentred, t->rect);
      }
    }
  }
  if (anyUncentred) {
    uncentred.top = all.top;
    uncentred.bottom = all.bottom;
    return uncentred;
  }
  return all;
}

NumberFormat NumberFormatOf(const QString& shown) {
  static const QRegularExpression kPlain(
      QStringLiteral("^-?(\\d{1,3}(,\\d{3})+|\\d+)(\\.(\\d{1,9}))?$"));
  const QRegularExpressionMatch m = kPlain.match(shown.trimmed());
  if (!m.hasMatch()) return {};
  // For "1,234.50" group 2 holds ",234" and group 4 "50", giving separators and 2 decimals. "1234"
  // has neither group and gives 0 decimals; "12,34" does not match at all.
  return NumberFormat{true, static_cast<int>(m.capturedLength(4)), !m.captured(2).isEmpty()};
}

QStringList ItemLines(const TextItem& item) {
  QStringList lines;
  // Blank parts at the end are dropped but inner ones stay: "A\n\nB\n" gives "A", "" and "B". An
  // empty text still gives one empty part.
  for (const QString& part : item.text.split(QLatin1Char('\n'))) {
    TextItem one;
    one.text = part;
    lines << CellText(one);
  }
  while (lines.size() > 1 && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

void SaveOutputFile(const QString& fileName, const QByteArray& bytes) {
  QSaveFile file(fileName);
  // The order of the tests matters: commit() is reached only after every byte was accepted, so a
  // short write cannot replace the target.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    file.cancelWriting();
    throw OutputError(QStringLiteral("Cannot write the file %1: %2")
                          .arg(fileName, file.errorString())
                          .toStdString());
  }
}

}  // namespace report
