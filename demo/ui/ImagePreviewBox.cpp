// The image preview box.
#include "ui/ImagePreviewBox.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>

#include "imagedecoder/ImageDecoder.h"

namespace demo {

namespace {

// The decoded picture; a null image when the bytes are not one.
QImage Decode(const uint8_t* buffer, size_t size) {
    if (!buffer || size < 2) return {};
    const auto length = static_cast<int>(std::min<size_t>(size, INT32_MAX));
    if (buffer[0] == 0xFF && buffer[1] == 0xD8) return QImage::fromData(buffer, length, "JPG");
    if (buffer[0] == 'B' && buffer[1] == 'M') return QImage::fromData(buffer, length, "BMP");
    if (size >= 4 && buffer[0] == 0x89 && buffer[1] == 'P' && buffer[2] == 'N' && buffer[3] == 'G')
        return QImage::fromData(buffer, length, "PNG");
    // Anything else is tried as TIFF (G4 and grey pages).
    imagedecoder::DecodedImage decoded;
    if (size > UINT32_MAX || imagedecoder::LoadImageFromBuffer(buffer, static_cast<uint32_t>(size), &decoded) != 0)
        return {};
    QImage image(decoded.pixels, static_cast<int>(decoded.width), static_cast<int>(decoded.height),
                 static_cast<qsizetype>(decoded.stride), QImage::Format_Grayscale8);
    QImage copy = image.copy();
    imagedecoder::FreeImageBuffMemory(&decoded);
    return copy;
}

}  // namespace

CImagePreviewBox::CImagePreviewBox(int left, int top, int width, int height) { SetRect(left, top, width, height); }

void CImagePreviewBox::SetRect(int left, int top, int width, int height) {
    box_ = QRect(left, top, std::max(width, 1), std::max(height, 1));
    if (!loaded_) uncovered_ = box_;
}

void CImagePreviewBox::Reset() {
    loaded_ = false;
    uncovered_ = box_;
}

int CImagePreviewBox::LoadFromFile(const std::string& path) {
    fileName_ = path;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray bytes = file.readAll();
    return Show(Decode(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())));
}

int CImagePreviewBox::LoadFromMemory(const uint8_t* buffer, size_t size) { return Show(Decode(buffer, size)); }

int CImagePreviewBox::Show(QImage image) {
    if (image.isNull()) return 0;
    const double zoomY = static_cast<double>(image.height()) / box_.height();
    const double zoomX = static_cast<double>(image.width()) / box_.width();
    zoom_ = std::max(zoomY, zoomX);
    full_ = image;
    const int width = std::max(1, static_cast<int>(image.width() / zoom_));
    const int height = std::max(1, static_cast<int>(image.height() / zoom_));
    // Colour pictures are stretched smoothly, the others sample for sample; bilevel ones are
    // made grey first.
    if (image.depth() == 1) image = image.convertToFormat(QImage::Format_Grayscale8);
    const bool colour = image.depth() >= 24 && !image.isGrayscale();
    scaled_ =
        image.scaled(width, height, Qt::IgnoreAspectRatio, colour ? Qt::SmoothTransformation : Qt::FastTransformation);
    uncovered_ = box_;
    if (zoomX >= zoomY) uncovered_.setTop(box_.top() + scaled_.height());
    else uncovered_.setLeft(box_.left() + scaled_.width());
    loaded_ = true;
    return 1;
}

void CImagePreviewBox::Draw(QPainter& painter) const {
    if (!loaded_) {
        painter.fillRect(box_, background_);
        return;
    }
    if (uncovered_.isValid()) painter.fillRect(uncovered_, background_);
    painter.drawImage(box_.topLeft(), scaled_);
}

void CImagePreviewBox::GetImageSize(int* width, int* height, double* zoom) const {
    if (width) *width = loaded_ ? scaled_.width() : 0;
    if (height) *height = loaded_ ? scaled_.height() : 0;
    if (zoom) *zoom = loaded_ ? zoom_ : 0.0;
}

void CImagePreviewBox::CopyToClipboard() const {
    if (!loaded_ || !QGuiApplication::clipboard()) return;
    QGuiApplication::clipboard()->setImage(full_.convertToFormat(QImage::Format_RGB888));
}

}  // namespace demo
