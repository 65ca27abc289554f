// The control a preview box draws into: a framed area with the box 4 pixels inside it, a
// tooltip with the preview's description (shown 150 ms after the mouse comes, for 3 s), clicks
// and double clicks for the page.
#pragma once

#include <QFrame>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "ui/ImagePreviewBox.h"

namespace demo {

class PreviewControl : public QFrame {
    Q_OBJECT
public:
    static constexpr int kTipDelayMs = 150;
    static constexpr int kTipShownMs = 3000;

    explicit PreviewControl(QWidget* parent);
    CImagePreviewBox& Box() { return box_; }
    // Shows an image of the page (null: none) under a file name, with a description.
    void Show(std::shared_ptr<const std::vector<uint8_t>> image, const std::string& fileName, const std::string& text);
    // Shows the image of a file (again after each resize); nothing when it cannot be read.
    void ShowFile(const std::string& path);
    void Clear();
    std::function<void()> onClick;
    std::function<void()> onDoubleClick;

protected:
    // Qt's own tooltip timing gives way to the preview's.
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    CImagePreviewBox box_;
    std::shared_ptr<const std::vector<uint8_t>> shown_;
    std::string file_;
    QTimer tipTimer_;
    QPoint mouse_;  // where the mouse is over the control
    bool hovered_ = false;
};

}  // namespace demo
