/*
 * Builds a small dialog in code and gives its two buttons one test each: four streamed messages,
 * or an exception thrown and caught on the spot. Both slots are reached by name, so the object
 * names set in the constructor must match the slot names.
 */
#include "form/dialog/TesterSentryDialog.h"

#include "util/ErrorReport.h"
#include "util/LogSentry.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

QPushButton* button(QDialog* dialog, QLayout* layout, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, dialog);
    b->setObjectName(QLatin1String(name));
    // Push buttons in a QDialog are auto-default; switching that off keeps Enter from starting a
    // test.
    b->setAutoDefault(false);
    b->setDefault(false);
    layout->addWidget(b);
    return b;
}

} // namespace

TesterSentryDialog::TesterSentryDialog(QWidget* parent) : QDialog(parent)
{
    resize(400, 300);
    setWindowTitle(TesterSentryDialog::tr("Dialog"));
    auto* layout = new QVBoxLayout(this);
    button(this, layout, "pushButton", TesterSentryDialog::tr("测试Event上报"));
    button(this, layout, "pushButton_2", TesterSentryDialog::tr("测试 Crash"));
    auto* buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttonBox);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Must follow the creation of the buttons, since it searches the existing children:
    // "pushButton_2" is matched to on_pushButton_2_clicked.
    QMetaObject::connectSlotsByName(this);
}

void TesterSentryDialog::on_pushButton_clicked()
{
    LogSentry::Helper(-1).stream() << "this is a debug message";
    LogSentry::Helper(0).stream() << "this is a info message";
    LogSentry::Helper(LogSentry::Error).stream() << "this is a error message";
    LogSentry::Helper(LogSentry::Fatal).stream() << "this is a fatal message";
}

void TesterSentryDialog::on_pushButton_2_clicked()
{
    try {
        throw std::runtime_error("crash-report test fault");
    }
    // Supplies the handler of the try block above.
    CATCH_REPORT_EXCEPTION
}
