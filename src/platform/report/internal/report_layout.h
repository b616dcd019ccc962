// Layout internals of report.h (private to the report layer).
//
// A band prints into a Rendered: its items in points relative to the band's
// top-left corner (x = 0 at the left margin), its height, and the heights at
// which it may be cut across pages. Each item has a Tag saying what placement
// still has to settle: page texts and repeated values.
//
// Generator walks a Body's data set and hands bands and group starts and ends
// to a Sink; Paginator is the sink that places them on pages, holding back a
// kept-together group until it is complete so it can move it whole.
#pragma once

#include <QFontMetricsF>
#include <QVariant>
#include <map>
#include <unordered_map>

#include "report/report.h"

namespace report {

struct Tag {
  enum class Kind { None, Page, Repeat };
  Kind kind = Kind::None;
  SystemKind system = SystemKind::PageNumber;  // Page
  const Component* component = nullptr;        // Repeat
};

struct Rendered {
  double height = 0;  // points
  bool keepTogether = false;
  std::vector<Item> items;
  std::vector<Tag> tags;     // one per item
  std::vector<double> cuts;  // ascending, inside (0, height)

  void Add(Item item, Tag tag = {});
  // Appends `other` moved down by dy and right by dx.
  void Append(const Rendered& other, double dx, double dy);
};

// The top and bottom of an item, in points.
std::pair<double, double> VerticalExtent(const Item& item);
void MoveItem(Item& item, double dx, double dy);
// Cuts `r` at `at`: the part below goes to the result (moved up), `r` keeps the rest.
Rendered CutAt(Rendered& r, double at);

// What a component found and formatted before. Field() gives the field of
// `name`, reusing the one found last time after a cheap check (events may
// reopen a data set or rename the component's field). Text() gives the text
// of a number or date in `format`, as data::FormatFloat or FormatDate give
// it: a report prints few distinct figures and dates many times over.
struct FieldCache {
  data::Field& Field(data::DataSet& ds, const QString& name);
  QString Text(const QString& format, double number);
  QString Text(const QString& format, const QDate& date);

 private:
  QString& Slot(const QString& format, int kind, quint64 key);

  data::DataSet* dataSet_ = nullptr;
  data::Field* field_ = nullptr;
  int index_ = -1;
  QString name_;       // as asked for
  QString fieldName_;  // of field_
  QString format_;
  int kind_ = 0;  // 1: numbers, 2: dates
  std::unordered_map<quint64, QString> texts_;
};

class LayoutContext {
 public:
  explicit LayoutContext(Report& report);

  Report& report;
  data::DataSet* dataSet = nullptr;  // of the body printing now
  QDateTime printTime;
  int run = 0;  // distinguishes Generate() calls (field caches)

  // Text metrics in points.
  double TextWidth(const FontSpec& font, const QString& text);
  double LineHeight(const FontSpec& font);
  // The lines `text` wraps into at `width` points ("\n" always breaks).
  QStringList WrapLines(const FontSpec& font, const QString& text, double width);

  // An empty printed band, reusing the room of one placed before (a report
  // prints thousands of bands of much the same size).
  Rendered NewRendered();
  void Recycle(Rendered band);

  // Values read while the sums take in one row, so that several sums of one
  // field read it once. Forget them before and after, and whenever code
  // that may move a data set runs.
  QVariant RowValue(const data::Field& field);
  void ForgetRowValues() { rowValues_.clear(); }

 private:
  std::vector<std::pair<const data::Field*, QVariant>> rowValues_;
  std::vector<Rendered> spare_;
  const QFontMetricsF& Metrics(const FontSpec& font);
  std::map<QString, std::unique_ptr<QFontMetricsF>> metrics_;
};

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void PrintBand(Rendered band) = 0;
  virtual void GroupStart(const Group& group, std::optional<Rendered> header) = 0;
  virtual void GroupEnd(const Group& group) = 0;
};

class Generator {
 public:
  // Prints `band` (events, stretching, components); nullopt when it is left out.
  static std::optional<Rendered> PrintBand(LayoutContext& ctx, Band& band);
  // Runs `body` over its data set into `sink`; `extra` bands' calculations
  // (page header and footer) run with the body's rows.
  static void Run(LayoutContext& ctx, Body& body, Sink& sink, const std::vector<Band*>& extra);
};

// Sink of a sub-report: stacks the bands into one Rendered, cut between them.
class StackSink : public Sink {
 public:
  Rendered result;
  void PrintBand(Rendered band) override;
  void GroupStart(const Group&, std::optional<Rendered> header) override;
  void GroupEnd(const Group&) override {}
};

}  // namespace report
