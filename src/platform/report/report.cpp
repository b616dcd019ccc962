// Components, bands and the measuring context of report.h.
#include "report/report.h"

#include <QTextLayout>
#include <bit>

#include "data/dataset.h"
#include "data/field.h"
#include "data/format.h"
#include "report/internal/report_layout.h"
#include "report/paint.h"

namespace report {
namespace {

// Metrics are taken at kMeasureScale times the size on a 72 dpi device, so
// that one unit is a point and hinting hardly rounds the widths.
constexpr double kMeasureScale = 16.0;

// Built once, on first use, and shared by all measuring. Fonts, metrics and text layouts must use
// this same device, or wrapped lines and measured widths would disagree.
const QImage& MeasureDevice() {
  static const QImage device = [] {
    QImage image(1, 1, QImage::Format_RGB32);
    // Qt takes the resolution in dots per metre: 72 / 0.0254 is 2834.6, rounded to 2835.
    const int dots_per_meter = qRound(72.0 / 0.0254);
    image.setDotsPerMeterX(dots_per_meter);
    image.setDotsPerMeterY(dots_per_meter);
    return image;
  }();
  return device;
}

// A 10 point font is measured as one of 160, so whatever is measured with it must be divided by
// kMeasureScale to get points.
QFont MeasureFont(const FontSpec& style) { return ToQFont(style, kMeasureScale); }

// Two specs share metrics only if family, size and all three style flags agree; a bold 10 point
// Arial gives "Arial|10|100".
QString FontKey(const FontSpec& f) {
  return QStringLiteral("%1|%2|%3%4%5")
      .arg(f.family)
      .arg(f.pointSize)
      .arg(int(f.bold))
      .arg(int(f.italic))
      .arg(int(f.underline));
}

bool IsNumeric(const data::Field& field) {
  return field.DataType() == data::FieldType::kInteger ||
         field.DataType() == data::FieldType::kFloat;
}

// Field::AsFloat of a value read from `field`, without reading it again.
double AsFloat(const data::Field& field, const QVariant& value) {
  // For other types the field itself converts, so it must still be on the row `value` was read
  // from.
  return IsNumeric(field) ? value.toDouble() : field.AsFloat();
}

// The text and number of `field` on the current row: its DisplayText()
// without a format; with one, a number through data::FormatFloat, a date
// through data::FormatDate, anything else as AsString(). Null: no text.
QString FieldText(data::Field& field, const QString& format, FieldCache& cache,
                  std::optional<double>* number = nullptr) {
  // Only the display text is wanted here, so the value need not be read as a variant.
  if (format.isEmpty() && !(number && IsNumeric(field))) return field.DisplayText();
  const QVariant value = field.AsVariant();
  // A null leaves *number unset, so the item carries no figure rather than a zero.
  if (!value.isValid()) return {};
  if (IsNumeric(field)) {
    const double v = value.toDouble();
    // Set even without a format: the item then shows DisplayText() but still carries the figure.
    if (number) *number = v;
    return format.isEmpty() ? field.DisplayText() : cache.Text(format, v);
  }
  if (field.DataType() == data::FieldType::kDate) return cache.Text(format, value.toDate());
  return field.AsString();
}

// Distinct texts a component keeps (some 100 bytes each): enough for every
// date of several decades.
constexpr size_t kMaxCachedTexts = 16384;

}  // namespace

// --- what components found and formatted before

data::Field& FieldCache::Field(data::DataSet& ds, const QString& name) {
  // The field found last time is still the data set's, at the same place, and
  // has the name it had: it is the one FieldByName would give.
  if (dataSet_ == &ds && index_ >= 0 && name == name_ && index_ < ds.FieldCount() &&
      &ds.FieldAt(index_) == field_ && field_->FieldName() == fieldName_) {
    // The order of the checks matters: field_ is dereferenced only once its address has matched a
    // field the data set holds now.
    return *field_;
  }
  data::Field& field = ds.FieldByName(name);
  dataSet_ = &ds;
  field_ = &field;
  // The index lets the next call check the field without a search by name. Both names are kept:
  // name_ reveals a different request, fieldName_ a field renamed since.
  index_ = field.Index();
  name_ = name;
  fieldName_ = field.FieldName();
  return field;
}

// Finds the text for `key`, or a new null string that the caller fills. The table holds one kind
// and one format at a time, so the key needs neither. The reference is good only until the next
// call, which may clear the table.
QString& FieldCache::Slot(const QString& format, int kind, quint64 key) {
  if (kind != kind_ || format != format_) {
    texts_.clear();
    kind_ = kind;
    format_ = format;
  } else if (texts_.size() >= kMaxCachedTexts && !texts_.count(key)) {
    // A full table is emptied as a whole instead of tracking which texts are old; a key already
    // present is still served.
    texts_.clear();
  }
  return texts_[key];
}

QString FieldCache::Text(const QString& format, double number) {
  // The bit pattern is the key, so equality is exact: 0.0 and -0.0 get separate texts, and a NaN
  // finds its own entry again.
  QString& text = Slot(format, 1, std::bit_cast<quint64>(number));
  // Null means not formatted yet. An empty but non-null result counts as filled.
  if (text.isNull()) text = data::FormatFloat(format, number);
  return text;
}

QString FieldCache::Text(const QString& format, const QDate& date) {
  // An invalid date has no day to serve as a key, so it bypasses the table.
  if (!date.isValid()) return data::FormatDate(format, date);
  QString& text = Slot(format, 2, quint64(date.toJulianDay()));
  if (text.isNull()) text = data::FormatDate(format, date);
  return text;
}

// --- page setup

double PageSetup::Width() const {
  // A4 in landscape is 11.6979 inches across and 8.2708 down.
  return orientation == Orientation::Portrait ? paperWidth : paperHeight;
}
double PageSetup::Height() const {
  return orientation == Orientation::Portrait ? paperHeight : paperWidth;
}

// --- measuring

LayoutContext::LayoutContext(Report& r) : report(r) {}

const QFontMetricsF& LayoutContext::Metrics(const FontSpec& font) {
  auto& slot = metrics_[FontKey(font)];
  // Held through a pointer, so a reference handed out earlier stays valid when more fonts are
  // added.
  if (!slot) slot = std::make_unique<QFontMetricsF>(MeasureFont(font), &MeasureDevice());
  return *slot;
}

// Hands out a recycled band when there is one, so that storage its lists still hold can be filled
// again. It comes back as Recycle() left it, hence the clearing there.
Rendered LayoutContext::NewRendered() {
  if (spare_.empty()) return {};
  Rendered band = std::move(spare_.back());
  spare_.pop_back();
  return band;
}

void LayoutContext::Recycle(Rendered band) {
  constexpr size_t kSpare = 4;
  // At most four bands are kept; a further one is simply freed on return.
  if (spare_.size() >= kSpare) return;
  // Every member must be reset here, since NewRendered() does not clear: a leftover cut or tag
  // would turn up in an unrelated band.
  band.height = 0;
  band.keepTogether = false;
  band.items.clear();
  band.tags.clear();
  band.cuts.clear();
  spare_.push_back(std::move(band));
}

// Reads a field once per row, however many Calcs use it; the field's address is the key. The
// values hold for one row only and must be forgotten before the next.
QVariant LayoutContext::RowValue(const data::Field& field) {
  for (const auto& [f, value] : rowValues_) {
    if (f == &field) return value;
  }
  rowValues_.emplace_back(&field, field.AsVariant());
  return rowValues_.back().second;
}

// Width in points of the widest line; 1600 measured units make 100 points. Empty text splits into
// one empty line and gives 0.
double LayoutContext::TextWidth(const FontSpec& font, const QString& text) {
  double widest = 0;
  for (const QString& line : text.split(u'\n')) {
    widest = std::max(widest, Metrics(font).horizontalAdvance(line));
  }
  return widest / kMeasureScale;
}

double LayoutContext::LineHeight(const FontSpec& font) {
  return Metrics(font).lineSpacing() / kMeasureScale;
}

// Splits text into the lines it takes at `width` points. Memo uses it both to size and to print,
// so the two agree on the number of lines. Empty text has no lines at all.
QStringList LayoutContext::WrapLines(const FontSpec& font, const QString& text, double width) {
  QStringList out;
  if (text.isEmpty()) return out;
  const QFont qfont = MeasureFont(font);
  for (const QString& paragraph : text.split(u'\n')) {
    if (paragraph.isEmpty()) {
      // A blank line in the text keeps its place and takes up a line's height.
      out.append(QString());
      continue;
    }
    QTextLayout layout(paragraph, qfont, &MeasureDevice());
    QTextOption option;
    // Breaks between words, and inside a word only when it is too long for a line by itself.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // The layout works in measured units: 144 points become 2304. The width must be set before
      // the line's start and length are read, because it decides how much text the line takes.
      line.setLineWidth(width * kMeasureScale);
      QString piece = paragraph.mid(line.textStart(), line.textLength());
      while (piece.endsWith(u' ')) piece.chop(1);
      // Spaces at the break are gone by now; they would shift right-aligned and centred lines.
      out.append(piece);
    }
    layout.endLayout();
  }
  return out;
}

// --- components

Component::Component(double l, double t, double w, double h)
    : left(l), top(t), width(w), height(h) {}
Component::~Component() = default;

double Component::NeededHeight(LayoutContext&) { return height; }
QString Component::Text(LayoutContext&) { return {}; }

// Adds exactly one item, even for empty text; callers that tag it through out.tags.back() depend
// on that.
void Component::RenderText(LayoutContext& ctx, const QString& text, std::optional<double> number,
                           bool wordWrap, double heightInches, Rendered& out) {
  QRectF rect(Inches(left), Inches(top), Inches(width), Inches(heightInches));
  if (autoSize) {
    // One point more than measured, so that rounding does not leave the text short of room.
    const double w = ctx.TextWidth(font, text) + 1.0;
    // The moves come before setWidth() because they need the full rectangle. With edges at 72 and
    // 216 and w = 51, right alignment starts at 165 and still ends at 216; centring starts at
    // 118.5.
    if (alignment == HAlign::Right) rect.moveLeft(rect.right() - w);
    if (alignment == HAlign::Center) rect.moveLeft(rect.center().x() - w / 2);
    rect.setWidth(w);
  }
  TextItem item;
  item.rect = rect;
  item.text = text;
  item.font = font;
  item.align = alignment;
  item.wordWrap = wordWrap;
  item.color = color;
  item.number = number;
  out.Add(std::move(item));
}

void Label::Render(LayoutContext& ctx, double, Rendered& out) {
  RenderText(ctx, text, std::nullopt, wordWrap, height, out);
}

DBText::DBText(double l, double t, double w, double h, QString name)
    : Component(l, t, w, h), fieldName(std::move(name)), cache_(std::make_unique<FieldCache>()) {}
// Defined here, where FieldCache is a complete type, as the unique_ptr needs to delete it.
DBText::~DBText() = default;

QString DBText::Text(LayoutContext& ctx) {
  // The component's own data set wins; otherwise the context's, which SubReport switches to its
  // own while its body runs.
  data::DataSet* ds = dataSet ? dataSet : ctx.dataSet;
  if (!ds) return {};
  return FieldText(cache_->Field(*ds, fieldName), displayFormat, *cache_);
}

void DBText::Render(LayoutContext& ctx, double, Rendered& out) {
  data::DataSet* ds = dataSet ? dataSet : ctx.dataSet;
  std::optional<double> number;
  QString text;
  if (ds) text = FieldText(cache_->Field(*ds, fieldName), displayFormat, *cache_, &number);
  RenderText(ctx, text, number, wordWrap, height, out);
  // Only marked here, on the item RenderText() just added: whether it lands at the top of a page
  // is not known yet.
  if (suppressRepeated) out.tags.back() = Tag{Tag::Kind::Repeat, SystemKind::PageNumber, this};
}

// Each call runs onCalc, so call it once per print. The formatted number replaces `text` and stays
// there afterwards.
QString Variable::Text(LayoutContext&) {
  if (onCalc) onCalc(*this);
  if (number && !displayFormat.isEmpty()) text = data::FormatFloat(displayFormat, *number);
  return text;
}

void Variable::Render(LayoutContext& ctx, double, Rendered& out) {
  // Must come before `number` is read below, since onCalc may set it.
  const QString shown = Text(ctx);
  RenderText(ctx, shown, number, wordWrap, height, out);
}

// Five lines of 12 points need 60 points, or 0.83 inches, which wins over a height of 0.5. A memo
// without lines keeps its own height.
double Memo::NeededHeight(LayoutContext& ctx) {
  if (!stretch) return height;
  const QString text = lines.join(u'\n');
  const int count =
      wordWrap ? int(ctx.WrapLines(font, text, Inches(width)).size()) : int(lines.size());
  return std::max(height, count * ctx.LineHeight(font) / kPointsPerInch);
}

void Memo::Render(LayoutContext& ctx, double, Rendered& out) {
  const QString text = lines.join(u'\n');
  const QStringList shown = wordWrap ? ctx.WrapLines(font, text, Inches(width)) : lines;
  const double line_height = ctx.LineHeight(font);
  // Without `stretch` the memo's own height is the limit, and lines that do not fit whole are left
  // out.
  const double limit =
      stretch ? std::max(Inches(height), shown.size() * line_height) : Inches(height);
  // One item per line, so that a memo longer than a page can be cut between lines.
  for (int i = 0; i < shown.size(); ++i) {
    const double y = Inches(top) + i * line_height;
    // The 0.01 point absorbs rounding, so a 36 point memo still gets its third 12 point line.
    if ((i + 1) * line_height > limit + 0.01) break;
    TextItem item;
    item.rect = QRectF(Inches(left), y, Inches(width), line_height);
    item.text = shown[i];
    item.font = font;
    item.align = alignment;
    item.color = color;
    out.Add(std::move(item));
    // A cut is allowed at the top of each line but the first: three 12 point lines at top 0 give
    // cuts at 12 and 24.
    if (i > 0) out.cuts.push_back(y);
  }
}

SystemVariable::SystemVariable(double l, double t, double w, double h, SystemKind k)
    : Component(l, t, w, h), kind(k) {}

// Serves both the sizing text and the real numbers; kinds that are not about pages give an empty
// text.
QString SystemVariable::PageText(SystemKind kind, int page, int pageCount) {
  switch (kind) {
    case SystemKind::PageNumber:
      return QString::number(page);
    case SystemKind::PageCount:
      return QString::number(pageCount);
    case SystemKind::PageNOfM:
      return QStringLiteral("Page %1 of %2").arg(page).arg(pageCount);
    default:
      return {};
  }
}

// Dates and times come from ctx.printTime, not the clock, so they agree throughout a report.
QString SystemVariable::Text(LayoutContext& ctx) {
  switch (kind) {
    case SystemKind::PrintDateTime:
      return data::FormatDateTime(format.isEmpty() ? QStringLiteral("dd/mm/yyyy hh:nn") : format,
                                  ctx.printTime);
    case SystemKind::PrintDate:
      return data::FormatDateTime(format.isEmpty() ? QStringLiteral("dd/mm/yyyy") : format,
                                  ctx.printTime);
    case SystemKind::PrintTime:
      return data::FormatDateTime(format.isEmpty() ? QStringLiteral("hh:nn") : format,
                                  ctx.printTime);
    default:
      // Widest likely text, for sizing; placement writes the real one.
      return PageText(kind, 888, 888);
  }
}

void SystemVariable::Render(LayoutContext& ctx, double, Rendered& out) {
  RenderText(ctx, Text(ctx), std::nullopt, false, height, out);
  // Date and time texts are already final. Page texts are placeholders, and the tag says which
  // kind has to replace them.
  const bool page_text = kind == SystemKind::PageNumber || kind == SystemKind::PageCount ||
                         kind == SystemKind::PageNOfM;
  if (page_text) out.tags.back() = Tag{Tag::Kind::Page, kind, this};
}

Calc::Calc(double l, double t, double w, double h, CalcKind k)
    : Component(l, t, w, h), kind(k), cache_(std::make_unique<FieldCache>()) {
  alignment = HAlign::Right;
}
Calc::~Calc() = default;

// Adds the current row to the result. `value` wins over fieldName, and with neither nothing is
// counted. Rows of 5, null and 7 give a Sum of 12 and a Count of 2.
void Calc::Accumulate(LayoutContext& ctx) {
  std::optional<double> v;
  if (value) {
    v = value();
    // The function may have moved or changed a data set, so values read before it no longer count
    // as the row's.
    ctx.ForgetRowValues();
  } else if (!fieldName.isEmpty()) {
    data::DataSet* ds = dataSet ? dataSet : ctx.dataSet;
    if (ds) {
      const data::Field& field = cache_->Field(*ds, fieldName);
      const QVariant read = ctx.RowValue(field);
      if (read.isValid()) v = AsFloat(field, read);
    }
  }
  if (!v) return;
  result_ += kind == CalcKind::Sum ? *v : 1.0;
}

// Shows the total so far and leaves it standing, so printing does not restart the calculation.
QString Calc::Text(LayoutContext&) { return data::FormatFloat(displayFormat, result_); }

void Calc::Render(LayoutContext& ctx, double, Rendered& out) {
  RenderText(ctx, Text(ctx), result_, false, height, out);
}

void Line::Render(LayoutContext&, double bandHeight, Rendered& out) {
  LineItem item;
  item.from = QPointF(Inches(left), Inches(top));
  if (vertical) {
    // bandHeight is in points and measured from the band's top, so it is already the end position
    // and `top` is not added.
    const double bottom = toBandBottom ? bandHeight : Inches(top + height);
    item.to = QPointF(Inches(left), bottom);
  } else {
    item.to = QPointF(Inches(left + width), Inches(top));
  }
  item.width = weight;
  item.style = style;
  item.color = color;
  out.Add(std::move(item));
}

void Shape::Render(LayoutContext&, double bandHeight, Rendered& out) {
  RectItem item;
  // A rectangle needs a height, not an end position, so `top` comes off: in a 100 point band, a
  // top of 0.5 inches leaves 64.
  const double h = toBandBottom ? bandHeight - Inches(top) : Inches(height);
  item.rect = QRectF(Inches(left), Inches(top), Inches(width), h);
  item.penWidth = penWidth;
  item.penStyle = penStyle;
  item.penColor = penColor;
  item.fill = fill;
  item.fillColor = fillColor;
  out.Add(std::move(item));
}

void Image::Render(LayoutContext&, double, Rendered& out) {
  out.Add(ImageItem{QRectF(Inches(left), Inches(top), Inches(width), Inches(height)), image});
}

SubReport::SubReport(double l, double t, double w, double h) : Component(l, t, w, h) {}
SubReport::~SubReport() = default;

// Measuring means running the whole body, with its events and its pass over the data set. The
// result is therefore kept for Render() instead of being produced twice.
double SubReport::NeededHeight(LayoutContext& ctx) {
  data::DataSet* outer = ctx.dataSet;
  ctx.dataSet = body_.dataSet;
  StackSink sink;
  try {
    Generator::Run(ctx, body_, sink, {});
  } catch (...) {
    // The context outlives the failure, so the outer data set is put back before the exception
    // goes on.
    ctx.dataSet = outer;
    throw;
  }
  ctx.dataSet = outer;
  laidOut_ = std::make_unique<Rendered>(std::move(sink.result));
  return std::max(height, laidOut_->height / kPointsPerInch);
}

void SubReport::Render(LayoutContext& ctx, double, Rendered& out) {
  // Nobody asked for the height first, so the body is laid out now.
  if (!laidOut_) NeededHeight(ctx);
  out.Append(*laidOut_, Inches(left), Inches(top));
  // Dropped after use: the next print may belong to another master row and must run the body
  // again.
  laidOut_.reset();
}

// --- bands, groups, bodies

Band::Band() = default;
Band::~Band() = default;

template <class T>
T& Band::Adopt(std::unique_ptr<T> component) {
  // Taken before the pointer is moved away. The component stays where it is on the heap, so the
  // reference survives growth of the vector.
  T& ref = *component;
  components_.push_back(std::move(component));
  return ref;
}

Label& Band::AddLabel(double l, double t, double w, double h, const QString& text) {
  auto label = std::make_unique<Label>(l, t, w, h);
  label->text = text;
  return Adopt(std::move(label));
}

DBText& Band::AddDBText(double l, double t, double w, double h, const QString& fieldName) {
  return Adopt(std::make_unique<DBText>(l, t, w, h, fieldName));
}

Variable& Band::AddVariable(double l, double t, double w, double h) {
  return Adopt(std::make_unique<Variable>(l, t, w, h));
}

Memo& Band::AddMemo(double l, double t, double w, double h, const QStringList& lines) {
  auto memo = std::make_unique<Memo>(l, t, w, h);
  memo->lines = lines;
  return Adopt(std::move(memo));
}

SystemVariable& Band::AddSystemVariable(double l, double t, double w, double h, SystemKind kind) {
  return Adopt(std::make_unique<SystemVariable>(l, t, w, h, kind));
}

// Leave fieldName empty when `value` is going to be set on the returned Calc.
Calc& Band::AddCalc(double l, double t, double w, double h, CalcKind kind,
                    const QString& fieldName) {
  auto calc = std::make_unique<Calc>(l, t, w, h, kind);
  calc->fieldName = fieldName;
  return Adopt(std::move(calc));
}

Line& Band::AddLine(double l, double t, double w, double h) {
  return Adopt(std::make_unique<Line>(l, t, w, h));
}

Shape& Band::AddShape(double l, double t, double w, double h) {
  return Adopt(std::make_unique<Shape>(l, t, w, h));
}

Image& Band::AddImage(double l, double t, double w, double h, const QImage& image) {
  auto item = std::make_unique<Image>(l, t, w, h);
  item->image = image;
  return Adopt(std::move(item));
}

SubReport& Band::AddSubReport(double l, double t, double w, double h) {
  return Adopt(std::make_unique<SubReport>(l, t, w, h));
}

Body::Body() = default;
Body::~Body() = default;

// Call order is nesting order, outermost first. Groups are allocated singly, so a Calc's
// resetGroup pointer stays valid as more are added.
Group& Body::AddGroup() {
  groups_.push_back(std::make_unique<Group>());
  return *groups_.back();
}

Report::Report() = default;
Report::~Report() = default;

}  // namespace report
