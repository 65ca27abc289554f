// The snippet editor's window ("OCR"): the snippet list, the zone controls and the sample image
// of the zone's side with the zone drawn over it; dragging over the image sets the zone.
#pragma once

#include <QDialog>

#include "settings/SnippetsPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace demo {

class SnippetPreview;

class SnippetsDialog : public QDialog {
    Q_OBJECT
public:
    SnippetsDialog(CSettingsSnippetsPage& editor, QWidget* parent);
    void accept() override;
    // Shows the editor's state again.
    void Refresh();

private:
    CSettingsSnippetsPage& editor_;
    CRegistryUtils registry_;
    QComboBox* list_;
    QPushButton* add_;
    QPushButton* remove_;
    std::array<QLineEdit*, 4> xywh_{};
    QComboBox *side_, *unit_, *color_, *orientation_, *font_, *frontDpi_, *rearDpi_;
    QCheckBox *decision_, *processPage_;
    std::array<SnippetPreview*, 2> previews_{};
    bool refreshing_ = false;
};

}  // namespace demo
