// A box that shows a document image scaled to fit a rectangle: loaded from a file or from
// memory (JPEG, BMP, PNG and TIFF, told apart by their first bytes), reduced by one zoom factor
// for both directions and drawn at the box's top-left corner, the rest of the box filled with
// the background colour. It keeps the picture at full size for the clipboard.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdint>
#include <string>

class QPainter;

namespace demo {

class CImagePreviewBox {
public:
    CImagePreviewBox(int left, int top, int width, int height);

    // 1 loaded, 0 not (the box keeps what it showed).
    int LoadFromFile(const std::string& path);
    int LoadFromMemory(const uint8_t* buffer, size_t size);
    void Draw(QPainter& painter) const;
    // Shows nothing any more: the whole box is background.
    void Reset();
    void SetRect(int left, int top, int width, int height);
    void SetBackground(QColor colour) { background_ = colour; }
    void SetFileName(const std::string& name) { fileName_ = name; }
    const std::string& GetFileName() const { return fileName_; }
    // The drawn picture's size and the factor it was reduced by.
    void GetImageSize(int* width, int* height, double* zoom) const;
    // The full-size picture, as 24-bit colour, to the clipboard.
    void CopyToClipboard() const;

    bool Loaded() const { return loaded_; }
    const QImage& Scaled() const { return scaled_; }
    const QImage& Full() const { return full_; }
    QRect Box() const { return box_; }
    QRect Uncovered() const { return uncovered_; }

private:
    int Show(QImage image);

    QImage scaled_;
    QImage full_;
    QRect box_;
    QRect uncovered_;
    double zoom_ = 1.0;
    bool loaded_ = false;
    QColor background_{Qt::black};
    std::string fileName_;
};

}  // namespace demo
