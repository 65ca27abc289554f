// The multi-area printing dialog's window: four area groups over the dialog's model.
#pragma once

#include <QDialog>
#include <array>

#include "settings/FileDialog.h"
#include "settings/MultiAreaDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSlider;

namespace demo {

class MultiAreaDialogView : public QDialog {
    Q_OBJECT
public:
    MultiAreaDialogView(DocKindSettings& block, FileDialog dialog, QWidget* parent);
    void accept() override;

private:
    struct AreaControls {
        QCheckBox* enable;
        QComboBox* alignment;
        QComboBox* quality;
        QLabel* font;
        QPlainTextEdit* text;
        QLineEdit* bitmap;
        QSlider* textPosition;
        QSlider* bitmapPosition;
        std::vector<QWidget*> controls;  // enabled with the area
    };
    void ShowArea(int area);

    CMobileQvtDlg model_;
    FileDialog dialog_;
    std::array<AreaControls, kPrintAreas> areas_{};
};

}  // namespace demo
