// Output devices for laid-out reports.
//
// Device names are those the preview's "Send To" entries use. Every writer
// takes the whole document and the chosen file name; the picture device
// writes one file per page, named after the chosen file: its base name, the
// page number in four digits, then its extension ("rep.JPG" -> "rep0001.JPG").
//
// Failure: a file that cannot be written throws report::OutputError with the
// file name; nothing is left half-written under the chosen name.
#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

#include "report/document.h"

class QPrinter;

namespace report {

inline constexpr char kDevicePrinter[] = "Printer";
inline constexpr char kDeviceText[] = "TEXTFILE";
inline constexpr char kDeviceLotus[] = "LOTUSFILE";
inline constexpr char kDeviceQuattro[] = "QUATTROFILE";
inline constexpr char kDeviceExcel[] = "EXCELFILE";
inline constexpr char kDeviceGraphic[] = "GRAPHICFILE";
inline constexpr char kDeviceCss[] = "CSSFILE";
inline constexpr char kDeviceHtml[] = "HTMLFILE";
inline constexpr char kDeviceRtf[] = "RTFFILE";
inline constexpr char kDevicePdf[] = "PDFFILE";

class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// --- devices drawing the pages
void PrintDocument(const Document& doc, QPrinter& printer);  // every page, in order
void WritePdf(const Document& doc, const QString& fileName);
// Returns the files written, one per page.
QStringList WriteJpegPages(const Document& doc, const QString& fileName);
QString PageImageName(const QString& fileName, int pageNumber);  // 1-based

// --- file writers (the report's text in reading order)
void WriteText(const Document& doc, const QString& fileName);
void WriteRtf(const Document& doc, const QString& fileName);
void WriteHtml(const Document& doc, const QString& fileName);  // flowing tables
void WriteCss(const Document& doc, const QString& fileName);   // CSS-positioned page copy
void WriteXls(const Document& doc, const QString& fileName);   // Excel BIFF
void WriteWks(const Document& doc, const QString& fileName);   // Lotus 1-2-3
void WriteWq1(const Document& doc, const QString& fileName);   // Quattro Pro

// Sends `doc` to the device named `device` (one of the names above other than
// "Printer") as `fileName`. OutputError for an unknown device.
void ExportDocument(const Document& doc, const QString& device, const QString& fileName);

// Prints `report` to its deviceType: "Printer" shows the print dialog when
// showPrintDialog (false when cancelled) and prints; a file device writes
// textFileName. Returns whether anything was output.
bool Print(Printable& report);

}  // namespace report
