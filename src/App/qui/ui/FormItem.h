#pragma once

#include "qui/control/WithCustomData.h"

#include <QVariantList>
#include <QWidget>

class CustomSliderEx;
class IZWidget;
class ImageSwitch;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTextBrowser;
class QVBoxLayout;
class ZCheckBox;
class ZColorComboBox;
class ZComboBox;
class DataCore;

// One row of a settings form, 34 pixels high unless a description sets its
// height. Its parts (title, check box, combo box, colour box, slider, on/off
// switch, rich-text description, tip, button) are made on demand, each at most
// once, and line up from left to right in the order they were made. The
// custom data carries what the caller needs, such as a function number.
class FormItem : public QWidget, public WithCustomData
{
    Q_OBJECT

public:
    static constexpr int RowHeight = 34;

    explicit FormItem(QWidget* parent = nullptr);

    void setLabel(const QString& text);
    // Made once; its state changes are reported as frontCheckedChanged.
    void setCheckBox(const QString& text, Qt::CheckState state);
    // Without notify the box's signals are blocked meanwhile.
    void setCheckState(Qt::CheckState state, bool notify);
    // A bold title and a grey text below it; the row takes the height.
    void setDescription(const QString& title, const QString& text, int height);
    void setRichText(const QString& html, int height);
    void addSwitch();
    void addColorComboBox();
    // A 150-pixel combo box, made with the first item.
    void addComboBoxItem(const QString& text, const QVariant& data);
    // A title and a 220-pixel combo box; the items are added only when there
    // are as many values as labels.
    void setComboBox(const QString& label, const QStringList& items, const QVariantList& values);
    void setComboItems(const QStringList& items, const QVariantList& values);
    // A step slider whose numbers are reported as sliderSetValue.
    void addSlider();
    void setTip(const QString& text);
    void addButton(const QString& text);
    void showCutLine(bool show);

    // Binds the record, replacing any, to the combo box, else to the check box.
    void bindData(DataCore* record);
    // The editor a form registers: the combo box, check box, colour box or
    // switch, the first that exists; null for a row of text only.
    IZWidget* boundWidget() const;

    QLabel* label() const { return m_label; }
    QTextBrowser* browser() const { return m_browser; }
    ZCheckBox* checkBox() const { return m_checkBox; }
    ZComboBox* comboBox() const { return m_comboBox; }
    ZColorComboBox* colorComboBox() const { return m_colorComboBox; }
    CustomSliderEx* slider() const { return m_slider; }
    ImageSwitch* imageSwitch() const { return m_imageSwitch; }
    QLabel* tip() const { return m_tip; }
    QPushButton* button() const { return m_button; }
    QFrame* cutLine() const { return m_cutLine; }

signals:
    void frontCheckedChanged(int state);
    void sliderSetValue(int value);

public slots:
    void checkBoxStateChanged(int state);

private:
    void ensureComboBox(int width);
    void ensureBrowser(int height);

    QLabel* m_label = nullptr;
    QTextBrowser* m_browser = nullptr;
    ZCheckBox* m_checkBox = nullptr;
    ZComboBox* m_comboBox = nullptr;
    ZColorComboBox* m_colorComboBox = nullptr;
    CustomSliderEx* m_slider = nullptr;
    ImageSwitch* m_imageSwitch = nullptr;
    QLabel* m_tip = nullptr;
    QPushButton* m_button = nullptr;

    QGridLayout* m_gridLayout = nullptr;
    QVBoxLayout* m_verticalLayout = nullptr;
    QHBoxLayout* m_horizontalLayout = nullptr;
    QFrame* m_cutLine = nullptr;
};
