// The first page of the main sheet: the demo's picture in a square at the bottom right and its
// logo at the top left, both scaled with the page.
#pragma once

#include <QRect>
#include <string>

#include "ui/PreviewControl.h"
#include "ui/PropertySheet.h"

namespace demo {

struct IntroductionLayout {
    QRect picture;
    QRect logo;
};
IntroductionLayout ComputeIntroductionLayout(int width, int height);

class IntroductionPage : public PropertyPage {
    Q_OBJECT
public:
    // The pictures are read from `folder` ("CorvanIntro.jpg" and "DemoLogoOmnel.jpg").
    explicit IntroductionPage(const std::string& folder, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::string folder_;
    PreviewControl* picture_;
    PreviewControl* logo_;
};

}  // namespace demo
