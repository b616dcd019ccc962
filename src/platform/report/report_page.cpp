// Placing printed bands on pages: page header and footer, new pages for
// groups, kept-together groups, cut bands, page numbers.
#include <map>

#include "report/internal/report_layout.h"

namespace report {
namespace {

constexpr double kEpsilon = 0.01;

}  // namespace

// Takes the bands from Generator::Run and places them at once, or holds them as events while a
// kept-together group is open and replays them when it ends. Begin must come first, as Place needs
// a page, and Finish last, as it moves the document out.
class Paginator : public Sink {
 public:
  Paginator(LayoutContext& ctx, Report& report) : ctx_(ctx), report_(report) {}

  void Begin() {
    NewPage();
    // The title does not count as body, so the page stays fresh and a first group with `newPage`
    // starts under the title instead of leaving it alone on a page.
    if (auto title = Generator::PrintBand(ctx_, report_.Title())) Place(std::move(*title), false);
  }

  void PrintBand(Rendered band) override {
    if (buffering_) {
      held_.push_back(Event{Event::kBand, nullptr, std::move(band)});
    } else {
      PlaceBody(std::move(band));
    }
  }

  void GroupStart(const Group& group, std::optional<Rendered> header) override {
    // Only the outermost kept group starts the buffering; groups inside it just raise the depth,
    // and the held events go out when the depth is back at 0.
    if (!buffering_ && group.keepTogether) {
      buffering_ = true;
      depth_ = 0;
    }
    if (buffering_) {
      ++depth_;
      held_.push_back(Event{Event::kStart, &group, std::move(header)});
      return;
    }
    StartGroup(group, std::move(header), 0);
  }

  void GroupEnd(const Group& group) override {
    if (!buffering_) {
      open_.pop_back();
      return;
    }
    held_.push_back(Event{Event::kEnd, &group, std::nullopt});
    if (--depth_ > 0) return;
    buffering_ = false;
    std::vector<Event> events = std::move(held_);
    held_.clear();
    Replay(events);
  }

  Document Finish() {
    // NewPage ends each page but the last, which gets its footer here.
    EndPage();
    const int count = int(doc_.pages.size());
    // The number of pages is known only now, so the texts that Place noted are filled in. The
    // stored indices still hold because items are only appended to a page.
    for (const auto& [page, item, kind] : pageCounts_) {
      std::get<TextItem>(doc_.pages[size_t(page)].items[size_t(item)]).text =
          SystemVariable::PageText(kind, page + 1, count);
    }
    doc_.title = report_.title;
    return std::move(doc_);
  }

 private:
  // `group` is null for kBand; `band` is the header for kStart, if there is one, and empty for
  // kEnd.
  struct Event {
    enum Kind { kBand, kStart, kEnd } kind;
    const Group* group;
    std::optional<Rendered> band;
  };
  struct OpenGroup {
    const Group* group;
    std::optional<Rendered> header;
  };

  double Bottom() const {
    const PageSetup& p = report_.page;
    return Inches(p.Height() - p.marginBottom) - Inches(report_.PageFooter().height);
  }

  // Room on a page that is new: under the page header and the reprinted headers.
  double FreshRoom() const {
    // With the bottom at 720, a top margin of 72, a page header of 36 and one reprinted header of
    // 20, the room is 592.
    double used = headerHeight_;
    for (const OpenGroup& g : open_) {
      if (g.group->reprintHeader && g.header) used += g.header->height;
    }
    return Bottom() - Inches(report_.page.marginTop) - used;
  }

  void NewPage() {
    // The old page's footer prints before the new page is added and the number changes, since
    // Place writes to the last page.
    if (!doc_.pages.empty()) EndPage();
    Page page;
    page.size = QSizeF(Inches(report_.page.Width()), Inches(report_.page.Height()));
    doc_.pages.push_back(std::move(page));
    // Set before the handler and the page header run, so both see the new number.
    report_.pageNumber_ = int(doc_.pages.size());
    if (report_.onStartPage) report_.onStartPage(report_);
    y_ = Inches(report_.page.marginTop);
    headerHeight_ = 0;
    if (auto header = Generator::PrintBand(ctx_, report_.PageHeader())) {
      headerHeight_ = header->height;
      Place(std::move(*header), false);
    }
    for (const OpenGroup& g : open_) {
      // Places a copy; the header in `open_` is needed again on later pages.
      if (g.group->reprintHeader && g.header) Place(*g.header, false);
    }
    fresh_ = true;
    // Forgets the repeated values, so the first one on the new page shows again.
    lastShown_.clear();
  }

  void EndPage() {
    auto footer = Generator::PrintBand(ctx_, report_.PageFooter());
    if (!footer) return;
    const double bottom = Inches(report_.page.Height() - report_.page.marginBottom);
    // A footer that stretched starts higher, so its lower edge stays on the bottom margin.
    y_ = bottom - std::max(footer->height, Inches(report_.PageFooter().height));
    Place(std::move(*footer), false);
  }

  // Puts `band` at the current position and moves down; settles its tags.
  void Place(Rendered band, bool body) {
    Page& page = doc_.pages.back();
    const double x = Inches(report_.page.marginLeft);
    const int page_index = int(doc_.pages.size()) - 1;
    for (size_t i = 0; i < band.items.size(); ++i) {
      Item& item = band.items[i];
      MoveItem(item, x, y_);
      const Tag& tag = band.tags[i];
      if (tag.kind == Tag::Kind::Page) {
        auto& text = std::get<TextItem>(item);
        if (tag.system == SystemKind::PageNumber) {
          text.text = QString::number(page_index + 1);
        } else {
          // The item is appended below, so the present size is the index it will get.
          pageCounts_.push_back({page_index, int(page.items.size()), tag.system});
        }
      } else if (tag.kind == Tag::Kind::Repeat) {
        auto& text = std::get<TextItem>(item);
        // The first text of a component on a page is shown, an equal one after it is blanked, and
        // a different one is shown and remembered: A, A, B, A prints as A, blank, B, A.
        auto [it, added] = lastShown_.try_emplace(tag.component, text.text);
        if (!added) {
          if (it->second == text.text) {
            text.text.clear();
          } else {
            it->second = text.text;
          }
        }
      }
      page.items.push_back(std::move(item));
    }
    y_ += band.height;
    if (body) fresh_ = false;
    ctx_.Recycle(std::move(band));
  }

  // A body band: on this page when it fits, else cut or moved to the next.
  void PlaceBody(Rendered band) {
    for (;;) {
      const double room = Bottom() - y_;
      if (band.height <= room + kEpsilon) return Place(std::move(band), true);
      // A band to be kept whole is cut only when even a fresh page could not hold it.
      const bool may_cut = !band.keepTogether || band.height > FreshRoom() + kEpsilon;
      double cut = 0;
      if (may_cut) {
        for (double c : band.cuts) {
          // Cuts ascend, so the last match is the lowest that fits. Leaving out cuts near 0 makes
          // each rest shorter than the band before it, so the loop ends.
          if (c <= room + kEpsilon && c > kEpsilon) cut = c;
        }
      }
      if (cut > 0) {
        Rendered rest = CutAt(band, cut);
        Place(std::move(band), true);
        band = std::move(rest);
        NewPage();
        continue;
      }
      // Without this return, a band that neither fits nor can be cut would ask for new pages
      // forever.
      if (fresh_) return Place(std::move(band), true);  // taller than any page: runs over
      NewPage();
    }
  }

  void StartGroup(const Group& group, std::optional<Rendered> header, double keptHeight) {
    if (group.newPage && !fresh_) {
      // A kept group moves to a new page only if it fits there whole; a taller one starts here and
      // breaks as it goes.
      NewPage();
    } else if (group.keepTogether && !fresh_ && keptHeight > Bottom() - y_ + kEpsilon &&
               keptHeight <= FreshRoom() + kEpsilon) {
      NewPage();
    }
    // Places a copy, as the header is kept for reprinting. The group is opened only afterwards, so
    // a page break while placing the header does not print it twice.
    if (header) PlaceBody(*header);
    open_.push_back(OpenGroup{&group, std::move(header)});
  }

  // Height of the held group starting at events[from].
  static double HeldHeight(const std::vector<Event>& events, size_t from) {
    double total = 0;
    int depth = 0;
    for (size_t i = from; i < events.size(); ++i) {
      const Event& e = events[i];
      if (e.band) total += e.band->height;
      if (e.kind == Event::kStart) ++depth;
      if (e.kind == Event::kEnd && --depth == 0) break;
    }
    return total;
  }

  void Replay(std::vector<Event>& events) {
    for (size_t i = 0; i < events.size(); ++i) {
      Event& e = events[i];
      switch (e.kind) {
        case Event::kBand:
          PlaceBody(std::move(*e.band));
          break;
        case Event::kStart: {
          // Measured before the header is moved out of the event. Each kept group inside is
          // measured by itself, so an inner one can stay whole when the outer one is too tall.
          const double held = e.group->keepTogether ? HeldHeight(events, i) : 0;
          StartGroup(*e.group, std::move(e.band), held);
          break;
        }
        case Event::kEnd:
          open_.pop_back();
          break;
      }
    }
  }

  struct PageCount {
    int page;
    int item;
    SystemKind kind;
  };

  LayoutContext& ctx_;
  Report& report_;
  Document doc_;
  // Top of the next band, in points from the top of the page.
  double y_ = 0;
  double headerHeight_ = 0;
  // True until a body band is placed on the page; headers and the title leave it set.
  bool fresh_ = true;
  bool buffering_ = false;
  int depth_ = 0;
  std::vector<Event> held_;
  // Outermost group first, which is the order their headers are reprinted in.
  std::vector<OpenGroup> open_;
  std::vector<PageCount> pageCounts_;
  std::map<const Component*, QString> lastShown_;
};

Document Report::Generate() {
  LayoutContext ctx(*this);
  // Read once, so the report and its layout context share one print time.
  printTime_ = QDateTime::currentDateTime();
  ctx.printTime = printTime_;
  ctx.dataSet = dataSet;
  pageNumber_ = 0;
  if (beforeGenerate) beforeGenerate(*this);
  Paginator paginator(ctx, *this);
  paginator.Begin();
  // Page header, page footer and title are printed by the paginator; they are passed on so that
  // their sums follow the rows.
  Generator::Run(ctx, *this, paginator, {&pageHeader_, &pageFooter_, &title_});
  return paginator.Finish();
}

}  // namespace report
