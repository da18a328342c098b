/*
 * Builds a frameless, slightly see-through bar from a time label and a level meter, and turns a
 * record's start time and a db level into what they show. recording() shows the window and
 * refreshes both, while recordingVol() moves the meter alone. The look of the meter sits in a free
 * function so that another window can apply it to its own meter.
 */
#include "form/dialog/RecordVolumeDialog.h"

#include "form/dialog/DialogResources.h"
#include "orm/data/AudioRecordVO.h"
#include "qui/control/BarVolume.h"

#include <QLabel>

struct RecordVolumeDialog::Form
{
    BarVolume* volume;
    QLabel* lbRecordTime;
};

void styleVolumeMeter(BarVolume* meter, int spaceAndPadding, bool horizontal)
{
    meter->setStyleSheet(QStringLiteral("background:transparent"));
    meter->setBarColorStart(QColor(QStringLiteral("#0000BD")));
    meter->setBarColorMid(QColor(QStringLiteral("#0000CD")));
    meter->setBarColorEnd(QColor(QStringLiteral("#0000FF")));
    meter->setStep(20);
    meter->setValue(0);
    meter->setRadius(0);
    meter->setSpace(spaceAndPadding);
    meter->setPadding(spaceAndPadding);
    meter->setHorizontal(horizontal);
}

RecordVolumeDialog::RecordVolumeDialog(QWidget* parent) : QDialog(parent), ui(new Form)
{
    DialogResources::init();
    setObjectName(QStringLiteral("RecordVolumeDialog"));
    setFixedSize(252, 62);
    setWindowTitle(QString());
    setStyleSheet(QStringLiteral("background-image: url( :/resource/image/volumebg.png);"));
    ui->volume = new BarVolume(this);
    ui->volume->setObjectName(QStringLiteral("volume"));
    ui->volume->setGeometry(10, 34, 231, 24);
    ui->lbRecordTime = new QLabel(this);
    ui->lbRecordTime->setObjectName(QStringLiteral("lbRecordTime"));
    ui->lbRecordTime->setGeometry(10, 5, 131, 31);
    ui->lbRecordTime->setMinimumHeight(25);
    QFont font(QStringLiteral("Arial"), 12);
    font.setBold(false);
    font.setWeight(QFont::Normal);
    ui->lbRecordTime->setFont(font);
    ui->lbRecordTime->setText(QString());

    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setContentsMargins(0, 0, 0, 0);
    setWindowOpacity(0.8);
    // The dialog's style sheet has no selector, so its background image reaches the children too;
    // this sheet overrides it for the label. The black colour gives way to the white font tag in
    // elapsedText().
    ui->lbRecordTime->setStyleSheet(QStringLiteral("background:transparent;color:#000000;"));
    styleVolumeMeter(ui->volume, 5, true);
}

RecordVolumeDialog::~RecordVolumeDialog() = default;

QLabel* RecordVolumeDialog::timeLabel() const
{
    return ui->lbRecordTime;
}

BarVolume* RecordVolumeDialog::volumeMeter() const
{
    return ui->volume;
}

QString RecordVolumeDialog::elapsedText(const QString& recordTime, const QDateTime& now)
{
    const QDateTime start = QDateTime::fromString(recordTime, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // A null record arrives here as an empty string, which does not parse and counts as 0 seconds.
    // Otherwise 3725 seconds give 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, shown as "1 : 2
    // : 5" without leading zeros.
    const qint64 s = start.isValid() ? start.secsTo(now) : 0;
    return QStringLiteral("<font color=white>%1 : %2 : %3</font>").arg(s / 3600).arg((s / 60) % 60).arg(s % 60);
}

void RecordVolumeDialog::recording(AudioRecordVO* record, int db)
{
    show();
    ui->lbRecordTime->setText(elapsedText(record ? record->recordTime : QString(), QDateTime::currentDateTime()));
    // Integer division drops the rest: 63 gives 12, and 100 gives 20, the step count set in
    // styleVolumeMeter().
    ui->volume->setValue(db / 5);
}

void RecordVolumeDialog::recordingVol(int db)
{
    ui->volume->setValue(db / 5);
}
