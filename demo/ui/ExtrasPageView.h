// The Extras tab: the PDF of the document images, the receipt printer's fields and the
// ink-jet printer's information, over the Extras page.
#pragma once

#include <array>

#include "settings/ExtraPage.h"
#include "ui/PropertySheet.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace demo {

class ExtrasPageView : public PropertyPage {
    Q_OBJECT
public:
    ExtrasPageView(CSettingsExtraPage& page, FileDialog dialog, QWidget* parent);
    void OnSetActive() override;
    bool OnKillActive() override;

private:
    void ShowPrinter();

    CSettingsExtraPage& page_;
    FileDialog dialog_;
    std::array<QCheckBox*, 3> include_{};
    std::array<QLineEdit*, 6> fields_{};
    std::array<QCheckBox*, 5> flags_{};
    QPlainTextEdit* printerInfo_;
    QPushButton* reset_;
};

}  // namespace demo
