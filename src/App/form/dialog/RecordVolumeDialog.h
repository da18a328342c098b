#pragma once

#include <QDateTime>
#include <QDialog>

#include <memory>

class AudioRecordVO;
class BarVolume;
class QLabel;

// The small bar of a recording with the volume-window option: the elapsed
// time and a horizontal level meter. The owner places, shows and hides it;
// the recorder's signals reach its two slots. Main thread only.
class RecordVolumeDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RecordVolumeDialog(QWidget* parent = nullptr);
    ~RecordVolumeDialog() override;

    // "<font color=white>h : m : s</font>" of the time from the record's
    // "yyyy-MM-dd hh:mm:ss" to now; 0 : 0 : 0 when it does not parse.
    static QString elapsedText(const QString& recordTime, const QDateTime& now);

    QLabel* timeLabel() const;
    BarVolume* volumeMeter() const;

public slots:
    // Shows the window with the record's elapsed time and the level (db / 5 bars).
    void recording(AudioRecordVO* record, int db);
    void recordingVol(int db);

private:
    struct Form;
    std::unique_ptr<Form> ui;
};

// The meter look both voice windows share: blue bars, 20 steps, value 0, no
// rounding, the given bar space and padding, laid out left to right or
// bottom to top.
void styleVolumeMeter(BarVolume* meter, int spaceAndPadding, bool horizontal);
