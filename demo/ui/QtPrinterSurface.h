// Receipts on a Qt printer: a real printer through CUPS, or a PDF file.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <memory>
#include <string>

#include "model/PrinterSurface.h"

class QWidget;

namespace demo {

class QtPrinterSurface : public PrinterSurface {
public:
    // A PDF file of A4 pages at `dotsPerInch`.
    static std::unique_ptr<QtPrinterSurface> ToPdf(const std::string& file, int dotsPerInch = 300);
    // The printer the user picks in the print dialog when the system has one (null when the
    // dialog is cancelled); else the PDF file `fallback`.
    static std::unique_ptr<QtPrinterSurface> Choose(QWidget* parent, const std::string& fallback);

    explicit QtPrinterSurface(std::unique_ptr<QPrinter> printer);
    ~QtPrinterSurface() override;
    bool ToFile() const { return !printer_->outputFileName().isEmpty(); }

    bool BeginDocument(const std::string& name) override;
    void SetOrientation(int orientation) override;
    int PageWidth() const override;
    int PageHeight() const override;
    int DotsPerInchY() const override;
    bool NewPage() override;
    void EndDocument() override;
    int TextWidth(const ReceiptFont& font, const std::string& text) override;
    int TextHeight(const ReceiptFont& font) override;
    void DrawText(int x, int y, const ReceiptFont& font, const std::string& text) override;
    bool LoadImage(const std::string& file, bool blackAndWhite) override;
    void DrawImage(int x, int y, int width, int height) override;

private:
    QFont FontOf(const ReceiptFont& font) const;

    std::unique_ptr<QPrinter> printer_;
    QPainter painter_;
    QImage image_;
};

}  // namespace demo
