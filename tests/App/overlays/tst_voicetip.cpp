/*
 * Checks two small windows, the typing tip and the recording bar, for their texts, meter values,
 * place on screen and focus behaviour. A fake OS helper stands in for the platform: tests set its
 * caret rectangle, and the tip reads it when shown and, with following on, again on a 200 ms
 * timer. init() installs the helper before a test builds its window, and cleanup() takes it out
 * and clears the caret, as the one helper serves the whole class.
 */
#include "TestMain.h"

#include "form/dialog/RecordVolumeDialog.h"
#include "form/dialog/TypingMicDialog.h"
#include "orm/data/AudioRecordVO.h"
#include "qui/control/BarVolume.h"
#include "systems/fake/FakeOsHelper.h"
#include "util/AppHelper.h"

#include <QLabel>

class TestVoiceTip : public QObject
{
    Q_OBJECT

private slots:
    void init() { AppHelper::setOsHelperForTesting(&m_os); }
    void cleanup()
    {
        // AppHelper was given a plain pointer to a member of this object, so it must not stay set
        // once the tests are over.
        AppHelper::setOsHelperForTesting(nullptr);
        m_os.setCaret(std::nullopt);
    }

    void functionType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("title"); // empty: unchanged
        QTest::newRow("voice typing") << 7 << "tip_mic.png" << QStringLiteral("语音打字");
        QTest::newRow("translation typing") << 8 << "tip_translate.png" << QStringLiteral("翻译打字");
        QTest::newRow("voice search") << 16 << "tip_search.png" << QStringLiteral("语音搜索");
        QTest::newRow("recording") << 0 << "tip_mic.png" << QString();
    }

    void functionType()
    {
        QFETCH(int, type);
        QFETCH(QString, icon);
        QFETCH(QString, title);
        // The tip starts as 16, so rows 7, 8 and 0 test a change of type. Type 0 must leave the
        // title "before" and the width 400, where the others set their own title and 200.
        TypingMicDialog tip(16, true);
        tip.setTitle(QStringLiteral("before"));
        tip.setMinimumWidth(400);
        tip.setFunctionType(type);
        QVERIFY(tip.micLabel()->styleSheet().contains(QStringLiteral(":/resource/image/") + icon));
        QCOMPARE(tip.titleLabel()->text(), title.isEmpty() ? QStringLiteral("before") : title);
        QCOMPARE(tip.minimumWidth(), title.isEmpty() ? 400 : 200);
    }

    void windowNeverTakesTheFocus()
    {
        TypingMicDialog tip(7, true);
        QCOMPARE(tip.objectName(), QStringLiteral("TypingMicDialog"));
        QCOMPARE(tip.focusPolicy(), Qt::NoFocus);
        // NoFocus works inside Qt, this flag asks the window system, and the attribute below
        // covers the moment of showing. Together they keep the keyboard with the window being
        // typed into.
        QVERIFY(tip.windowFlags() & Qt::WindowDoesNotAcceptFocus);
        QVERIFY(tip.testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(tip.windowOpacity(), 0.8);
        QVERIFY(!tip.volumeMeter()->isHorizontal());
        QCOMPARE(tip.volumeMeter()->step(), 20);
    }

    void emptyTextHidesTheLabelAndLongTextGrows()
    {
        TypingMicDialog tip(7, false);
        tip.showTip();
        tip.updateText(QString());
        QVERIFY(tip.textLabel()->isHidden());
        const int emptyHeight = tip.height();
        tip.updateText(QStringLiteral("a recognised sentence long enough to wrap over several lines of the tip, "
                                      "and then some more words so that it wraps once again at 380 pixels"));
        QVERIFY(!tip.textLabel()->isHidden());
        QVERIFY(tip.height() > emptyHeight);
        tip.updateText(QString());
        QVERIFY(tip.textLabel()->isHidden());
        QCOMPARE(tip.textLabel()->text(), QString());
        tip.updateText(QStringLiteral("again"));
        // Hiding clears the text as well, so the next showing does not begin with an old sentence.
        tip.hideTip();
        QVERIFY(tip.isHidden());
        QVERIFY(tip.textLabel()->isHidden());
        QVERIFY(tip.textLabel()->text().isEmpty());
    }

    void caretFollowing()
    {
        m_os.setCaret(QRect(100, 200, 2, 16));
        TypingMicDialog tip(7, true);
        tip.move(10, 10);
        tip.showTip();
        // Right edge of the caret 100 + 2, bottom edge 200 + 16, then 5 to the right and 20 down:
        // (107, 236).
        QCOMPARE(tip.pos(), QPoint(102 + 5, 216 + 20));
        QVERIFY(tip.followTimer().isActive());
        QCOMPARE(tip.followTimer().interval(), 200);

        m_os.setCaret(QRect(300, 100, 2, 20));
        QTRY_COMPARE(tip.pos(), QPoint(307, 140));

        // No caret: the tip keeps its place.
        m_os.setCaret(std::nullopt);
        const int before = m_os.caretQueries();
        // Waits for one more caret query; without it the position would be compared before the
        // timer had a chance to move the tip.
        QTRY_VERIFY(m_os.caretQueries() > before);
        QCOMPARE(tip.pos(), QPoint(307, 140));
        // A caret on no screen: the same.
        m_os.setCaret(QRect(-5000, -5000, 2, 16));
        const int later = m_os.caretQueries();
        QTRY_VERIFY(m_os.caretQueries() > later);
        QCOMPARE(tip.pos(), QPoint(307, 140));

        tip.hideTip();
        QVERIFY(!tip.followTimer().isActive());
    }

    void followingOffNeverStartsTheTimer()
    {
        m_os.setCaret(QRect(50, 60, 2, 10));
        TypingMicDialog tip(16, false);
        tip.showTip();
        QCOMPARE(tip.pos(), QPoint(57, 90)); // placed once
        QVERIFY(!tip.followTimer().isActive());
        const int queries = m_os.caretQueries();
        QTest::qWait(450);
        QCOMPARE(m_os.caretQueries(), queries);
        QVERIFY(!tip.followTimer().isActive());
    }

    void elapsedTime_data()
    {
        QTest::addColumn<QString>("recordTime");
        QTest::addColumn<QString>("shown");
        QTest::newRow("1 h 15 min 3 s") << "2024-03-01 10:00:00" << "1 : 15 : 3";
        QTest::newRow("5 min 7 s") << "2024-03-01 11:09:56" << "0 : 5 : 7";
        // Hours run past 23 and are not turned into days. Parts are printed without leading zeros,
        // as in "1 : 15 : 3".
        QTest::newRow("a day") << "2024-02-29 11:15:03" << "24 : 0 : 0";
        QTest::newRow("unparsable") << "yesterday" << "0 : 0 : 0";
        QTest::newRow("date only") << "2024-03-01" << "0 : 0 : 0";
    }

    void elapsedTime()
    {
        QFETCH(QString, recordTime);
        QFETCH(QString, shown);
        const QDateTime now = QDateTime::fromString(QStringLiteral("2024-03-01 11:15:03"), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        QCOMPARE(RecordVolumeDialog::elapsedText(recordTime, now), QStringLiteral("<font color=white>%1</font>").arg(shown));
    }

    void recordingShowsTheWindow()
    {
        RecordVolumeDialog bar;
        AudioRecordVO record;
        // The real clock is used here, so the seconds may move on before the label is filled; the
        // check below stops after the minutes.
        record.recordTime = QDateTime::currentDateTime().addSecs(-(3600 + 15 * 60 + 3)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        bar.recording(&record, 52);
        QVERIFY(bar.isVisible());
        QVERIFY(bar.timeLabel()->text().startsWith(QStringLiteral("<font color=white>1 : 15 : ")));
        // A level of 52 divided by 5 in whole numbers gives 10 bars.
        QCOMPARE(bar.volumeMeter()->value(), 10);
        QVERIFY(bar.volumeMeter()->isHorizontal());
        QCOMPARE(bar.size(), QSize(252, 62));
    }

    void meterSteps_data()
    {
        QTest::addColumn<int>("db");
        QTest::addColumn<int>("bars");
        QTest::newRow("104 lights all 20") << 104 << 20;
        // 105 / 5 is 21, one more than the meter's 20 steps, and the meter stays at the 20 set
        // before.
        QTest::newRow("105 leaves the meter") << 105 << 20;
        QTest::newRow("4 is none") << 4 << 0;
        QTest::newRow("57") << 57 << 11;
    }

    void meterSteps()
    {
        QFETCH(int, db);
        QFETCH(int, bars);
        RecordVolumeDialog bar;
        bar.recordingVol(104);
        bar.recordingVol(db);
        QCOMPARE(bar.volumeMeter()->value(), bars);
        TypingMicDialog tip(7, false);
        tip.setVolume(20);
        // The tip is given bars, not the level, so the division is done here: 57 / 5 = 11.
        tip.setVolume(db / 5);
        QCOMPARE(tip.volumeMeter()->value(), bars);
    }

private:
    FakeOsHelper m_os;
};

CORVANE_TEST_GUI_MAIN(TestVoiceTip)
#include "tst_voicetip.moc"
