// report::Report: a banded report built in code, laid out into a Document.
//
// A report has a page setup, an optional data set (the pipeline), and bands:
//
//   title (first page only, under the page header)
//   page header                                  (every page, at the top margin)
//     group 1 header ... group n header          (when the group's break value changes)
//       detail                                   (once per row of the data set)
//     group n footer ... group 1 footer          (after the group's last row)
//   summary (after the last row)
//   page footer                                  (every page, ending at the bottom margin)
//
// Components sit in a band at (left, top, width, height) in inches from the
// band's top-left corner (the band's left is the left margin). Callers build
// bands in code, also in loops (columns laid out at run time), and may change
// any component or band from events while the report is generated: a band's
// beforePrint runs every time the band is about to print (it may change texts,
// or set `visible` false to leave the band out this time); afterPrint runs after.
//
// Data: with a data set, Generate() moves it from First() to its last row and
// prints the detail band for each row (not at all when it is empty); without
// one the detail band prints once. Group break values (a field or a function)
// are read for every row before layout starts. Groups, footers and every event
// see the data set on the row they belong to: a group footer sees the group's
// last row. Controls of the data set are not disabled (scroll events fire).
//
// Stretching: a band with `stretch` grows to hold its stretching components
// (word-wrapped memos, sub-reports) and any component reaching below it; full-
// height lines and rectangles (toBandBottom) follow the grown band. A band that
// does not fit on the page goes to the next one, unless it holds memo lines or
// sub-report rows: then it is cut between them and goes on on the next page (a
// keepTogether band only when it is taller than a page).
//
// Groups: a newPage group starts each of its groups after the first on a new
// page; a keepTogether group is held back until its footer has printed, then
// moved whole to a new page when it does not fit on this one but fits on a page.
// Events still run in row order; PageNumber() during a held group is the page
// being filled before it. Group headers print again under the page header of a
// page the group runs onto (reprintHeader).
//
// Page numbers: "Page n of m" and page counts are filled in once every page is
// laid out, so each event and band runs exactly once per Generate().
//
// Ownership: the report owns its bands, groups and components (references
// returned by the Add functions stay valid while the report lives); it does
// not own data sets. Thread-safety: none; fonts need a QGuiApplication.
// Failure: Generate() lets data-set errors and event exceptions through.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "report/document.h"

namespace data {
class DataSet;
class Field;
}  // namespace data

namespace report {

enum class Orientation { Portrait, Landscape };

// Paper and margins in inches. Paper is given as in portrait; landscape swaps it.
struct PageSetup {
  double paperWidth = 8.2708;  // A4
  double paperHeight = 11.6979;
  Orientation orientation = Orientation::Portrait;
  double marginTop = 0.25;
  double marginBottom = 0.25;
  double marginLeft = 0.5;
  double marginRight = 0.3;

  double Width() const;   // across, after orientation
  double Height() const;  // down, after orientation
  double PrintableWidth() const { return Width() - marginLeft - marginRight; }
  double PrintableHeight() const { return Height() - marginTop - marginBottom; }
};

class Band;
class Body;
class SubReport;
class Group;
class LayoutContext;
struct Rendered;
struct FieldCache;

// --- components ---------------------------------------------------------

class Component {
 public:
  Component(double left, double top, double width, double height);
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  double left, top, width, height;  // inches, in the band
  bool visible = true;
  FontSpec font;
  HAlign alignment = HAlign::Left;
  QColor color = Qt::black;
  // Width follows the text (from `left`, or ending at left + width when right-aligned).
  bool autoSize = false;
  // Runs before the component prints; it may change any member.
  std::function<void(Component&)> beforePrint;

 protected:
  friend class Generator;
  // Height in inches the component needs when its band stretches.
  virtual double NeededHeight(LayoutContext& ctx);
  virtual void Render(LayoutContext& ctx, double bandHeight, Rendered& out) = 0;
  // The text of text components, after events (for measuring).
  virtual QString Text(LayoutContext& ctx);
  void RenderText(LayoutContext& ctx, const QString& text, std::optional<double> number,
                  bool wordWrap, double heightInches, Rendered& out);
};

// Fixed text; "\n" breaks lines.
class Label : public Component {
 public:
  using Component::Component;
  QString text;
  bool wordWrap = false;

 protected:
  void Render(LayoutContext& ctx, double bandHeight, Rendered& out) override;
  QString Text(LayoutContext&) override { return text; }
};

// A field's value of the current row. Numbers use `displayFormat` with
// data::FormatFloat ("#,##0.00", "0.00"), dates data::FormatDate ("d mmm
// yyyy"); without a format the field's DisplayText(). Numbers carry `number`.
// With suppressRepeated a value equal to the one printed above it by this
// component stays blank, except at the top of a page.
class DBText : public Component {
 public:
  DBText(double left, double top, double width, double height, QString fieldName);
  ~DBText() override;
  QString fieldName;
  QString displayFormat;
  data::DataSet* dataSet = nullptr;  // null: the report's (or sub-report's) data set
  bool wordWrap = false;
  bool suppressRepeated = false;

 protected:
  void Render(LayoutContext& ctx, double bandHeight, Rendered& out) override;
  QString Text(LayoutContext& ctx) override;

 private:
  std::unique_ptr<FieldCache> cache_;  // the field found and the texts formatted before
};

// A calculated text: onCalc (when set) fills `text` (and `number` for a
// figure) each time it prints; events may also set them directly. With a
// number and a displayFormat the text is the formatted number.
class Variable : public Component {
 public:
  using Component::Component;
  QString text;
  std::optional<double> number;
  QString displayFormat;
  bool wordWrap = false;
  std::function<void(Variable&)> onCalc;

 protected:
  void Render(LayoutContext& ctx, double bandHeight, Rendered& out) override;
  QString Text(LayoutContext& ctx) override;
};

// Multi-line word-wrapped text; with `stretch` it grows to hold its lines
// (and its band with it when the band stretches).
class Memo : public Component {
 public:
  using Component::Component;
  QStringList lines;
  bool stretch = false;
  bool wordWrap = true;

 protected:
  double NeededHeight(LayoutContext& ctx) override;
  void Render(LayoutContext& ctx, double bandHeight, Rendered& out) override;
  QString Text(LayoutContext&) override { return lines.join(u'\n'); }
};

enum class SystemKind {
  PrintDateTime,  // the time Generate() started, through `format`
  PrintDate,
  PrintTime,
  PageNumber,  // "3"
  PageCount,   // "12"
  PageNOfM,    // "Page 3 of 12"
};

// Print date and time (format: data::FormatDateTime; defaults "dd/mm/yyyy
// hh:nn", "dd/mm/yyyy", "hh:nn") and page numbers.
class SystemVariable : public Component {
 public:
  SystemVariable(double left, double top, double width, double height, SystemKind kind);
  SystemKind kind;
  QString format;

  static QString PageText(SystemKind kind, int page, int pageCount);

 protected:
  void Render(LayoutContext& ctx, double bandHeight, Rendered& out) override;
  QString Text(LayoutContext& ctx) override;
};

enum class CalcKind { Sum, Count };

// A sum or count over the detail rows of its report (or sub-report): of the
// field `fieldName`, or of `value` when set (nullopt: no value, not counted).
// It restarts when `resetGroup` starts a new group (null: over the whole
// report). Count counts the rows with a value.
class Calc : public Component {
 public:
  Calc(double left, double top, double width, double height, CalcKind kind);
  ~Calc() override;
  CalcKind kind;
  QString fieldName;
  std::function<std::optional<double>()> value;
  data::DataSet* dataSet = nullptr;  // null: the report's data set
  Group* resetGroup = nullptr;
  QString displayFormat;  // data::FormatFloat; empty: the shortest text

  double Result() const { return result_; }

 protected:
  friend class Generator;
  void Reset() { result_ = 0; }
  void Accumulate(LayoutContext& ctx);
  void Render(LayoutContext& ctx, double bandHeight, Rendered& out) override;
  QString Text(LayoutContext& ctx) override;

 private:
  double result_ = 0;
  std::unique_ptr<FieldCache> cache_;
};

// A line along the top edge of its rectangle, or its left edge when vertical.
class Line : public Component {
 public:
  using Component::Component;
  bool vertical = false;
  double weight = 0.75;  // points
  LineStyle style = LineStyle::Solid;
  bool toBandBottom = false;  // vertical: down to the bottom of the printed band

 protected:
  void Render(LayoutContext& ctx, double bandHeight, Rendered& out) override;
};

// A rectangle: outline of penWidth points (0: none), filled or hatched.
class Shape : public Component {
 public:
  using Component::Component;
  double penWidth = 0.75;
  LineStyle penStyle = LineStyle::Solid;
  QColor penColor = Qt::black;
  FillPattern fill = FillPattern::None;
  QColor fillColor = Qt::black;
  bool toBandBottom = false;

 protected:
  void Render(LayoutContext& ctx, double bandHeight, Rendered& out) override;
};

class Image : public Component {
 public:
  using Component::Component;
  QImage image;

 protected:
  void Render(LayoutContext& ctx, double bandHeight, Rendered& out) override;
};

// --- bands, groups, bodies ----------------------------------------------

class Band {
 public:
  Band();
  ~Band();
  Band(const Band&) = delete;
  Band& operator=(const Band&) = delete;

  double height = 0;  // inches; set it for every band that prints something
  bool visible = true;
  bool stretch = false;
  bool keepTogether = false;  // never cut across pages when it fits on one
  std::function<void(Band&)> beforePrint;
  std::function<void(Band&)> afterPrint;

  Label& AddLabel(double left, double top, double width, double height, const QString& text);
  DBText& AddDBText(double left, double top, double width, double height, const QString& fieldName);
  Variable& AddVariable(double left, double top, double width, double height);
  Memo& AddMemo(double left, double top, double width, double height,
                const QStringList& lines = {});
  SystemVariable& AddSystemVariable(double left, double top, double width, double height,
                                    SystemKind kind);
  Calc& AddCalc(double left, double top, double width, double height, CalcKind kind,
                const QString& fieldName = {});
  Line& AddLine(double left, double top, double width, double height);
  Shape& AddShape(double left, double top, double width, double height);
  Image& AddImage(double left, double top, double width, double height, const QImage& image);
  SubReport& AddSubReport(double left, double top, double width, double height);

  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

 private:
  template <class T>
  T& Adopt(std::unique_ptr<T> component);
  std::vector<std::unique_ptr<Component>> components_;
};

// A level of grouping. The break value is the field breakField of the data
// set, or breakValue() when set; a new group starts whenever it (or that of
// an enclosing group) changes from the row before.
class Group {
 public:
  QString breakField;
  std::function<QVariant()> breakValue;
  bool newPage = false;       // each group after the first starts a page
  bool keepTogether = false;  // moved whole to the next page when it fits there
  bool reprintHeader = true;  // header again under the page header of a page it runs onto

  Band& Header() { return header_; }
  Band& Footer() { return footer_; }

 private:
  Band header_;
  Band footer_;
};

// Data set, groups, detail and summary: what a report and a sub-report share.
class Body {
 public:
  Body();
  ~Body();
  Body(const Body&) = delete;
  Body& operator=(const Body&) = delete;

  data::DataSet* dataSet = nullptr;  // not owned
  Band& Detail() { return detail_; }
  Band& Summary() { return summary_; }
  // Groups, outermost first.
  Group& AddGroup();
  const std::vector<std::unique_ptr<Group>>& Groups() const { return groups_; }

 private:
  friend class Generator;
  Band detail_;
  Band summary_;
  std::vector<std::unique_ptr<Group>> groups_;
};

// A report printed inside a band (stretch the band to hold it): each time the
// band prints, the sub-report runs its own data set from First(). Linking it
// to the master row (a master source, a range set in an event) is the caller's.
class SubReport : public Component {
 public:
  SubReport(double left, double top, double width, double height);
  ~SubReport() override;
  Body& body() { return body_; }

 protected:
  double NeededHeight(LayoutContext& ctx) override;
  void Render(LayoutContext& ctx, double bandHeight, Rendered& out) override;

 private:
  Body body_;
  std::unique_ptr<Rendered> laidOut_;  // from NeededHeight, used by the Render that follows
};

class Report : public Printable, public Body {
 public:
  Report();
  ~Report() override;

  QString title;  // the document name
  PageSetup page;
  Band& Title() { return title_; }
  Band& PageHeader() { return pageHeader_; }
  Band& PageFooter() { return pageFooter_; }
  // Runs at the start of every Generate(), before anything prints.
  std::function<void(Report&)> beforeGenerate;
  // Runs as each page begins, before its page header prints.
  std::function<void(Report&)> onStartPage;

  Document Generate() override;

  // While generating: the print time; the page being filled (1-based).
  QDateTime PrintTime() const { return printTime_; }
  int PageNumber() const { return pageNumber_; }

 private:
  friend class Paginator;
  Band title_;
  Band pageHeader_;
  Band pageFooter_;
  QDateTime printTime_;
  int pageNumber_ = 0;
};

}  // namespace report
