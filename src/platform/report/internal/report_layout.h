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
#include <map>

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

 private:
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
