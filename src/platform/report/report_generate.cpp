// Generating a body's bands over its data set, and the printed-band helpers.
#include <QVarLengthArray>
#include <algorithm>

#include "data/dataset.h"
#include "data/field.h"
#include "report/internal/report_layout.h"

namespace report {

// --- printed bands

void Rendered::Add(Item item, Tag tag) {
  // Tags run parallel to items: tags[i] belongs to items[i], and Append, CutAt and Place index
  // both with one counter. Adding to one list alone would shift the tags of the items after it.
  items.push_back(std::move(item));
  tags.push_back(tag);
}

void MoveItem(Item& item, double dx, double dy) {
  std::visit(
      [&](auto& it) {
        using T = std::decay_t<decltype(it)>;
        if constexpr (std::is_same_v<T, LineItem>) {
          it.from += QPointF(dx, dy);
          it.to += QPointF(dx, dy);
        } else {
          it.rect.translate(dx, dy);
        }
      },
      item);
}

// A line may be drawn in either direction, so its ends are ordered here: from y 30 to y 10 gives
// {10, 30}.
std::pair<double, double> VerticalExtent(const Item& item) {
  return std::visit(
      [](const auto& it) -> std::pair<double, double> {
        using T = std::decay_t<decltype(it)>;
        if constexpr (std::is_same_v<T, LineItem>) {
          return {std::min(it.from.y(), it.to.y()), std::max(it.from.y(), it.to.y())};
        } else {
          return {it.rect.top(), it.rect.bottom()};
        }
      },
      item);
}

// Copies the items, so `other` stays usable. The height is left to the caller, as
// StackSink::PrintBand does.
void Rendered::Append(const Rendered& other, double dx, double dy) {
  for (size_t i = 0; i < other.items.size(); ++i) {
    Item item = other.items[i];
    MoveItem(item, dx, dy);
    Add(std::move(item), other.tags[i]);
  }
  for (double cut : other.cuts) cuts.push_back(cut + dy);
  // PlaceBody keeps the last cut that fits, which is the lowest one only while the cuts ascend.
  std::sort(cuts.begin(), cuts.end());
}

namespace {

constexpr double kEpsilon = 0.01;

// The part of a line or rectangle crossing `at` that lies below it (moved up);
// `item` keeps the part above.
Item SplitCrossing(Item& item, double at) {
  Item below = item;
  std::visit(
      [&](auto& top) {
        using T = std::decay_t<decltype(top)>;
        auto& bottom = std::get<T>(below);
        if constexpr (std::is_same_v<T, LineItem>) {
          // A line drawn upwards has its lower end in `from`, so the end to shorten depends on the
          // direction.
          const bool down = top.from.y() <= top.to.y();
          QPointF& upper_end = down ? top.to : top.from;
          QPointF& lower_start = down ? bottom.from : bottom.to;
          upper_end.setY(at);
          lower_start.setY(at);
        } else if constexpr (std::is_same_v<T, RectItem>) {
          bottom.rect.setTop(at);
          top.rect.setBottom(at);
        }
      },
      item);
  MoveItem(below, 0, -at);
  return below;
}

}  // namespace

// Leaves the part above `at` in `r` and returns the part below, measured from its own top. With
// height 100 and `at` 60, a rectangle from 40 to 80 becomes 40 to 60 in `r` and 0 to 20 in the
// result, and the heights are 60 and 40.
Rendered CutAt(Rendered& r, double at) {
  Rendered upper, lower;
  upper.keepTogether = lower.keepTogether = r.keepTogether;
  for (size_t i = 0; i < r.items.size(); ++i) {
    Item& item = r.items[i];
    const auto [y0, y1] = VerticalExtent(item);
    const bool crossing = y0 < at - kEpsilon && y1 > at + kEpsilon;
    // Text and images are not split: one that crosses the cut goes whole to the upper part, since
    // its top lies above `at`.
    if (crossing && !std::holds_alternative<TextItem>(item) &&
        !std::holds_alternative<ImageItem>(item)) {
      // SplitCrossing also shortens `item` in place, so it has to run before the item is moved
      // into `upper`.
      lower.Add(SplitCrossing(item, at), r.tags[i]);
      upper.Add(std::move(item), r.tags[i]);
    } else if (y0 < at - kEpsilon) {
      upper.Add(std::move(item), r.tags[i]);
    } else {
      MoveItem(item, 0, -at);
      lower.Add(std::move(item), r.tags[i]);
    }
  }
  // A cut at `at` itself goes to neither part, so the lower part does not start with a cut at
  // height 0. Cuts 30, 60 and 90 split at 60 leave 30 above and 30 below.
  for (double cut : r.cuts) {
    if (cut < at - kEpsilon) upper.cuts.push_back(cut);
    if (cut > at + kEpsilon) lower.cuts.push_back(cut - at);
  }
  upper.height = at;
  lower.height = std::max(0.0, r.height - at);
  r = std::move(upper);
  return lower;
}

// --- bands

std::optional<Rendered> Generator::PrintBand(LayoutContext& ctx, Band& band) {
  // The handler runs before `visible` is read, so it can still hide or show the band. A hidden
  // band gives nullopt and its afterPrint is not called.
  if (band.beforePrint) band.beforePrint(band);
  if (!band.visible) return std::nullopt;
  // All component handlers run before anything is measured or rendered, so a height never rests on
  // a component that a later handler changes.
  QVarLengthArray<Component*, 32> shown;
  for (const auto& c : band.Components()) {
    if (c->beforePrint) c->beforePrint(*c);
    if (c->visible) shown.push_back(c.get());
  }
  double height = Inches(band.height);
  // A stretching band only grows: with height 1.0 and a component at top 0.5 that needs 0.8, it
  // becomes 1.3 inches high.
  if (band.stretch) {
    for (Component* c : shown) height = std::max(height, Inches(c->top + c->NeededHeight(ctx)));
  }
  Rendered out = ctx.NewRendered();
  out.height = height;
  out.keepTogether = band.keepTogether;
  out.items.reserve(shown.size());
  out.tags.reserve(shown.size());
  for (Component* c : shown) c->Render(ctx, height, out);
  if (band.afterPrint) band.afterPrint(band);
  return out;
}

void StackSink::PrintBand(Rendered band) {
  // The seam between two stacked bands is a place to cut; the first band gets none above it. Bands
  // of 20 and 30 give a cut at 20 and a height of 50.
  if (!result.items.empty() || result.height > 0) result.cuts.push_back(result.height);
  result.Append(band, 0, result.height);
  result.height += band.height;
}

void StackSink::GroupStart(const Group&, std::optional<Rendered> header) {
  if (header) PrintBand(std::move(*header));
}

// --- a body over its data set

namespace {

void CollectCalcs(Band& band, std::vector<Calc*>& out) {
  for (const auto& c : band.Components()) {
    if (auto* calc = dynamic_cast<Calc*>(c.get())) out.push_back(calc);
  }
}

QVariant BreakValue(const Group& group, data::DataSet& ds, FieldCache& cache) {
  // The callback wins over the field. With neither, each row gives the same invalid value, so the
  // group causes no break of its own.
  if (group.breakValue) return group.breakValue();
  if (group.breakField.isEmpty()) return {};
  return cache.Field(ds, group.breakField).AsVariant();
}

}  // namespace

void Generator::Run(LayoutContext& ctx, Body& body, Sink& sink, const std::vector<Band*>& extra) {
  std::vector<Calc*> calcs;
  CollectCalcs(body.detail_, calcs);
  CollectCalcs(body.summary_, calcs);
  for (const auto& g : body.groups_) {
    CollectCalcs(g->Header(), calcs);
    CollectCalcs(g->Footer(), calcs);
  }
  // The extra bands are not printed here; their sums are only reset and accumulated along with the
  // body's.
  for (Band* band : extra) CollectCalcs(*band, calcs);
  for (Calc* calc : calcs) calc->Reset();

  // The sums take in the current row.
  auto accumulate = [&] {
    ctx.ForgetRowValues();
    for (Calc* calc : calcs) calc->Accumulate(ctx);
    ctx.ForgetRowValues();
  };
  auto print = [&](Band& band) {
    if (auto r = PrintBand(ctx, band)) sink.PrintBand(std::move(*r));
  };
  data::DataSet* ds = body.dataSet;
  // Without a data set the detail prints once, then the summary, and groups are left out.
  if (!ds) {
    accumulate();
    print(body.detail_);
    print(body.summary_);
    return;
  }

  const auto& groups = body.groups_;
  const size_t levels = groups.size();
  // Per row, the first level whose break value differs from the row before
  // (`levels` when none): all that grouping needs of the values.
  std::vector<size_t> changes;
  if (!groups.empty()) {
    std::vector<FieldCache> fields(levels);
    std::vector<QVariant> previous(levels), current(levels);
    // A first pass over the rows finds the breaks, because a footer must print before the row that
    // ends its group is reached. With two levels, rows (A,1), (A,2), (B,2) give 0, 1, 0: a change
    // at an outer level restarts the inner ones even when their values are equal.
    ds->ForEachRow([&] {
      for (size_t g = 0; g < levels; ++g) current[g] = BreakValue(*groups[g], *ds, fields[g]);
      size_t first = 0;
      while (first < levels && current[first] == previous[first]) ++first;
      changes.push_back(first);
      std::swap(previous, current);
    });
  }
  const size_t rows = changes.size();
  ds->First();
  // `changes` stays empty without groups, so that case runs until Eof instead. A grouped data set
  // with no rows prints just the summary.
  for (size_t i = 0; groups.empty() ? !ds->Eof() : i < rows; ++i) {
    // With groups the data set moves on only here, so the footers and the summary still see the
    // last row they cover.
    if (i > 0 && !groups.empty()) ds->Next();
    const size_t start = i == 0 || groups.empty() ? 0 : changes[i];
    for (size_t g = start; g < levels; ++g) {
      // Sums tied to this group restart before its header prints.
      for (Calc* calc : calcs) {
        if (calc->resetGroup == groups[g].get()) calc->Reset();
      }
      sink.GroupStart(*groups[g], PrintBand(ctx, groups[g]->Header()));
    }
    accumulate();
    print(body.detail_);
    // Closes the levels that the next row reopens, or all of them after the last row.
    const size_t end = groups.empty() || i + 1 == rows ? 0 : changes[i + 1];
    // Counts down from the innermost level to `end` inclusive; testing before the decrement keeps
    // the unsigned index from wrapping at 0.
    for (size_t g = levels; g-- > end;) {
      print(groups[g]->Footer());
      sink.GroupEnd(*groups[g]);
    }
    if (groups.empty()) ds->Next();
  }
  print(body.summary_);
}

}  // namespace report
