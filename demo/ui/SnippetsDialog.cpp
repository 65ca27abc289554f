// The snippet editor's window.
#include "ui/SnippetsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "ui/ImagePreviewBox.h"

namespace demo {

// A sample image with the zone drawn over it; a drag over it reports its rectangle.
class SnippetPreview : public QWidget {
public:
    SnippetPreview(const std::string& path, QWidget* parent) : QWidget(parent), box_(0, 0, 400, 200) {
        setFixedSize(400, 200);
        if (!path.empty()) box_.LoadFromFile(path);
    }
    CSettingsSnippetsPage::Preview Geometry() const {
        int w = 0, h = 0;
        double zoom = 0;
        if (box_.Loaded()) box_.GetImageSize(&w, &h, &zoom);
        return {w, h, zoom};
    }
    void SetZone(const CSettingsSnippetsPage::Rect& rect, bool shown) {
        zone_ = QRect(QPoint(rect.left, rect.top), QPoint(rect.right, rect.bottom));
        shown_ = shown;
        update();
    }
    std::function<void(const CSettingsSnippetsPage::Rect&, bool)> onSelection;
    bool tracking = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        box_.Draw(painter);
        if (!shown_) return;
        painter.setPen(QPen(QColor(0, 0, 200), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(zone_);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (!tracking) return;
        start_ = event->position().toPoint();
        dragged_ = false;
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!tracking || !(event->buttons() & Qt::LeftButton)) return;
        dragged_ = true;
        SetZone({start_.x(), start_.y(), event->position().toPoint().x(), event->position().toPoint().y()}, true);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!tracking || !onSelection) return;
        const QPoint end = event->position().toPoint();
        onSelection({start_.x(), start_.y(), end.x(), end.y()}, dragged_);
    }

private:
    CImagePreviewBox box_;
    QRect zone_;
    bool shown_ = false;
    QPoint start_;
    bool dragged_ = false;
};

SnippetsDialog::SnippetsDialog(CSettingsSnippetsPage& editor, QWidget* parent)
    : QDialog(parent),
      editor_(editor),
      list_(new QComboBox(this)),
      add_(new QPushButton("Add Snippet", this)),
      remove_(new QPushButton("Delete Snippets", this)),
      side_(new QComboBox(this)),
      unit_(new QComboBox(this)),
      color_(new QComboBox(this)),
      orientation_(new QComboBox(this)),
      font_(new QComboBox(this)),
      frontDpi_(new QComboBox(this)),
      rearDpi_(new QComboBox(this)),
      decision_(new QCheckBox("Decision", this)),
      processPage_(new QCheckBox("ProcessPage", this)) {
    setWindowTitle("OCR");
    auto* grid = new QGridLayout(this);
    grid->addWidget(list_, 0, 0, 1, 2);
    grid->addWidget(add_, 0, 2);
    grid->addWidget(remove_, 0, 3);
    for (int side = 0; side < 2; ++side) {
        previews_[side] = new SnippetPreview(editor_.SamplePath(side), this);
        editor_.SetPreview(side, previews_[side]->Geometry());
        grid->addWidget(previews_[side], 1, 0, 1, 4);
        previews_[side]->onSelection = [this](const CSettingsSnippetsPage::Rect& r, bool dragged) {
            editor_.MouseSelection(r, dragged);
            Refresh();
        };
    }
    const char* labels[] = {"X", "Y", "W", "H"};
    for (int i = 0; i < 4; ++i) {
        xywh_[i] = new QLineEdit(this);
        grid->addWidget(new QLabel(labels[i], this), 2 + i, 0);
        grid->addWidget(xywh_[i], 2 + i, 1);
        connect(xywh_[i], &QLineEdit::editingFinished, this, [this, i] {
            if (refreshing_) return;
            editor_.EditCoordinate(i, xywh_[i]->text().toStdString());
            Refresh();
        });
    }
    side_->addItems({"Front", "Rear"});
    unit_->addItems({"mm", "mils"});
    color_->addItems({"GL", "BW", "CLR"});
    for (const std::string& o : CSettingsSnippetsPage::Orientations()) orientation_->addItem(QString::fromStdString(o));
    for (const auto& f : CSettingsSnippetsPage::Fonts()) font_->addItem(f.name);
    const std::pair<const char*, QComboBox*> lists[] = {
        {"Side", side_},     {"Unit", unit_},           {"Color", color_},      {"Orientation", orientation_},
        {"OCR Font", font_}, {"Fronts DPI", frontDpi_}, {"Rears DPI", rearDpi_}};
    int row = 2;
    for (const auto& [label, list] : lists) {
        grid->addWidget(new QLabel(label, this), row, 2);
        grid->addWidget(list, row++, 3);
    }
    grid->addWidget(decision_, row, 0);
    grid->addWidget(processPage_, row++, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, row, 0, 1, 4);
    connect(buttons, &QDialogButtonBox::accepted, this, &SnippetsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto act = [this](auto handler) {
        return [this, handler](int value) {
            if (refreshing_) return;
            handler(value);
            Refresh();
        };
    };
    connect(list_, &QComboBox::activated, this, act([this](int i) { editor_.Select(i); }));
    connect(side_, &QComboBox::activated, this, act([this](int i) { editor_.ChooseSide(i); }));
    connect(unit_, &QComboBox::activated, this, act([this](int i) { editor_.ChooseUnit(i); }));
    connect(color_, &QComboBox::activated, this, act([this](int i) { editor_.ChooseColor(i); }));
    connect(orientation_, &QComboBox::activated, this, act([this](int i) { editor_.ChooseOrientation(i); }));
    connect(font_, &QComboBox::activated, this, act([this](int i) { editor_.ChooseFont(i); }));
    connect(frontDpi_, &QComboBox::activated, this, [this](int i) { editor_.ChooseFrontResolution(i); });
    connect(rearDpi_, &QComboBox::activated, this, [this](int i) { editor_.ChooseRearResolution(i); });
    connect(decision_, &QCheckBox::clicked, this, act([this](bool on) { editor_.ClickDecision(on); }));
    connect(processPage_, &QCheckBox::clicked, this, act([this](bool on) { editor_.ClickProcessPage(on); }));
    connect(add_, &QPushButton::clicked, this, [this] {
        editor_.AddSnippet();
        Refresh();
    });
    connect(remove_, &QPushButton::clicked, this, [this] {
        editor_.DeleteSnippets();
        Refresh();
    });

    editor_.OnInitDialog(registry_);
    for (const std::string& dpi : editor_.FrontResolutions()) frontDpi_->addItem(QString::fromStdString(dpi));
    for (const std::string& dpi : editor_.RearResolutions()) rearDpi_->addItem(QString::fromStdString(dpi));
    frontDpi_->setCurrentIndex(editor_.FrontResolution());
    rearDpi_->setCurrentIndex(editor_.RearResolution());
    frontDpi_->setVisible(editor_.ResolutionsShown());
    rearDpi_->setVisible(editor_.ResolutionsShown());
    Refresh();
}

void SnippetsDialog::Refresh() {
    refreshing_ = true;
    list_->clear();
    for (const std::string& name : editor_.ListNames()) list_->addItem(QString::fromStdString(name));
    list_->setCurrentIndex(editor_.Selection());
    add_->setEnabled(editor_.AddEnabled());
    remove_->setEnabled(editor_.DeleteEnabled());
    const CSettingsSnippetsPage::Zone& z = editor_.ZoneControls();
    for (int i = 0; i < 4; ++i) {
        xywh_[i]->setText(QString::fromStdString(z.xywh[i]));
        xywh_[i]->setEnabled(z.enabled);
    }
    const std::pair<QComboBox*, int> lists[] = {
        {side_, z.side}, {unit_, z.unit}, {color_, z.color}, {orientation_, z.orientation}, {font_, z.font}};
    for (auto [list, value] : lists) {
        list->setCurrentIndex(value);
        list->setEnabled(z.enabled);
    }
    decision_->setChecked(z.decision);
    processPage_->setChecked(z.processPage);
    decision_->setEnabled(z.enabled);
    processPage_->setEnabled(z.enabled);
    for (int side = 0; side < 2; ++side) {
        previews_[side]->setVisible(side == z.side);
        previews_[side]->tracking = editor_.Tracking();
        previews_[side]->SetZone(editor_.Rectangle(), side == z.side && editor_.RectangleShown());
    }
    refreshing_ = false;
}

void SnippetsDialog::accept() {
    editor_.OnOK(registry_);
    QDialog::accept();
}

}  // namespace demo
