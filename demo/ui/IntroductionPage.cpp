// The introduction page.
#include "ui/IntroductionPage.h"

#include <algorithm>

namespace demo {

IntroductionLayout ComputeIntroductionLayout(int W, int H) {
    IntroductionLayout l;
    l.picture = QRect(QPoint(std::max(0, W - H), std::max(0, H - W)), QPoint(W - 1, H - 1));
    const int x = W / 2;
    const int left = static_cast<int>(x * 0.05);
    int right = left + static_cast<int>(x * 0.8);
    int bottom = static_cast<int>(static_cast<int>(x * 0.8) / 2.44);
    if (bottom > H * 0.5) {
        bottom = static_cast<int>(H * 0.5);
        right = left + static_cast<int>(bottom * 2.19);
    }
    if (W / 2 < right - left) {
        right = W / 2 + left;
        bottom = static_cast<int>(x / 2.19);
    }
    l.logo = QRect(QPoint(left, 0), QPoint(right - 1, std::max(bottom, 1) - 1));
    return l;
}

IntroductionPage::IntroductionPage(const std::string& folder, QWidget* parent)
    : PropertyPage(parent), folder_(folder), picture_(new PreviewControl(this)), logo_(new PreviewControl(this)) {
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    for (PreviewControl* control : {picture_, logo_}) control->setFrameStyle(QFrame::NoFrame);
    // A picture that is missing leaves its box white.
    picture_->ShowFile(folder_ + "/CorvanIntro.jpg");
    logo_->ShowFile(folder_ + "/DemoLogoOmnel.jpg");
}

void IntroductionPage::resizeEvent(QResizeEvent* event) {
    PropertyPage::resizeEvent(event);
    const IntroductionLayout layout = ComputeIntroductionLayout(width(), height());
    picture_->setGeometry(layout.picture);
    logo_->setGeometry(layout.logo);
}

}  // namespace demo
