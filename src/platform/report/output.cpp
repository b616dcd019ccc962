// Dispatch of a laid-out report to the device chosen by name, and printing
// of a Printable to its device.
#include "report/output.h"

#include <QPrintDialog>
#include <QPrinter>

namespace report {
namespace {

using Writer = void (*)(const Document&, const QString&);

// Ties a device name to the writer that handles it. The printer has no entry, because it needs a
// QPrinter and not a file name.
struct Device {
  const char* name;
  Writer write;
};

// WriteJpegPages returns the names of its files, so its address does not fit Writer; this wrapper
// drops the list.
void WritePictures(const Document& doc, const QString& fileName) { WriteJpegPages(doc, fileName); }

constexpr Device kDevices[] = {
    {kDeviceText, WriteText}, {kDeviceLotus, WriteWks},        {kDeviceQuattro, WriteWq1},
    {kDeviceExcel, WriteXls}, {kDeviceGraphic, WritePictures}, {kDeviceCss, WriteCss},
    {kDeviceHtml, WriteHtml}, {kDeviceRtf, WriteRtf},          {kDevicePdf, WritePdf},
};

}  // namespace

// Names match without regard to case, so "pdffile" reaches WritePdf. "Printer" is absent from the
// table and ends in the throw below; an OutputError from a writer passes straight through to the
// caller.
void ExportDocument(const Document& doc, const QString& device, const QString& fileName) {
  for (const Device& d : kDevices) {
    if (device.compare(QLatin1String(d.name), Qt::CaseInsensitive) == 0) {
      d.write(doc, fileName);
      return;
    }
  }
  throw OutputError(QStringLiteral("Unknown output device %1").arg(device).toStdString());
}

bool Print(Printable& report) {
  if (report.deviceType.compare(QLatin1String(kDevicePrinter), Qt::CaseInsensitive) != 0) {
    // Check the device before laying out, so a bad name costs nothing.
    bool known = false;
    for (const Device& d : kDevices) {
      known = known || report.deviceType.compare(QLatin1String(d.name), Qt::CaseInsensitive) == 0;
    }
    if (!known) {
      throw OutputError(
          QStringLiteral("Unknown output device %1").arg(report.deviceType).toStdString());
    }
    ExportDocument(report.Generate(), report.deviceType, report.textFileName);
    return true;
  }
  // The layout runs before the dialog opens, so Generate() has already done its work when the user
  // cancels.
  const Document doc = report.Generate();
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(doc.title);
  if (report.showPrintDialog) {
    QPrintDialog dialog(&printer);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, report.allowPrintToFile);
    if (dialog.exec() != QDialog::Accepted) return false;
  }
  // The printer now carries whatever the dialog set; PrintDocument still replaces its page layout
  // with each page's own.
  PrintDocument(doc, printer);
  return true;
}

}  // namespace report
