// The Qt printer surface.
#include "ui/QtPrinterSurface.h"

#include <QFontMetrics>
#include <QPrintDialog>
#include <QPrinterInfo>

namespace demo {

std::unique_ptr<QtPrinterSurface> QtPrinterSurface::ToPdf(const std::string& file, int dotsPerInch) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(file));
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setResolution(dotsPerInch);
    return std::make_unique<QtPrinterSurface>(std::move(printer));
}

std::unique_ptr<QtPrinterSurface> QtPrinterSurface::Choose(QWidget* parent, const std::string& fallback) {
    if (QPrinterInfo::availablePrinterNames().isEmpty()) return ToPdf(fallback);
    auto printer = std::make_unique<QPrinter>(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), parent);
    dialog.setOptions({});  // no page range, no selection
    if (dialog.exec() != QDialog::Accepted) return nullptr;
    return std::make_unique<QtPrinterSurface>(std::move(printer));
}

QtPrinterSurface::QtPrinterSurface(std::unique_ptr<QPrinter> printer) : printer_(std::move(printer)) {}

QtPrinterSurface::~QtPrinterSurface() {
    if (painter_.isActive()) painter_.end();
}

bool QtPrinterSurface::BeginDocument(const std::string& name) {
    printer_->setDocName(QString::fromStdString(name));
    return painter_.begin(printer_.get());
}

void QtPrinterSurface::SetOrientation(int orientation) {
    printer_->setPageOrientation(orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
}

int QtPrinterSurface::PageWidth() const { return printer_->width(); }

int QtPrinterSurface::PageHeight() const { return printer_->height(); }

int QtPrinterSurface::DotsPerInchY() const { return printer_->logicalDpiY(); }

bool QtPrinterSurface::NewPage() { return printer_->newPage(); }

void QtPrinterSurface::EndDocument() {
    if (painter_.isActive()) painter_.end();
}

QFont QtPrinterSurface::FontOf(const ReceiptFont& font) const {
    // The font configuration stands in a face of its choice for one the system lacks.
    QFont qfont(QString::fromStdString(font.face), font.points, font.bold ? QFont::Bold : QFont::Normal);
    return qfont;
}

int QtPrinterSurface::TextWidth(const ReceiptFont& font, const std::string& text) {
    return QFontMetrics(FontOf(font), printer_.get()).horizontalAdvance(QString::fromStdString(text));
}

int QtPrinterSurface::TextHeight(const ReceiptFont& font) {
    return QFontMetrics(FontOf(font), printer_.get()).height();
}

void QtPrinterSurface::DrawText(int x, int y, const ReceiptFont& font, const std::string& text) {
    const QFont qfont = FontOf(font);
    painter_.setFont(qfont);
    painter_.setPen(Qt::black);
    painter_.drawText(x, y + QFontMetrics(qfont, printer_.get()).ascent(), QString::fromStdString(text));
}

bool QtPrinterSurface::LoadImage(const std::string& file, bool blackAndWhite) {
    QImage image(QString::fromStdString(file));
    if (image.isNull()) return false;
    if (blackAndWhite) {
        image = image.convertToFormat(QImage::Format_RGB32);
        QImage bw(image.size(), QImage::Format_Grayscale8);
        for (int y = 0; y < image.height(); ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            uchar* out = bw.scanLine(y);
            for (int x = 0; x < image.width(); ++x)
                out[x] = IsWhiteOnReceipt(static_cast<uint8_t>(qRed(in[x])), static_cast<uint8_t>(qGreen(in[x])),
                                          static_cast<uint8_t>(qBlue(in[x])))
                             ? 255
                             : 0;
        }
        image = bw;
    }
    image_ = image;
    return true;
}

void QtPrinterSurface::DrawImage(int x, int y, int width, int height) {
    if (!image_.isNull()) painter_.drawImage(QRect(x, y, width, height), image_);
}

}  // namespace demo
