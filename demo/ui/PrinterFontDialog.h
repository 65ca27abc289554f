// The font dialog of the printing pages: a face, a size from the listed ones (or any typed
// size when the sizes are not limited), bold and italic, and with effects underline,
// strike-out and a colour.
#pragma once

#include <QDialog>
#include <optional>

#include "settings/PrinterFont.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QPushButton;

namespace demo {

class PrinterFontDialog : public QDialog {
    Q_OBJECT
public:
    PrinterFontDialog(const FontChoice& start, const PrinterFontLimits& limits, QWidget* parent);
    // The choice as the controls hold it; none when the size is not one the limits take.
    std::optional<FontChoice> Choice() const;
    // Runs the dialog modally; the choice after OK.
    static std::optional<FontChoice> Choose(const FontChoice& start, const PrinterFontLimits& limits, QWidget* parent);

    QFontComboBox* Face() const { return face_; }
    QComboBox* Size() const { return size_; }
    QCheckBox* Underline() const { return underline_; }
    QCheckBox* StrikeOut() const { return strikeOut_; }
    QPushButton* Colour() const { return colourButton_; }

    void accept() override;

private:
    void ShowColour();

    PrinterFontLimits limits_;
    QFontComboBox* face_;
    QComboBox* size_;
    QCheckBox *bold_, *italic_, *underline_, *strikeOut_;
    QPushButton* colourButton_;
    int32_t colour_;
};

}  // namespace demo
