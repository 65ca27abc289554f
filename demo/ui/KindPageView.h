// The Checks, Rigid Documents and Full Pages tabs: one view over a document-kind page, showing
// the groups its policy and the device have; "Manage Snippets ..." runs the kind's snippet
// editor, "Settings..." the multi-area printing dialog, "Font..." the printer font dialog and
// "Clean" cleans the printer head.
#pragma once

#include <array>
#include <functional>

#include "settings/DocumentKindPage.h"
#include "ui/PropertySheet.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSpinBox;

namespace demo {

class CSettingsSnippetsPage;

class KindPageView : public PropertyPage {
    Q_OBJECT
public:
    KindPageView(CDocumentKindPage& page, CSettingsSnippetsPage& snippets, DocKindSettings& block, FileDialog dialog,
                 QWidget* parent);
    void OnSetActive() override;
    bool OnKillActive() override;
    // Shows the page's state again (after a load).
    void Refresh();

private:
    template <typename Handler>
    void Act(Handler handler);

    CDocumentKindPage& page_;
    CSettingsSnippetsPage& snippets_;
    DocKindSettings& block_;
    FileDialog dialog_;
    bool refreshing_ = false;
    QGroupBox* micrGroup_;
    QCheckBox *micr_, *saveSamples_, *stopOnReject_, *glyptor_, *micrPdf_;
    QComboBox *font_, *spaces_;
    struct ImageControls {
        QGroupBox* group;
        QComboBox* format;
        QComboBox* resolution;
        QCheckBox* paging;
        QLabel* qualityLabel;
        QSlider* quality;
        QCheckBox* pdf;
    };
    std::array<ImageControls, 4> images_{};
    std::array<QSlider*, 4> adjustments_{};  // front brightness, contrast, rear brightness, contrast
    QGroupBox* frankingGroup_;
    QCheckBox *request_, *vesk_, *skip_;
    std::array<QCheckBox*, 2> franked_{};
    QComboBox* frankingAlignment_;
    QSpinBox *position_, *rotations_;
    QLabel *rotationsLabel_, *feedingLabel_, *pocketingLabel_;
    QComboBox* feeding_;
    QCheckBox* oneDoc_;
    QComboBox* pocketing_;
    QGroupBox* printingGroup_;
    QCheckBox *printing_, *pirella_, *virtual_, *multiArea_, *r1_, *r2_, *addCount_;
    QPushButton *areas_, *printerFont_, *browse_, *clean_;
    QLabel *alignmentLabel_, *qualityLabel_, *fontText_, *bitmapLabel_;
    QComboBox *alignment_, *quality_, *textArea_, *bitmapArea_;
    QPlainTextEdit* text_;
    QLineEdit* bitmap_;
    std::array<QLabel*, 2> positionLabels_{}, areaLabels_{};
    QSlider *textPosition_, *bitmapPosition_;
};

}  // namespace demo
