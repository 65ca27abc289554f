// The preview control.
#include "ui/PreviewControl.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace demo {

PreviewControl::PreviewControl(QWidget* parent) : QFrame(parent), box_(2, 2, 1, 1) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    box_.SetBackground(Qt::white);
    setMouseTracking(true);
    tipTimer_.setSingleShot(true);
    tipTimer_.setInterval(kTipDelayMs);
    connect(&tipTimer_, &QTimer::timeout, this, [this] {
        if (hovered_ && !toolTip().isEmpty())
            QToolTip::showText(mapToGlobal(mouse_), toolTip(), this, rect(), kTipShownMs);
    });
}

bool PreviewControl::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) return true;
    return QFrame::event(event);
}

void PreviewControl::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    mouse_ = event->position().toPoint();
    tipTimer_.start();
    QFrame::enterEvent(event);
}

void PreviewControl::leaveEvent(QEvent* event) {
    hovered_ = false;
    tipTimer_.stop();
    QToolTip::hideText();
    QFrame::leaveEvent(event);
}

void PreviewControl::mouseMoveEvent(QMouseEvent* event) {
    mouse_ = event->position().toPoint();
    if (!QToolTip::isVisible()) tipTimer_.start();
    QFrame::mouseMoveEvent(event);
}

void PreviewControl::Show(std::shared_ptr<const std::vector<uint8_t>> image, const std::string& fileName,
                          const std::string& text) {
    setToolTip(QString::fromStdString(text));
    if (image != shown_ || !image) {
        if (!image || !box_.LoadFromMemory(image->data(), image->size())) box_.Reset();
        shown_ = std::move(image);
        file_.clear();
    }
    box_.SetFileName(fileName);
    update();
}

void PreviewControl::ShowFile(const std::string& path) {
    shown_.reset();
    file_ = path;
    if (!box_.LoadFromFile(path)) box_.Reset();
    update();
}

void PreviewControl::Clear() {
    box_.Reset();
    shown_.reset();
    file_.clear();
    setToolTip({});
    update();
}

void PreviewControl::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    box_.Draw(painter);
}

void PreviewControl::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    box_.SetRect(2, 2, width() - 4, height() - 4);
    // Scaled again for the new size.
    if (shown_) box_.LoadFromMemory(shown_->data(), shown_->size());
    else if (!file_.empty() && !box_.LoadFromFile(file_)) box_.Reset();
}

void PreviewControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onClick) onClick();
    QFrame::mouseReleaseEvent(event);
}

void PreviewControl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onDoubleClick) onDoubleClick();
    QFrame::mouseDoubleClickEvent(event);
}

}  // namespace demo
